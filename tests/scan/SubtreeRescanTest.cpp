// A folder scanned again in place of its subtree gives the tree a new scan
// of the whole root would give: figures, ancestors, branch counts, orders.
#include "model/Tree.h"
#include "scan/DriveScan.h"
#include "support/TempFolder.h"
#include "views/FolderColumns.h"
#include "views/FolderRows.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

using testfs::TempFolder;

std::unique_ptr<CSortableTree> Scan(const std::string& root) {
    auto tree = std::make_unique<CSortableTree>();
    CDriveScan scan(root, tree.get());
    EXPECT_EQ(scan.Run(), 0);
    return tree;
}

// Every row of `order` with its depth, path, all six figures, its last change,
// what it keeps for an export and its kept files.
std::vector<std::string> Rows(const CSortableTree& tree, FolderOrder order) {
    std::vector<std::string> rows;
    VisitFolderRows(tree, order, [&](const FolderInfo& folder, std::int32_t depth) {
        std::string row = std::to_string(depth) + " " + folder.GetPath();
        for (int column = 1; column < FOLDER_COLUMN_COUNT; ++column)
            row += " | " + FolderCellText(folder, column);
        row += " | " + std::to_string(folder.m_nLastChange) + " | own " +
               std::to_string(folder.GetOwnSize()) + "/" +
               std::to_string(folder.GetOwnAllocated()) + (folder.m_bIncomplete ? " cut" : "") +
               " |";
        for (const FileRecord& file : folder.GetFiles())
            row += " " + std::string(file.GetName()) + "=" + std::to_string(file.m_nSize) +
                   (file.m_bCounted ? "" : "(again)") +
                   (file.m_bLinkKept ? "#" + std::to_string(file.GetInode()) + "x" +
                                           std::to_string(file.GetLinks())
                                     : "");
        rows.push_back(row);
        return true;
    });
    return rows;
}

CTreeIterator NodeAt(const CSortableTree& tree, const std::string& path) {
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        if (it.GetData()->GetPath() == path)
            return CTreeIterator(it.GetNode());
    return {};
}

// The nodes' branch counts in scan order.
std::vector<std::int32_t> BranchCounts(const CSortableTree& tree) {
    std::vector<std::int32_t> counts;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it)
        counts.push_back(it.GetNode()->m_nBranchCount);
    return counts;
}

void ExpectSameTrees(CSortableTree& patched, CSortableTree& full) {
    EXPECT_EQ(BranchCounts(patched), BranchCounts(full));
    EXPECT_EQ(Rows(patched, FolderOrder::ScanOrderTree), Rows(full, FolderOrder::ScanOrderTree));
    EXPECT_EQ(Rows(patched, FolderOrder::SortedList), Rows(full, FolderOrder::SortedList));
    // The same sorts of each, with ties among the folders: the orders match
    // entry for entry; lower-first also compares the branch counts.
    SortFolders(patched, SORT_USED_SIZE, false);
    SortFolders(full, SORT_USED_SIZE, false);
    EXPECT_EQ(Rows(patched, FolderOrder::SortedTree), Rows(full, FolderOrder::SortedTree));
    EXPECT_EQ(Rows(patched, FolderOrder::SortedList), Rows(full, FolderOrder::SortedList));
    patched.SortList(SORT_FILES, true);
    full.SortList(SORT_FILES, true);
    EXPECT_EQ(Rows(patched, FolderOrder::SortedList), Rows(full, FolderOrder::SortedList));
}

TEST(SubtreeRescanTest, MatchesAFullRescanAfterChangesBelowTheFolder) {
    TempFolder root;
    for (const char* folder : {"a", "a/deep", "a/deep/er", "a/gone", "a/gone/x", "b", "c", "c/e1",
                               "c/e2", "c/e3", "c/e4"})
        root.Folder(folder);
    root.Write("a/one", std::string(5000, 'x'));
    root.Write("a/deep/two", std::string(70000, 'y'));
    root.Write("a/gone/x/three", std::string(9000, 'z'));
    root.Write("b/four", std::string(300, 'w'));
    // Two links of one file inside the folder count once, as in a full scan.
    root.Write("a/deep/linked", std::string(20000, 'l'));
    ASSERT_EQ(testfs::HardLink(root / "a/deep/linked", root / "a/deep/er/again"), 0);

    std::unique_ptr<CSortableTree> patched = Scan(root.Path());
    SortFolders(*patched, SORT_SIZE, false);

    // Below "a": a subtree goes, one grows, new folders come, files change.
    ASSERT_EQ(testfs::RemoveAll(root / "a/gone"), 0);
    root.Write("a/deep/er/new/five", std::string(123456, 'n'));
    root.Folder("a/fresh");
    root.Folder("a/fresh/f1");
    root.Write("a/one", std::string(100, 'x'));
    root.File("a/six", 4096);

    CSortableTree fresh;
    CDriveScan scan(root / "a", &fresh);
    ASSERT_EQ(scan.Run(), 0);
    const CTreeIterator a = NodeAt(*patched, root / "a");
    ASSERT_NE(a.GetNode(), nullptr);
    const FolderInfo* record = a.GetData();
    patched->ReplaceSubtree(a, fresh);
    EXPECT_TRUE(fresh.IsEmpty());
    // The folder's record stays where it was: a view may keep pointing at it.
    EXPECT_EQ(NodeAt(*patched, root / "a").GetData(), record);

    std::unique_ptr<CSortableTree> full = Scan(root.Path());
    EXPECT_EQ(patched->GetNodeCount(), full->GetNodeCount());
    ExpectSameTrees(*patched, *full);
}

TEST(SubtreeRescanTest, AFolderThatLostItsSubfoldersGivesUpItsBranches) {
    TempFolder root;
    for (const char* folder : {"p", "p/q", "p/q/r", "s"})
        root.Folder(folder);
    std::unique_ptr<CSortableTree> patched = Scan(root.Path());
    ASSERT_EQ(testfs::RemoveAll(root / "p/q"), 0);

    CSortableTree fresh;
    CDriveScan scan(root / "p", &fresh);
    ASSERT_EQ(scan.Run(), 0);
    patched->ReplaceSubtree(NodeAt(*patched, root / "p"), fresh);
    std::unique_ptr<CSortableTree> full = Scan(root.Path());
    ExpectSameTrees(*patched, *full);
}

} // namespace
