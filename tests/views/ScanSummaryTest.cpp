/*
 * Pins down the texts that sum up a scan: how long it took, what it found and why a folder was not
 * walked. The text functions get plain values or a single record, while the figures are counted
 * from a small tree built by hand.
 */
#include "views/ScanSummary.h"

#include "model/Tree.h"
#include "views/UnwalkedText.h"

#include <cerrno>
#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

// Times are cut, not rounded, and negative ones count as zero: 12'399 ms gives 12.3 s, and 59'999
// ms stays at 59.9 s. From an hour on the seconds are dropped: 7'659'000 ms is 2 h 7 min 39 s and
// reads 2 h 07 min.
TEST(ScanSummaryTest, DurationTexts) {
    const struct {
        long long m_nMs;
        const char* m_szText;
    } cases[] = {
        {-5, "0.0 s"},
        {0, "0.0 s"},
        {99, "0.0 s"},
        {450, "0.4 s"},
        {12'399, "12.3 s"},
        {59'999, "59.9 s"},
        {60'000, "1 min 00 s"},
        {245'900, "4 min 05 s"},
        {3'599'999, "59 min 59 s"},
        {3'600'000, "1 h 00 min"},
        {7'659'000, "2 h 07 min"},
        {100LL * 3'600'000, "100 h 00 min"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(FormatDuration(milliseconds(test.m_nMs)), test.m_szText) << test.m_nMs;
}

TEST(ScanSummaryTest, FiguresTextsNameTheirCounts) {
    EXPECT_EQ(FormatScanFigures({}), "0 folders, 0 files, 0 bytes used");
    EXPECT_EQ(FormatScanFigures({1, 1, 4096}), "1 folder, 1 file, 4.00 KB used");
    // File totals pass 32 bits on big volumes.
    EXPECT_EQ(FormatScanFigures({2, 5'000'000'000ULL, 3ULL << 30}),
              "2 folders, 5000000000 files, 3.00 GB used");
    // The program's counts with its locale's grouping; the words stay.
    EXPECT_EQ(FormatScanFigures({1'574'001, 12'000'000, 3ULL << 30}, ","),
              "1,574,001 folders, 12,000,000 files, 3.00 GB used");
}

TEST(ScanSummaryTest, FiguresOfATreeCountEveryFolderAndTheRootsUsedSize) {
    CSortableTree tree;
    EXPECT_EQ(CountScanFigures(tree).m_nFolders, 0u);
    EXPECT_EQ(CountScanFigures(tree).m_nUsedSize, 0u);

    FolderInfo root;
    root.SetPath("/r");
    root.m_nFileCount = 2;
    root.m_nUsedSize = 12288;
    // The tree is still empty, so Begin() names no parent and this record becomes the root.
    const CTreeIterator top = tree.InsertChild(tree.Begin(), root);
    FolderInfo child;
    child.SetPath("/r/a");
    child.m_nFileCount = 3;
    child.m_nUsedSize = 8192; // part of the root's used size, not added again
    const CTreeIterator a = tree.InsertChild(top, child);
    // The record is reused, so b carries 8192 used bytes too. The files add up to 2 + 3 + 0 = 5,
    // but the used size stays the root's 12288.
    child.SetPath("/r/a/b");
    child.m_nFileCount = 0;
    tree.InsertChild(a, child);

    const ScanFigures figures = CountScanFigures(tree);
    EXPECT_EQ(figures.m_nFolders, 3u);
    EXPECT_EQ(figures.m_nFiles, 5u);
    EXPECT_EQ(figures.m_nUsedSize, 12288u);
}

// Folders left out by rule, such as another volume or a loop, do not count as unread; failed or
// changed ones do. With an error number of 0 the text ends before the colon and gives no reason.
TEST(ScanSummaryTest, WhyAFolderWasNotWalked) {
    struct Case {
        UnwalkedReason m_nReason;
        std::uint16_t m_nError;
        const char* m_pszText;
        bool m_bUnread;
    };
    const Case cases[] = {
        {UnwalkedReason::None, 0, "", false},
        {UnwalkedReason::Unreadable, EACCES, "could not be read: permission denied", true},
        {UnwalkedReason::Unreadable, 0, "could not be read", true},
        {UnwalkedReason::OtherVolume, 0, "another volume: not scanned", false},
        {UnwalkedReason::Loop, 0, "a folder above it again (a loop): not scanned", false},
        {UnwalkedReason::Changed, 0, "changed during the scan", true},
    };
    for (const Case& c : cases) {
        FolderInfo folder;
        folder.m_nUnwalked = c.m_nReason;
        folder.m_nUnwalkedError = c.m_nError;
        EXPECT_EQ(UnwalkedText(folder), c.m_pszText);
        EXPECT_EQ(IsUnread(folder), c.m_bUnread) << c.m_pszText;
    }
    EXPECT_EQ(UnreadFoldersText(1), "1 folder could not be read");
    EXPECT_EQ(UnreadFoldersText(1234, ","), "1,234 folders could not be read");
}

} // namespace
