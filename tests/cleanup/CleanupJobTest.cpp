/*
 * Runs removal jobs over real temporary folders and checks the plan and the texts shown around
 * such a job. A job test writes files, scans them into a tree, picks items by looking folders up
 * in that tree, then starts the job and polls a target's flag until it has finished. Only after
 * stopping the job does it read outcomes and errors. The plan tests start no job: they search the
 * confirmation and summary texts for phrases.
 */
#include "cleanup/CleanupJob.h"

#include "cleanup/CleanupPlan.h"
#include "model/Tree.h"
#include "scan/DriveScan.h"
#include "support/NativePath.h"
#include "support/ScannedTree.h"
#include "support/TempFolder.h"

#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <thread>

namespace {

using testfs::FindFolder;
using testfs::ScanFolder;
using testfs::TempFolder;

class CFinishedTarget : public CNotifyTarget {
public:
    void NotifyProgress() override {}
    void NotifyFinished() override { m_bFinished = true; }
    // Atomic because the job sets it on its own thread while the test's loop reads it.
    std::atomic<bool> m_bFinished{false};
};

TEST(CleanupJobTest, ItemsGoOnTheJobsThreadWhileTheCountersAreRead) {
#ifdef _WIN32
    GTEST_SKIP() << "removing files is built on POSIX descriptors only so far: the Windows build "
                    "refuses every item";
#else
    TempFolder temp;
    // 20 folders of 50 files give the 1000 files that the counter must reach.
    for (int i = 0; i < 20; ++i)
        for (int f = 0; f < 50; ++f)
            temp.Write("root/pick" + std::to_string(i) + "/f" + std::to_string(f), "data");
    const auto tree = ScanFolder(temp / "root");
    std::vector<RemovalItem> items;
    for (int i = 0; i < 20; ++i)
        items.push_back({FindFolder(*tree, temp / ("root/pick" + std::to_string(i))), {}, 0, 0});
    // The scanned root itself, item 21 at index 20; its refusal must not spoil the 20 items before
    // it.
    items.push_back({tree->Begin().GetData(), {}, 0, 0}); // refused

    CCleanupJob job(CRemover::Mode::Delete, items, temp / "Trash");
    CFinishedTarget target;
    job.Start(&target);
    std::uint64_t seen = 0;
    while (!target.m_bFinished) {
        // The counter may grow between this read and the next. Keeping the later value in seen
        // makes the next round compare against the newest number known.
        EXPECT_GE(job.GetFilesCounted(), seen); // never goes down
        seen = job.GetFilesCounted();
        // The results of these calls are dropped: they are here to read the job's shared state
        // while its thread is changing it.
        job.GetCountsText();
        job.GetCurrentFolder();
        job.AcknowledgeProgress();
        std::this_thread::yield();
    }
    // Stop comes before the outcomes are read, and before target, declared after the job, is
    // destroyed ahead of it.
    job.Stop();
    ASSERT_EQ(job.GetOutcomes().size(), 21u);
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(job.GetOutcomes()[i], RemovalOutcome::Removed);
    EXPECT_EQ(job.GetOutcomes()[20], RemovalOutcome::Refused);
    EXPECT_EQ(job.GetFilesCounted(), 1000u);
    // rfind from position 0 can match only at the start, so a result of 0 means the text begins
    // with this phrase. The refused root counts among the 21 items dealt with.
    EXPECT_EQ(job.GetCountsText().rfind("21 of 21 items, 1000 files removed", 0), 0u)
        << job.GetCountsText();
    EXPECT_EQ(job.TakeErrors().size(), 1u);
    EXPECT_FALSE(job.WasCancelled());
#endif
}

TEST(CleanupJobTest, ACancelStopsBetweenEntriesAndKeepsWhatWent) {
#ifdef _WIN32
    GTEST_SKIP() << "removing files is built on POSIX descriptors only so far: the Windows build "
                    "refuses every item";
#else
    TempFolder temp;
    for (int f = 0; f < 200; ++f)
        temp.Write("root/pick/f" + std::to_string(f), "data");
    temp.Write("root/later/file", "data");
    const auto tree = ScanFolder(temp / "root");
    CCleanupJob job(CRemover::Mode::Delete,
                    {{FindFolder(*tree, temp / "root/pick"), {}, 0, 0},
                     {FindFolder(*tree, temp / "root/later"), {}, 0, 0}},
                    temp / "Trash");
    // The cancel comes from another thread, once the first item has begun.
    job.Remover().m_fnBeforeOpen = [&](const std::string& path) {
        // The join holds the hook until Cancel has returned, so the cancel is in force before the
        // removal goes on, whatever the thread timing. A Cancel that waited for the job to end
        // would hang here.
        if (path == temp / "root/pick")
            std::thread([&] { job.Cancel(); }).join();
    };
    CFinishedTarget target;
    job.Start(&target);
    while (!target.m_bFinished)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    job.Stop();
    EXPECT_TRUE(job.WasCancelled());
    // Some other outcome than Removed is enough for the interrupted item; the item after it must
    // be refused with its file still on the disk.
    EXPECT_NE(job.GetOutcomes()[0], RemovalOutcome::Removed);
    EXPECT_EQ(job.GetOutcomes()[1], RemovalOutcome::Refused);
    EXPECT_TRUE(std::filesystem::exists(testfs::FsPath(temp / "root/later/file")));
#endif
}

#ifdef _WIN32
// Until removal works through handles there, every item is refused with
// its reason, and nothing on the disk changes.
TEST(CleanupJobTest, OnWindowsEveryItemIsRefusedAndNothingIsTouched) {
    TempFolder temp;
    temp.Write("root/pick/file", "data");
    const auto tree = ScanFolder(temp / "root");
    // Both modes run over the same folder, which works because the first round must leave it
    // untouched.
    for (const CRemover::Mode mode : {CRemover::Mode::Delete, CRemover::Mode::Trash}) {
        CCleanupJob job(mode,
                        {{FindFolder(*tree, temp / Native("root/pick")), {}, 0, 0},
                         {FindFolder(*tree, temp / Native("root/pick")), "file", 4, 4096}},
                        temp / "Trash");
        CFinishedTarget target;
        job.Start(&target);
        while (!target.m_bFinished)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        job.Stop();
        EXPECT_EQ(job.GetOutcomes(),
                  (std::vector<RemovalOutcome>{RemovalOutcome::Refused, RemovalOutcome::Refused}));
        const std::vector<RemovalError> errors = job.TakeErrors();
        ASSERT_EQ(errors.size(), 2u);
        // The second item names a file within its folder, so its error must carry the folder's
        // path joined with the file name.
        EXPECT_EQ(errors[1].m_strPath, temp / Native("root/pick/file"));
        EXPECT_NE(errors[0].m_strReason.find("not available"), std::string::npos)
            << errors[0].m_strReason;
        EXPECT_TRUE(std::filesystem::exists(testfs::FsPath(temp / Native("root/pick/file"))));
    }
}
#endif

TEST(CleanupPlanTest, TheConfirmationNamesTenAndCountsTheRest) {
    TempFolder temp;
    for (int i = 0; i < 13; ++i)
        temp.Write("root/p" + std::to_string(i) + "/sub/file", std::string(1000, 'x'));
    const auto tree = ScanFolder(temp / "root");
    // 15 picks in all: 13 separate folders, then a folder and a file that lie inside two of them.
    // The plan folds these two into their parents and keeps 13 items, so nothing is counted twice.
    std::vector<RemovalItem> picked;
    for (int i = 0; i < 13; ++i)
        picked.push_back(
            {FindFolder(*tree, temp / Native("root/p" + std::to_string(i))), {}, 0, 0});
    picked.push_back({FindFolder(*tree, temp / Native("root/p0/sub")), {}, 0, 0}); // inside p0
    picked.push_back(
        {FindFolder(*tree, temp / Native("root/p1/sub")), "file", 1000, 4096}); // likewise

    const CleanupPlan plan = MakeCleanupPlan(*tree, picked, false);
    EXPECT_EQ(plan.m_vItems.size(), 13u);
    EXPECT_EQ(plan.m_nFiles, 13u);
    // Each of the 13 picked folders counts along with its sub folder: 13 + 13 = 26.
    EXPECT_EQ(plan.m_nFolders, 26u);
    const std::string text = ConfirmationText(plan, CRemover::Mode::Trash);
    EXPECT_NE(text.find("Move these 13 items to the trash?"), std::string::npos) << text;
    // The newline ends the path, so a longer path with the same beginning cannot match. The names
    // follow the order of picking: p0 to p9 are listed, while p10, p11 and p12 become "and 3
    // more". Sorted as text, p10 would come right after p1 and be listed.
    EXPECT_NE(text.find(temp / Native("root/p9") + "\n"), std::string::npos);
    EXPECT_EQ(text.find(temp / Native("root/p10") + "\n"), std::string::npos);
    EXPECT_NE(text.find("and 3 more"), std::string::npos);
    EXPECT_NE(text.find("13 files, 26 folders"), std::string::npos) << text;
    EXPECT_NE(ConfirmationText(plan, CRemover::Mode::Delete).find("cannot be undone"),
              std::string::npos);

    EXPECT_TRUE(MakeCleanupPlan(*tree, picked, true).m_vItems.empty()); // from a file
    // Here the nested picks are not folded away: all 15 come back as refused.
    EXPECT_EQ(MakeCleanupPlan(*tree, picked, true).m_vRefused.size(), picked.size());
}

TEST(CleanupPlanTest, TheSummaryListsErrorsUpToALimit) {
    std::vector<RemovalError> errors;
    for (int i = 0; i < 25; ++i)
        errors.push_back({"/x/" + std::to_string(i), "Permission denied"});
    // Of the 25 errors, numbers 0 to 19 are written out and the other 5 only counted.
    const std::string text = SummaryText(3, 25, true, 4096, 2, errors);
    EXPECT_EQ(text.rfind("3 items removed, 25 failed (cancelled); ", 0), 0u) << text;
    EXPECT_NE(text.find("2 files keep other hard links"), std::string::npos);
    EXPECT_NE(text.find("/x/19: Permission denied"), std::string::npos);
    EXPECT_EQ(text.find("/x/20:"), std::string::npos);
    EXPECT_NE(text.find("and 5 more errors"), std::string::npos);
}

} // namespace
