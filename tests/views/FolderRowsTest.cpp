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
    const auto add = [&](const CTreeIterator& parent, const char* path, std::uint64_t size) {
        FolderInfo info;
        info.m_strPath = path;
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
    VisitFolderRows(tree, order, [&](const FolderInfo& folder, std::int32_t depth) {
        UseFolderCellText(folder, depth, order, [&](std::string_view text) {
            rows.push_back(std::to_string(depth) + ":" + std::string(text));
        });
        return limit == 0 || rows.size() < limit;
    });
    return rows;
}

using Names = std::vector<std::string>;

TEST(FolderRowsTest, EachOrderWalksEveryFolderWithItsDepthAndCellText) {
    const auto tree = MakeTree();
    SortFolders(*tree, SORT_SIZE, false);
    struct Case {
        FolderOrder m_order;
        Names m_rows;
    };
    const Case cases[] = {
        {FolderOrder::ScanOrderTree, {"0:r", "1:a", "2:a1", "2:a2", "1:b", "1:c"}},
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

    CSortableTree slash;
    FolderInfo info;
    info.m_strPath = "/";
    const CTreeIterator root = slash.InsertChild(CTreeIterator(), info);
    info.m_strPath = "/home";
    slash.InsertChild(root, info);
    EXPECT_EQ(Rows(slash, FolderOrder::ScanOrderTree), (Names{"0:/", "1:home"}));
}

TEST(FolderRowsTest, ADeepChainIsWalkedWithoutRecursion) {
    CSortableTree tree;
    FolderInfo info;
    info.m_strPath = "/d";
    CTreeIterator parent = tree.InsertChild(CTreeIterator(), info);
    constexpr int kDepth = 5000; // as deep as the model's own chain test
    for (int level = 1; level < kDepth; ++level) {
        info.m_strPath = "/d/x"; // the walk reads names only
        parent = tree.InsertChild(parent, info);
    }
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
    FolderInfo folder;
    folder.m_nSize = 1536;
    folder.m_nUsedSize = 4096;
    folder.m_nFilesSize = 12;
    folder.m_nFilesUsedSize = 3 * 1024 * 1024;
    folder.m_nFolderCount = 7;
    folder.m_nFileCount = 1234567;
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
        {"Files Count", "1234567"},
    };
    for (int column = 0; column < FOLDER_COLUMN_COUNT; ++column) {
        EXPECT_STREQ(GetFolderColumn(column).m_pszTitle, cases[column].m_pTitle);
        EXPECT_EQ(FolderCellText(folder, column), cases[column].m_pText) << column;
        EXPECT_EQ(GetFolderColumn(column).m_bRightAligned, column != 0);
    }
    // Every key has its own statistic column, and a click there selects it.
    for (int k = SORT_SUBFOLDERS; k <= SORT_FILES_USED_SIZE; ++k) {
        const auto key = static_cast<SortKey>(k);
        SortKey clicked = SORT_SIZE;
        ASSERT_TRUE(SortKeyOfColumn(ColumnOfSortKey(key), clicked));
        EXPECT_EQ(clicked, key);
    }
    SortKey unchanged = SORT_FILES;
    EXPECT_FALSE(SortKeyOfColumn(0, unchanged));
    EXPECT_EQ(unchanged, SORT_FILES);
}

} // namespace
