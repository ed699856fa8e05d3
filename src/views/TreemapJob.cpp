#include "views/TreemapJob.h"

#include "views/TreemapPaint.h"

const TreemapTile* TreemapPicture::TileAt(int x, int y) const {
    const int width = m_layout.Width();
    if (x < 0 || y < 0 || x >= width || y >= m_layout.Height())
        return nullptr;
    const std::uint32_t owner = m_vOwners[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    return owner == kNoTile ? nullptr : &m_layout.Tiles()[owner];
}

void CTreemapJob::Start(const CTreeNode& root, const CTreemapInput& input, int width, int height,
                        unsigned threads, std::uint32_t background, Done done) {
    Stop();
    m_bCancel = false;
    m_thread = std::thread(
        [this, &root, &input, width, height, threads, background, done = std::move(done)] {
            auto picture = std::make_shared<TreemapPicture>();
            picture->m_pRoot = &root;
            if (!picture->m_layout.Build(root, input, width, height, threads, &m_bCancel))
                return;
            const std::size_t pixels =
                std::size_t(picture->m_layout.Width()) * std::size_t(picture->m_layout.Height());
            picture->m_vPixels.resize(pixels);
            picture->m_vOwners.resize(pixels);
            const std::size_t stride = std::size_t(picture->m_layout.Width());
            const TreemapCanvas canvas{picture->m_vPixels.data(), stride, picture->m_vOwners.data(),
                                       stride};
            if (PaintTreemap(picture->m_layout, canvas, background, threads, &m_bCancel) &&
                !m_bCancel.load())
                done(std::move(picture));
        });
}

void CTreemapJob::Stop() {
    m_bCancel = true;
    if (m_thread.joinable())
        m_thread.join();
}
