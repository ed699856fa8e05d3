#pragma once

#include "views/TreemapLayout.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

// A finished treemap: its layout, its pixels (0xffRRGGBB, Width() per row)
// and which tile each pixel shows.
struct TreemapPicture {
    CTreemapLayout m_layout;
    std::vector<std::uint32_t> m_vPixels;
    std::vector<std::uint32_t> m_vOwners;
    const CTreeNode* m_pRoot = nullptr;

    // The tile drawn at pixel (x, y), or null outside the picture or where
    // none is.
    const TreemapTile* TileAt(int x, int y) const;
};

// Lays out and paints treemaps on threads of their own, so the window never
// waits for them. Starting a picture tells the ones under way to stop and
// does not wait for them, since on a busy machine a stopped picture's
// threads may take 20 ms to be scheduled and see it: they end soon and
// report nothing, and their threads are joined later. The tree and the input
// must not change until Stop has returned; the owner of the tree calls it
// first.
class CTreemapJob {
public:
    // Called on a job thread with a finished picture. A picture stopped late
    // may still report; callers that care tell their pictures apart.
    using Done = std::function<void(std::shared_ptr<TreemapPicture>)>;

    CTreemapJob() = default;
    CTreemapJob(const CTreemapJob&) = delete;
    CTreemapJob& operator=(const CTreemapJob&) = delete;
    ~CTreemapJob() { Stop(); }

    // Tells the pictures under way to stop, and starts one of `root` at
    // width × height on `threads` threads.
    void Start(const CTreeNode& root, const CTreemapInput& input, int width, int height,
               unsigned threads, std::uint32_t background, Done done);
    // Tells every picture under way to stop and waits for their threads;
    // nothing reports after it returns.
    void Stop();

private:
    struct Run {
        std::thread m_thread;
        std::shared_ptr<std::atomic<bool>> m_pCancel;
        std::shared_ptr<std::atomic<bool>> m_pFinished;
    };
    // Joins the threads that have ended.
    void Reap();

    std::vector<Run> m_vRuns;
};
