#include "views/TreemapPaint.h"

#include "views/TreemapLayout.h"

#include <algorithm>
#include <cmath>
#include <thread>
#include <vector>

namespace {

// The light: ambient and diffuse shares and its direction, from the upper
// left and mostly from the front.
constexpr float kAmbient = 0.25f;
constexpr float kDiffuse = 0.75f;
constexpr float kLightX = -1.0f;
constexpr float kLightY = -2.0f;
constexpr float kLightZ = 10.0f;

// The first pixel whose centre lies at or after `edge`.
int FirstPixel(double edge) {
    return static_cast<int>(std::ceil(edge - 0.5));
}

// Paints rows [top, bottom) of every tile; false when cancelled.
bool PaintRows(const CTreemapLayout& layout, const TreemapCanvas& canvas, int top, int bottom,
               const std::atomic<bool>* cancel) {
    const float lightLength = std::sqrt(kLightX * kLightX + kLightY * kLightY + kLightZ * kLightZ);
    const float lx = kLightX / lightLength;
    const float ly = kLightY / lightLength;
    const float lz = kLightZ / lightLength;
    const std::vector<TreemapTile>& tiles = layout.Tiles();
    const int width = layout.Width();
    for (std::size_t index = 0; index < tiles.size(); ++index) {
        if (cancel != nullptr && (index & 4095) == 4095 && cancel->load(std::memory_order_relaxed))
            return false;
        const TreemapTile& tile = tiles[index];
        const int y0 = std::max(FirstPixel(tile.m_rc.m_dTop), top);
        const int y1 = std::min(FirstPixel(tile.m_rc.m_dBottom), bottom);
        const int x0 = std::max(FirstPixel(tile.m_rc.m_dLeft), 0);
        const int x1 = std::min(FirstPixel(tile.m_rc.m_dRight), width);
        if (y0 >= y1 || x0 >= x1)
            continue;
        const float red = float((tile.m_nColour >> 16) & 0xff);
        const float green = float((tile.m_nColour >> 8) & 0xff);
        const float blue = float(tile.m_nColour & 0xff);
        const TreemapCushion& c = tile.m_cushion;
        for (int y = y0; y < y1; ++y) {
            // The surface's normal is (-dz/dx, -dz/dy, 1).
            const double cy = y + 0.5;
            const float ny = float(-(2 * c.m_dY2 * cy + c.m_dY1));
            const float lightY = ny * ly + lz;
            const float ny2 = ny * ny + 1.0f;
            std::uint32_t* pixel = canvas.m_pPixels + std::size_t(y) * canvas.m_nStride;
            for (int x = x0; x < x1; ++x) {
                const double cx = x + 0.5;
                const float nx = float(-(2 * c.m_dX2 * cx + c.m_dX1));
                const float cosine = (nx * lx + lightY) / std::sqrt(nx * nx + ny2);
                const float shade = kAmbient + kDiffuse * std::max(cosine, 0.0f);
                const auto channel = [shade](float value) {
                    return std::uint32_t(std::min(value * shade + 0.5f, 255.0f));
                };
                pixel[x] =
                    0xff000000u | (channel(red) << 16) | (channel(green) << 8) | channel(blue);
            }
            if (canvas.m_pOwners != nullptr) {
                std::uint32_t* owner = canvas.m_pOwners + std::size_t(y) * canvas.m_nOwnerStride;
                std::fill(owner + x0, owner + x1, static_cast<std::uint32_t>(index));
            }
        }
    }
    return true;
}

void FillBackground(const CTreemapLayout& layout, const TreemapCanvas& canvas,
                    std::uint32_t background, int top, int bottom) {
    const std::size_t width = std::size_t(layout.Width());
    for (int y = top; y < bottom; ++y) {
        std::uint32_t* row = canvas.m_pPixels + std::size_t(y) * canvas.m_nStride;
        std::fill(row, row + width, background);
        if (canvas.m_pOwners != nullptr) {
            std::uint32_t* owner = canvas.m_pOwners + std::size_t(y) * canvas.m_nOwnerStride;
            std::fill(owner, owner + width, kNoTile);
        }
    }
}

} // namespace

bool PaintTreemap(const CTreemapLayout& layout, const TreemapCanvas& canvas,
                  std::uint32_t background, unsigned threads, const std::atomic<bool>* cancel) {
    const int height = layout.Height();
    if (layout.Width() <= 0 || height <= 0)
        return true;
    const int bands = static_cast<int>(std::clamp(threads, 1u, static_cast<unsigned>(height)));
    std::vector<char> finished(static_cast<std::size_t>(bands), 0);
    const auto paintBand = [&](int band) {
        const int top = height * band / bands;
        const int bottom = height * (band + 1) / bands;
        FillBackground(layout, canvas, background | 0xff000000u, top, bottom);
        finished[std::size_t(band)] = PaintRows(layout, canvas, top, bottom, cancel);
    };
    {
        std::vector<std::jthread> running;
        for (int band = 1; band < bands; ++band)
            running.emplace_back(paintBand, band);
        paintBand(0);
    }
    return std::find(finished.begin(), finished.end(), 0) == finished.end();
}
