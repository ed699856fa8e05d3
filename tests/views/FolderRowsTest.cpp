/*
 * Checks how a sortable folder tree is turned into rows of text and how the list columns format,
 * align and sort their figures. The row tests build a small tree by hand, let VisitFolderRows call
 * back once per row with a folder and its depth, and pass both to UseFolderCellText to get the
 * name shown. The column tests need no walk: they call the lookup, formatting and share functions
 * directly on hand-filled FolderInfo records. The last test takes a whole tree again, since the
 * widest figure of a column can come from different folders for different units.
 */
#include "views/FolderRows.h"

#include "views/FolderColumns.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

// /r (size 10) with a (1: a1, a2) b (5) c (3), in that scan order.
std::unique_ptr<CSortableTree> MakeTree() {
    auto tree = std::make_unique<CSortableTree>();
    // Returns the new node's iterator so that it can serve as the parent of later calls; an empty
    // iterator makes the node the root. Sizes are stored as given, so the root's 10 is written by
    // hand and is not a sum made here.
    const auto add = [&](const CTreeIterator& parent, const char* path, std::uint64_t size) {
        FolderInfo info;
        info.SetPath(path);
        info.m_nSize = size;
        return tree->InsertChild(parent, info);
    };
    const CTreeIterator root = add(CTreeIterator(), "/r", 10);
    const CTreeIterator a = add(root, "/r/a", 1);
    add(a, "/r/a/a1", 0);
    add(a, "/r/a/a2", 1);
    add(root, "/r/b", 5);
    add(root, "/r/c", 3);
    return tree;
}

// "depth:text" for every row, stopping after `limit` rows (0: all).
std::vector<std::string> Rows(const CSortableTree& tree, FolderOrder order, std::size_t limit = 0) {
    std::vector<std::string> rows;
    // The text arrives as a view inside a nested callback, so it is copied into a string there and
    // then rather than kept.
    VisitFolderRows(tree, order, [&](const FolderInfo& folder, std::int32_t depth) {
        UseFolderCellText(folder, depth, order, [&](std::string_view text) {
            rows.push_back(std::to_string(depth) + ":" + std::string(text));
        });
        // The limit is tested after the row is stored: with a limit of 2 the second call returns
        // false, and exactly two rows are left if the walk obeys.
        return limit == 0 || rows.size() < limit;
    });
    return rows;
}

using Names = std::vector<std::string>;

TEST(FolderRowsTest, EachOrderWalksEveryFolderWithItsDepthAndCellText) {
    const auto tree = MakeTree();
    // Descending by size, so b (5), c (3), a (1) under the root and a2 (1) before a1 (0). The sort
    // runs before all three walks, which also shows that it leaves the scan order intact.
    SortFolders(*tree, SORT_SIZE, false);
    struct Case {
        FolderOrder m_order;
        Names m_rows;
    };
    const Case cases[] = {
        {FolderOrder::ScanOrderTree, {"0:/r", "1:a", "2:a1", "2:a2", "1:b", "1:c"}},
        {FolderOrder::SortedTree, {"0:/r", "1:b", "1:c", "1:a", "2:a2", "2:a1"}},
        {FolderOrder::SortedList, {"0:/r", "0:/r/b", "0:/r/c", "0:/r/a", "0:/r/a/a2", "0:/r/a/a1"}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Rows(*tree, c.m_order), c.m_rows) << static_cast<int>(c.m_order);
        // A visitor that says stop gets no further row.
        EXPECT_EQ(Rows(*tree, c.m_order, 2), Names(c.m_rows.begin(), c.m_rows.begin() + 2));
    }
}

TEST(FolderRowsTest, AnEmptyTreeHasNoRowsAndARootWithoutANameShowsItsPath) {
    CSortableTree empty;
    for (FolderOrder order :
         {FolderOrder::ScanOrderTree, FolderOrder::SortedTree, FolderOrder::SortedList})
        EXPECT_TRUE(Rows(empty, order).empty());

    // A path of "/" has nothing after its separator to serve as a name, so the row has to fall
    // back to the path. The child still shows only "home".
    CSortableTree slash;
    FolderInfo info;
    info.SetPath("/");
    const CTreeIterator root = slash.InsertChild(CTreeIterator(), info);
    info.SetPath("/home");
    slash.InsertChild(root, info);
    EXPECT_EQ(Rows(slash, FolderOrder::ScanOrderTree), (Names{"0:/", "1:home"}));
}

