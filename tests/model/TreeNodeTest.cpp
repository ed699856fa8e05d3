#include "model/Tree.h"

#include <gtest/gtest.h>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace {

FolderInfo Named(const std::string& path) {
    FolderInfo info;
    info.SetPath(path);
    return info;
}

// The names of `list` front to back, and back to front through Previous.
std::pair<std::vector<std::string>, std::vector<std::string>> BothWays(const CChildList& list) {
    std::vector<std::string> forward;
    for (const CTreeNode* child : list)
        forward.push_back(child->m_Info.GetPath());
    std::vector<std::string> backward;
    for (const CTreeNode* child = list.back(); child != nullptr; child = list.Previous(child))
        backward.push_back(child->m_Info.GetPath());
    return {forward, backward};
}

TEST(FolderInfoTest, DefaultIsEmptyAndZero) {
    const FolderInfo info;
    EXPECT_TRUE(info.GetPath().empty());
    EXPECT_EQ(info.m_nFileCount, 0u);
    EXPECT_EQ(info.m_nFolderCount, 0u);
    EXPECT_EQ(info.m_nSize, 0u);
    EXPECT_EQ(info.m_nUsedSize, 0u);
    EXPECT_EQ(info.m_nFilesSize, 0u);
    EXPECT_EQ(info.m_nFilesUsedSize, 0u);
    EXPECT_EQ(info.m_nIconIndex, 0);
}

TEST(FolderInfoTest, SizesHoldMoreThanFourGiB) {
    FolderInfo info;
    info.m_nSize = 5'000'000'000ull;
    info.m_nSize += 5'000'000'000ull;
    EXPECT_EQ(info.m_nSize, 10'000'000'000ull);
}

TEST(TreeNodeTest, RecordIsACopy) {
    FolderInfo original = Named("/data");
    CSortableTree tree;
    CTreeIterator root = tree.InsertChild(tree.Begin(), original);
    root.GetData()->m_nSize = 42;
    root.GetData()->m_strName += "/x";
    EXPECT_EQ(original.m_nSize, 0u);
    EXPECT_EQ(original.GetPath(), "/data");
}

// The worked example: R with A and B, C inside A, added in scan order.
TEST(TreeNodeTest, BranchCountsAndSiblingChainOfWorkedExample) {
    CTreeNode r(Named("R"));
    auto* a = new CTreeNode(Named("A"));
    auto* b = new CTreeNode(Named("B"));
    auto* c = new CTreeNode(Named("C"));
    r.AddChild(a);
    EXPECT_EQ(r.m_nBranchCount, 1);
    a->AddChild(c);
    EXPECT_EQ(a->m_nBranchCount, 1);
    EXPECT_EQ(r.m_nBranchCount, 2);
    r.AddChild(b);
    EXPECT_EQ(r.m_nBranchCount, 2);
    EXPECT_EQ(a->m_nBranchCount, 1);
    EXPECT_EQ(b->m_nBranchCount, 0);
    EXPECT_EQ(c->m_nBranchCount, 0);

    EXPECT_EQ(r.m_lstChildren.front(), a);
    EXPECT_EQ(r.m_lstChildren.back(), b);
    EXPECT_EQ(a->m_pNextSibling, b);
    EXPECT_EQ(r.m_lstChildren.Previous(b), a);
    EXPECT_EQ(b->m_pNextSibling, nullptr);
    EXPECT_EQ(r.m_lstChildren.Previous(a), nullptr);
    EXPECT_EQ(c->m_pParent, a);
    EXPECT_EQ(a->m_pParent, &r);
    EXPECT_EQ(r.m_pParent, nullptr);

    // A second child under A raises nothing; a first child under B raises B and R.
    a->AddChild(new CTreeNode(Named("D")));
    EXPECT_EQ(a->m_nBranchCount, 1);
    EXPECT_EQ(r.m_nBranchCount, 2);
    b->AddChild(new CTreeNode(Named("E")));
    EXPECT_EQ(b->m_nBranchCount, 1);
    EXPECT_EQ(r.m_nBranchCount, 3);

    std::vector<std::string> children;
    for (CTreeNode* child : a->m_lstChildren)
        children.push_back(child->m_Info.GetPath());
    EXPECT_EQ(children, (std::vector<std::string>{"C", "D"}));
}

// Taking out the first, a middle, the last or the only child leaves a list
// that reads the same both ways and appends behind its new last child.
TEST(TreeNodeTest, ErasingAnyChildKeepsTheListWholeBothWays) {
    const std::vector<std::string> names = {"a", "b", "c", "d"};
    for (std::size_t count : {std::size_t{1}, names.size()}) {
        for (std::size_t gone = 0; gone < count; ++gone) {
            CTreeNode parent(Named("P"));
            std::vector<CTreeNode*> children;
            for (std::size_t i = 0; i < count; ++i) {
                children.push_back(new CTreeNode(Named(names[i])));
                parent.AppendChild(children.back());
            }
            parent.m_lstChildren.erase(children[gone]);
            delete children[gone];
            std::vector<std::string> expected(names.begin(), names.begin() + count);
            expected.erase(expected.begin() + static_cast<std::ptrdiff_t>(gone));
            auto [forward, backward] = BothWays(parent.m_lstChildren);
            EXPECT_EQ(forward, expected) << count << " children, erased " << gone;
            EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));
            parent.AppendChild(new CTreeNode(Named("e")));
            expected.push_back("e");
            std::tie(forward, backward) = BothWays(parent.m_lstChildren);
            EXPECT_EQ(forward, expected) << count << " children, erased " << gone;
            EXPECT_EQ(backward, std::vector<std::string>(expected.rbegin(), expected.rend()));
        }
    }
}

TEST(TreeNodeTest, AChainOfAnyDepthIsDestroyedWithoutRecursion) {
    // A million levels: one stack frame per level would overflow the stack.
    auto* root = new CTreeNode(Named("R"));
    CTreeNode* deepest = root;
    for (int level = 0; level < 1'000'000; ++level) {
        auto* child = new CTreeNode(Named("d"));
        // Linked by hand: AddChild updates every ancestor, quadratic here.
        child->m_pParent = deepest;
        deepest->m_lstChildren.push_back(child);
        deepest = child;
    }
    delete root;
}

} // namespace
