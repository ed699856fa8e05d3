#include "views/TreemapJob.h"

#include "TreemapTestTree.h"

#include <condition_variable>
#include <gtest/gtest.h>
#include <mutex>

namespace {

// Pictures reported by a job, waited for across threads.
struct Reports {
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::shared_ptr<TreemapPicture>> m_vPictures;

    CTreemapJob::Done Callback() {
        return [this](std::shared_ptr<TreemapPicture> picture) {
            const std::lock_guard lock(m_mutex);
            m_vPictures.push_back(std::move(picture));
            m_changed.notify_all();
        };
    }
    std::size_t WaitFor(std::size_t count) {
        std::unique_lock lock(m_mutex);
        m_changed.wait_for(lock, std::chrono::seconds(30),
                           [&] { return m_vPictures.size() >= count; });
        return m_vPictures.size();
    }
    // Waits for a picture `width` pixels wide; false when none came.
    bool WaitForWidth(int width) {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::seconds(30), [&] {
            return !m_vPictures.empty() && m_vPictures.back()->m_layout.Width() == width;
        });
    }
};

// A finished picture is reported once; starting again stops the ones under
// way; after Stop nothing reports.
TEST(TreemapJobTest, ReportsFinishedPicturesOnly) {
    CTreemapTestTree tree(20000, 6, 3);
    Reports reports;
    CTreemapJob job;
    job.Start(tree.Root(), tree, 640, 400, 4, 0x123456, reports.Callback());
    ASSERT_EQ(reports.WaitFor(1), 1u);
    job.Stop();
    const TreemapPicture& picture = *reports.m_vPictures[0];
    EXPECT_EQ(picture.m_pRoot, &tree.Root());
    EXPECT_EQ(picture.m_layout.Width(), 640);
    ASSERT_EQ(picture.m_vPixels.size(), 640u * 400u);
    const TreemapTile* tile = picture.TileAt(320, 200);
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->m_rc.Contains(320.5, 200.5));
    EXPECT_EQ(picture.TileAt(640, 0), nullptr);
    EXPECT_EQ(picture.TileAt(-1, 0), nullptr);

    // Restarts in quick succession, without waiting for the ones they stop:
    // the last one asked for comes, and whatever comes is whole.
    for (int i = 0; i < 20; ++i)
        job.Start(tree.Root(), tree, 300 + i, 200, 3, 0, reports.Callback());
    EXPECT_TRUE(reports.WaitForWidth(319));
    job.Stop();
    for (const auto& picture : reports.m_vPictures)
        EXPECT_EQ(picture->m_vPixels.size(),
                  std::size_t(picture->m_layout.Width()) * std::size_t(picture->m_layout.Height()));

    job.Start(tree.Root(), tree, 1600, 1000, 2, 0, reports.Callback());
    job.Stop();
    const std::size_t after = reports.m_vPictures.size();
    job.Stop();
    EXPECT_EQ(reports.m_vPictures.size(), after) << "nothing comes after Stop returned";
}

} // namespace
