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

// Lays out and paints a treemap on a thread of its own, so the window never
// waits for it. One picture at a time: starting again stops the one under
// way. The tree and the input must not change until the job is stopped or
// has reported; the owner of the tree stops it before changing it.
class CTreemapJob {
public:
    // Called on the job's thread with the finished picture; never for a
    // stopped one.
    using Done = std::function<void(std::shared_ptr<TreemapPicture>)>;

    CTreemapJob() = default;
    CTreemapJob(const CTreemapJob&) = delete;
    CTreemapJob& operator=(const CTreemapJob&) = delete;
    ~CTreemapJob() { Stop(); }

    // Stops any picture under way and starts one of `root` at width × height
    // on `threads` threads.
    void Start(const CTreeNode& root, const CTreemapInput& input, int width, int height,
               unsigned threads, std::uint32_t background, Done done);
    // Tells the picture under way to stop and waits for its thread, which
    // looks at the request often enough to end within milliseconds.
    void Stop();

private:
    std::atomic<bool> m_bCancel{false};
    std::thread m_thread;
};