TEST(FolderRowsTest, ADeepChainIsWalkedWithoutRecursion) {
    CSortableTree tree;
    FolderInfo info;
    info.SetPath("/d");
    CTreeIterator parent = tree.InsertChild(CTreeIterator(), info);
    // The root is level 0 and the loop adds 4999 nodes below it, so 5000 rows are expected and the
    // deepest is at 4999.
    constexpr int kDepth = 5000; // as deep as the model's own chain test
    for (int level = 1; level < kDepth; ++level) {
        info.SetPath("/d/x"); // the walk reads names only
        parent = tree.InsertChild(parent, info);
    }
    // Starts below the root's depth of 0, so a walk that visits nothing cannot pass for one that
    // reached the root.
    std::int32_t deepest = -1;
    std::size_t rows = 0;
    VisitFolderRows(tree, FolderOrder::SortedTree, [&](const FolderInfo&, std::int32_t depth) {
        deepest = std::max(deepest, depth);
        ++rows;
        return true;
    });
    EXPECT_EQ(rows, static_cast<std::size_t>(kDepth));
    EXPECT_EQ(deepest, kDepth - 1);
}

TEST(FolderColumnsTest, TitlesCellTextsAndSortColumns) {
    // Each field gets a different value, so a column reading its neighbour's field would show the
    // wrong text. The sizes cover three units: 12 stays in bytes, 1536 / 1024 gives 1.50 KB, and 3
    // * 1024 * 1024 gives 3.00 MB.
    FolderInfo folder;
    folder.m_nSize = 1536;
    folder.m_nUsedSize = 4096;
    folder.m_nFilesSize = 12;
    folder.m_nFilesUsedSize = 3 * 1024 * 1024;
    folder.m_nFolderCount = 7;
    folder.m_nFileCount = 4294967295u; // stopped at its largest value, not -1
    struct Case {
        const char* m_pTitle;
        const char* m_pText;
    };
    const Case cases[FOLDER_COLUMN_COUNT] = {
        {"Folder", ""},
        {"Size", "1.50 KB"},
        {"Used Size", "4.00 KB"},
        {"Files Size", "12 bytes"},
        {"Files Used Size", "3.00 MB"},
        {"Folders Count", "     7"},
        {"Files Count", "4294967295"},
    };
    for (int column = 0; column < FOLDER_COLUMN_COUNT; ++column) {
        EXPECT_STREQ(GetFolderColumn(column).m_pszTitle, cases[column].m_pTitle);
        EXPECT_EQ(FolderCellText(folder, column), cases[column].m_pText) << column;
        // Figures align right so that their digits line up; only the folder names in column 0 do
        // not.
        EXPECT_EQ(GetFolderColumn(column).m_bRightAligned, column != 0);
    }
    // Every key has its own column, and a click there selects it.
    for (int k = SORT_SUBFOLDERS; k <= SORT_NAME; ++k) {
        const auto key = static_cast<SortKey>(k);
        SortKey clicked = SORT_SIZE;
        ASSERT_TRUE(SortKeyOfColumn(ColumnOfSortKey(key), clicked));
        EXPECT_EQ(clicked, key);
    }
    EXPECT_EQ(ColumnOfSortKey(SORT_NAME), 0);
}

TEST(FolderColumnsTest, TheShareColumnSortsNothingAndLastChangeComesLast) {
    EXPECT_STREQ(GetFolderColumn(SHARE_COLUMN).m_pszTitle, "% of Parent");
    EXPECT_TRUE(GetFolderColumn(SHARE_COLUMN).m_bRightAligned);
    EXPECT_EQ(LAST_CHANGE_COLUMN, LIST_COLUMN_COUNT - 1);
    EXPECT_STREQ(GetFolderColumn(LAST_CHANGE_COLUMN).m_pszTitle, "Last Change");
    EXPECT_EQ(ColumnOfSortKey(SORT_LAST_CHANGE), LAST_CHANGE_COLUMN);
    // Set to a key that is not the default choice elsewhere, to prove that a refused lookup leaves
    // the caller's variable as it was.
    SortKey unchanged = SORT_FILES;
    EXPECT_FALSE(SortKeyOfColumn(SHARE_COLUMN, unchanged));
    EXPECT_EQ(unchanged, SORT_FILES);
}

