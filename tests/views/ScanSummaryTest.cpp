#include "views/ScanSummary.h"

#include "model/Tree.h"

#include <gtest/gtest.h>

namespace {

using std::chrono::milliseconds;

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
    const CTreeIterator top = tree.InsertChild(tree.Begin(), root);
    FolderInfo child;
    child.SetPath("/r/a");
    child.m_nFileCount = 3;
    child.m_nUsedSize = 8192; // part of the root's used size, not added again
    const CTreeIterator a = tree.InsertChild(top, child);
    child.SetPath("/r/a/b");
    child.m_nFileCount = 0;
    tree.InsertChild(a, child);

    const ScanFigures figures = CountScanFigures(tree);
    EXPECT_EQ(figures.m_nFolders, 3u);
    EXPECT_EQ(figures.m_nFiles, 5u);
    EXPECT_EQ(figures.m_nUsedSize, 12288u);
}

} // namespace
