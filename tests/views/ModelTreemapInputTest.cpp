#include "views/ModelTreemapInput.h"

#include "TreemapModelTree.h"

#include <gtest/gtest.h>

namespace {

// What the treemap reads of a folder: subfolders with their used sizes, files
// with theirs (a hard link's later name with none), files not kept as one
// remainder; groups by name for regular files only.
TEST(ModelTreemapInputTest, ItemsAndGroupsOfAScannedTree) {
    CTreemapModelTree tree;
    const CModelTreemapInput input;
    const CTreeNode& root = *tree.Tree().Begin().GetNode();
    std::vector<TreemapItem> items;
    input.AppendItems(root, items);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0].m_pFolder, tree.A().GetNode());
    EXPECT_EQ(items[0].m_nSize, 2010u);
    EXPECT_EQ(items[1].m_pFolder, tree.B().GetNode());
    EXPECT_EQ(items[2].m_nSize, 6000u);
    EXPECT_EQ(items[3].m_nFile, 1u);
    EXPECT_EQ(input.FileName(root, 0), "big.mkv");
    EXPECT_EQ(input.GroupOfFile(root, 0), GROUP_VIDEO);

    items.clear();
    input.AppendItems(*tree.A().GetNode(), items);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[2].m_nSize, 0u) << "a hard link's later name adds nothing";
    EXPECT_EQ(input.GroupOfFile(*tree.A().GetNode(), 0), GROUP_IMAGES);
    EXPECT_EQ(input.GroupOfFile(*tree.A().GetNode(), 1), GROUP_OTHER) << "a link is no image";

    items.clear();
    input.AppendItems(*tree.B().GetNode(), items);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].m_pFolder, nullptr);
    EXPECT_EQ(items[0].m_nFile, kRemainderTile);
    EXPECT_EQ(items[0].m_nSize, 1000u);
}

} // namespace