TEST(FolderColumnsTest, SharesInTenthsOfAPercent) {
    struct Case {
        std::uint64_t m_nPart, m_nWhole;
        int m_nTenths;
        const char* m_pText;
    };
    const Case cases[] = {
        {0, 0, 1000, "100.0 %"},         // an empty whole holds only empty parts
        {0, 5, 0, "0.0 %"},              //
        {1, 3, 333, "33.3 %"},           //
        {2, 3, 667, "66.7 %"},           // rounded, not cut
        {1, 2000, 1, "0.1 %"},           // a half tenth rounds up
        {1, 2001, 0, "0.0 %"},           //
        {5, 5, 1000, "100.0 %"},         //
        {~0ull, ~0ull, 1000, "100.0 %"}, // no overflow at the largest sizes
        {~0ull / 4, ~0ull, 250, "25.0 %"},
        {9, 5, 1000, "100.0 %"}, // a saturated sum never shows more than the whole
    };
    for (const Case& c : cases) {
        // The result is in thousandths of the whole: 2/3 is 666.67 and becomes 667, while 1/2001
        // is 0.4998 and becomes 0. A plain part * 1000 would wrap in 64 bits for the largest
        // sizes, so those cases guard the arithmetic as well as the rounding.
        const int tenths = ShareInTenths(c.m_nPart, c.m_nWhole);
        EXPECT_EQ(tenths, c.m_nTenths) << c.m_nPart << "/" << c.m_nWhole;
        EXPECT_EQ(FormatShare(tenths), c.m_pText);
    }
    // The share is taken from the used sizes, the only ones set here: 2048 of 8192 is 250 tenths.
    // The parent has no m_pParent, which is what makes it a root.
    FolderInfo parent;
    parent.m_nUsedSize = 8192;
    FolderInfo child;
    child.m_nUsedSize = 2048;
    child.m_pParent = &parent;
    EXPECT_EQ(ShareOfParent(child), 250);
    EXPECT_EQ(ShareOfParent(parent), 1000); // a root is all of itself
}

TEST(FolderColumnsTest, WidestFiguresCoverEveryUnitAndTheLargestCounts) {
    // The root's figures are not always the widest: a child has more files
    // of its own, and "1023 bytes" is wider than the root's "1.00 KB".
    CSortableTree tree;
    FolderInfo info;
    info.SetPath("/r");
    info.m_nSize = 1024;
    info.m_nFileCount = 3;
    const CTreeIterator root = tree.InsertChild(CTreeIterator(), info);
    FolderInfo child;
    child.m_strName = "c";
    child.m_nSize = 1023;
    child.m_nFilesSize = 5ull << 40;
    child.m_nFileCount = 12345678;
    child.m_nFolderCount = 2;
    tree.InsertChild(root, child);

    // The first index is the column, the second the unit from bytes upwards. The two sizes in
    // column 1 fill separate slots, and a unit that no folder uses stays empty, as the third one
    // does.
    const WidestFigures widest = FindWidestFigures(tree);
    EXPECT_EQ(widest.m_texts[1][0], "1023 bytes");
    EXPECT_EQ(widest.m_texts[1][1], "1.00 KB");
    EXPECT_EQ(widest.m_texts[1][2], "");
    // 5 << 40 bytes are 5120 GB; gigabytes are the largest unit, so the number grows instead of
    // moving on to another one.
    EXPECT_EQ(widest.m_texts[3][3], "5120.00 GB");
    EXPECT_EQ(widest.m_texts[3][0], "0 bytes");
    // Counts have no unit and use slot 0. They are padded to six characters, and a longer count
    // such as 12345678 simply takes more.
    EXPECT_EQ(widest.m_texts[5][0], "     2");
    EXPECT_EQ(widest.m_texts[6][0], "12345678");
    EXPECT_EQ(widest.m_texts[0][0], ""); // the folder column has no figures
}

} // namespace
