#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

class CTreemapLayout;

// In the owner map: no tile covers this pixel.
inline constexpr std::uint32_t kNoTile = 0xffffffffu;

// Where the picture goes: layout.Width() × Height() pixels of 0xffRRGGBB,
// `m_nStride` pixels from one row to the next, and optionally an owner map
// of the same shape that gets the index of the tile drawn at each pixel.
struct TreemapCanvas {
    std::uint32_t* m_pPixels = nullptr;
    std::size_t m_nStride = 0;
    std::uint32_t* m_pOwners = nullptr; // may be null
    std::size_t m_nOwnerStride = 0;
};

// Paints every tile of `layout` as a cushion (van Wijk and van de Wetering,
// 1999): the tile's colour lit by a light from the upper left over the sum
// of its ridges, so nesting shows as shading without borders. A pixel
// belongs to the tile that holds its centre. Pixels no tile covers get
// `background`. Rows are shared out among up to `threads` threads. Returns
// false when `cancel` became true; the canvas is then partly painted.
bool PaintTreemap(const CTreemapLayout& layout, const TreemapCanvas& canvas,
                  std::uint32_t background, unsigned threads = 1,
                  const std::atomic<bool>* cancel = nullptr);
