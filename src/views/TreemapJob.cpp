/*
 * Runs each treemap on its own thread and looks up which tile lies under a pixel. Every run shares
 * two flags with its thread: the owner sets one to ask it to quit, the thread sets the other as
 * its last step. Start cancels the earlier runs and collects those already ended, while Stop waits
 * for all of them.
 */
#include "views/TreemapJob.h"

#include "platform/fs/ScanThreads.h"
#include "views/TreemapPaint.h"

#include <algorithm>

const TreemapTile* TreemapPicture::TileAt(int x, int y) const {
    const int width = m_layout.Width();
    if (x < 0 || y < 0 || x >= width || y >= m_layout.Height())
        return nullptr;
    // Row by row: in a picture 100 wide, pixel (5, 2) is entry 205.
    const std::uint32_t owner = m_vOwners[std::size_t(y) * std::size_t(width) + std::size_t(x)];
    return owner == kNoTile ? nullptr : &m_layout.Tiles()[owner];
}

void CTreemapJob::Start(const CTreeNode& root, const CTreemapInput& input, int width, int height,
                        unsigned threads, std::uint32_t background, Done done) {
    for (Run& run : m_vRuns)
        *run.m_pCancel = true;
    Reap();
    Run run{
        {}, std::make_shared<std::atomic<bool>>(false), std::make_shared<std::atomic<bool>>(false)};
    // `root` and `input` are captured by reference and read after Start returns. The flags are
    // held through shared pointers, so the Run can move within the vector while its thread uses
    // them. `done` runs on this thread and must not call Stop, which would join the thread from
    // itself.
    run.m_thread =
        std::thread([&root, &input, width, height, threads, background, done = std::move(done),
                     cancel = run.m_pCancel, finished = run.m_pFinished] {
            // The window's thread goes first on a busy machine; the layout's and
            // the painter's helpers inherit this on POSIX.
            LowerCurrentThreadPriority();
            auto picture = std::make_shared<TreemapPicture>();
            picture->m_pRoot = &root;
            if (picture->m_layout.Build(root, input, width, height, threads, cancel.get())) {
                const std::size_t stride = std::size_t(picture->m_layout.Width());
                const std::size_t pixels = stride * std::size_t(picture->m_layout.Height());
                picture->m_vPixels.resize(pixels);
                picture->m_vOwners.resize(pixels);
                const TreemapCanvas canvas{picture->m_vPixels.data(), stride,
                                           picture->m_vOwners.data(), stride};
                if (PaintTreemap(picture->m_layout, canvas, background, threads, cancel.get()) &&
                    !cancel->load())
                    done(std::move(picture));
            }
            *finished = true;
        });
    m_vRuns.push_back(std::move(run));
}

void CTreemapJob::Stop() {
    for (Run& run : m_vRuns)
        *run.m_pCancel = true;
    // Joining starts only after every run has been told to quit, so they wind down side by side.
    for (Run& run : m_vRuns)
        run.m_thread.join();
    m_vRuns.clear();
}

void CTreemapJob::Reap() {
    const auto ended = std::remove_if(m_vRuns.begin(), m_vRuns.end(), [](Run& run) {
        if (!run.m_pFinished->load())
            return false;
        // Waits briefly at most, as the flag is the thread's last step. Joining also lets
        // remove_if move a later run into this slot: assigning over a joinable std::thread
        // terminates the program.
        run.m_thread.join();
        return true;
    });
    m_vRuns.erase(ended, m_vRuns.end());
}
