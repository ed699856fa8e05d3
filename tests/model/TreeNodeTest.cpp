#include "model/Tree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

FolderInfo Named(const std::string& path) {
    FolderInfo info;
    info.SetPath(path);
    return info;
}

// Records the order in which nodes are destroyed.
struct DestructionLog {
    std::vector<std::string> order;
};

class LoggingNode : public CTreeNode {
public:
    LoggingNode(const std::string& name, DestructionLog& log)
        : CTreeNode(Named(name)), m_log(log) {}
    ~LoggingNode() override { m_log.order.push_back(m_Info.GetPath()); }

private:
    DestructionLog& m_log;
};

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
    EXPECT_EQ(b->m_pPrevSibling, a);
    EXPECT_EQ(b->m_pNextSibling, nullptr);
    EXPECT_EQ(a->m_pPrevSibling, nullptr);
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

TEST(TreeNodeTest, DestroysSubtreesDepthFirstInInsertionOrder) {
    DestructionLog log;
    auto* r = new LoggingNode("R", log);
    auto* a = new LoggingNode("A", log);
    r->AddChild(a);
    a->AddChild(new LoggingNode("C", log));
    a->AddChild(new LoggingNode("D", log));
    r->AddChild(new LoggingNode("B", log));
    delete r;
    // A node logs as its destruction starts, before its base deletes the
    // children: so A's whole subtree goes before B.
    EXPECT_EQ(log.order, (std::vector<std::string>{"R", "A", "C", "D", "B"}));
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

TEST(TreeNodeTest, DestroyingALeafDestroysOnlyIt) {
    DestructionLog log;
    delete new LoggingNode("leaf", log);
    EXPECT_EQ(log.order, (std::vector<std::string>{"leaf"}));
}

} // namespace
