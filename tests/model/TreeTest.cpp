#include "model/Tree.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace {

FolderInfo Named(const std::string& path, std::uint64_t size = 0) {
    FolderInfo info;
    info.SetPath(path);
    info.m_nSize = size;
    return info;
}

std::vector<std::string> FlatList(const CSortableTree& tree) {
    std::vector<std::string> paths;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        paths.push_back(it.GetData()->GetPath());
    return paths;
}

std::vector<std::string> Children(const CSortableTree& tree, const CTreeIterator& parent) {
    std::vector<std::string> paths;
    for (CVectorIterator it = tree.ChildrenBegin(parent); it != tree.ChildrenEnd(parent); ++it)
        paths.push_back((*it)->GetPath());
    return paths;
}

TEST(TreeTest, EmptyTree) {
    CSortableTree tree;
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_TRUE(tree.Begin() == tree.End());
    EXPECT_TRUE(tree.ListBegin() == tree.ListEnd());
    tree.SortChildren(SORT_SIZE);
    tree.SortList(SORT_SIZE, true);
    EXPECT_TRUE(tree.IsEmpty());
}

TEST(TreeTest, FirstInsertChildMakesTheRoot) {
    CSortableTree tree;
    CTreeIterator root = tree.InsertChild(tree.Begin(), Named("R"));
    EXPECT_FALSE(tree.IsEmpty());
    EXPECT_TRUE(root == tree.Begin());
    EXPECT_EQ(tree.Begin().m_nDepth, 0);
    EXPECT_TRUE(tree.ChildrenBegin(root) == tree.ChildrenEnd(root));
    // An end position as parent also makes a root: the old one moves below it.
    CTreeIterator top = tree.InsertChild(tree.End(), Named("Top"));
    EXPECT_TRUE(top == tree.Begin());
    EXPECT_EQ(Children(tree, top), (std::vector<std::string>{"R"}));
}

TEST(TreeTest, ScanOrderFillsChildVectorsAndFlatList) {
    CSortableTree tree;
    CTreeIterator r = tree.InsertChild(tree.Begin(), Named("R"));
    CTreeIterator a = tree.InsertChild(r, Named("A"));
    tree.InsertChild(a, Named("C"));
    tree.InsertChild(r, Named("B"));
    EXPECT_EQ(FlatList(tree), (std::vector<std::string>{"R", "A", "C", "B"}));
    EXPECT_EQ(Children(tree, r), (std::vector<std::string>{"A", "B"}));
    EXPECT_EQ(Children(tree, a), (std::vector<std::string>{"C"}));
    EXPECT_EQ(tree.GetNodeCount(), 4u);
    EXPECT_EQ(r.GetNode()->m_nBranchCount, 2);
}

// A subtree built elsewhere, as a parallel walk links one, joins the flat
// list in pre-order below an existing node, with child arrays in the order
// of its child lists.
TEST(TreeTest, AnAdoptedSubtreeJoinsTheFlatListInPreOrder) {
    CSortableTree tree;
    tree.DeferBranchCounts();
    const CTreeIterator r = tree.InsertChild(tree.Begin(), Named("R"));
    tree.InsertChild(r, Named("X"));
    const auto node = [](const char* name) {
        auto made = std::make_unique<CSortableTreeNode>(Named("/"));
        made->m_Info.m_strName = name;
        return made;
    };
    // A (B (D), C)
    auto a = node("A");
    CSortableTreeNode* b = node("B").release();
    CSortableTreeNode* c = node("C").release();
    CSortableTreeNode* d = node("D").release();
    for (const auto& [parent, child] : {std::pair{a.get(), b}, {a.get(), c}, {b, d}})
        parent->AppendChild(child);
    for (CSortableTreeNode* made : {a.get(), b, c, d})
        made->m_Info.m_pParent = nullptr;
    const CTreeIterator adopted = tree.AdoptSubtree(r, std::move(a));
    tree.CountBranches();
    std::vector<std::string> names;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        names.emplace_back(it.GetData()->m_strName);
    EXPECT_EQ(names, (std::vector<std::string>{"R", "X", "A", "B", "D", "C"}));
    EXPECT_EQ(tree.GetNodeCount(), 6u);
    EXPECT_EQ(adopted.GetNode()->m_pParent, r.GetNode());
    EXPECT_EQ(r.GetNode()->m_nBranchCount, 3); // R, A and B have children
    EXPECT_EQ(Children(tree, r), (std::vector<std::string>{"X", "A"}));
    EXPECT_EQ(Children(tree, adopted), (std::vector<std::string>{"B", "C"}));
    EXPECT_EQ(Children(tree, CTreeIterator(b)), (std::vector<std::string>{"D"}));
    EXPECT_TRUE(tree.ChildrenBegin(CTreeIterator(c)) == tree.ChildrenEnd(CTreeIterator(c)));
    std::vector<std::string> order;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it)
        order.emplace_back(it.GetData()->m_strName);
    EXPECT_EQ(order, names);
}

// Child arrays grow as children come one by one, shrink as they go, and grow
// again from there, keeping every child once and in order.
TEST(TreeTest, ChildArraysKeepEveryChildThroughGrowthAndRemoval) {
    CSortableTree tree;
    const CTreeIterator r = tree.InsertChild(tree.Begin(), Named("/r"));
    std::vector<std::string> expected;
    std::vector<CTreeIterator> made;
    const auto add = [&](int number) {
        const std::string name = "c" + std::to_string(number);
        made.push_back(tree.InsertChild(r, Named(name, static_cast<std::uint64_t>(number))));
        expected.push_back(name);
    };
    for (int i = 0; i < 33; ++i) // past several powers of two
        add(i);
    EXPECT_EQ(Children(tree, r), expected);
    // Taking out a run leaves a count below its room; adding then refills it
    // and moves past it.
    std::vector<CTreeIterator> gone(made.begin() + 2, made.begin() + 20);
    EXPECT_EQ(tree.RemoveSubtrees(gone), gone.size());
    expected.erase(expected.begin() + 2, expected.begin() + 20);
    EXPECT_EQ(Children(tree, r), expected);
    for (int i = 33; i < 70; ++i)
        add(i);
    EXPECT_EQ(Children(tree, r), expected);
    tree.SortChildren(SORT_SIZE);
    std::vector<std::string> sorted;
    for (int i = 69; i >= 0; --i)
        if (i < 2 || i >= 20)
            sorted.push_back("c" + std::to_string(i));
    EXPECT_EQ(Children(tree, r), sorted);
}

TEST(TreeTest, InsertRootPutsTheOldRootBelow) {
    CSortableTree tree;
    CTreeIterator old = tree.InsertChild(tree.Begin(), Named("R"));
    tree.InsertChild(old, Named("A"));
    CTreeIterator root = tree.InsertRoot(Named("N"));
    EXPECT_TRUE(root == tree.Begin());
    EXPECT_EQ(Children(tree, root), (std::vector<std::string>{"R"}));
    EXPECT_EQ(FlatList(tree), (std::vector<std::string>{"R", "A", "N"}));
    EXPECT_EQ(root.GetNode()->m_nBranchCount, 1);
    EXPECT_EQ(old.GetNode()->m_pParent, root.GetNode());
}

TEST(TreeTest, InsertParentAboveTheRoot) {
    CSortableTree tree;
    CTreeIterator old = tree.InsertChild(tree.Begin(), Named("R"));
    CTreeIterator top = tree.InsertParent(Named("P"), old);
    EXPECT_TRUE(top == tree.Begin());
    EXPECT_EQ(Children(tree, top), (std::vector<std::string>{"R"}));
    EXPECT_EQ(FlatList(tree), (std::vector<std::string>{"R", "P"}));
}

TEST(TreeTest, ClearDeletesEveryNode) {
    CSortableTree tree;
    CTreeIterator r = tree.InsertChild(tree.Begin(), Named("R"));
    for (int i = 0; i < 100; ++i)
        tree.InsertChild(tree.InsertChild(r, Named("A")), Named("B"));
    tree.Clear();
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_TRUE(tree.Begin() == tree.End());
    // The flat list goes with the nodes: a cleared tree lists and sorts as an empty one.
    EXPECT_TRUE(tree.ListBegin() == tree.ListEnd());
    tree.SortList(SORT_SIZE, true);
    tree.SortChildren(SORT_SIZE);
    EXPECT_EQ(tree.GetNodeCount(), 0u);
}

TEST(TreeTest, DeepChainIsBuiltWalkedAndDestroyed) {
    CSortableTree tree;
    CTreeIterator node = tree.InsertChild(tree.Begin(), Named("0"));
    for (int i = 1; i < 5000; ++i)
        node = tree.InsertChild(node, Named(std::to_string(i)));
    int count = 0;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it, ++count)
        ASSERT_EQ(it.m_nDepth, count);
    EXPECT_EQ(count, 5000);
    EXPECT_EQ(tree.Begin().GetNode()->m_nBranchCount, 4999);
}

} // namespace

// A builder that defers the branch counts and counts once at the end gets the
// counts of inserting one by one, on shapes that stress both: a chain, a wide
// fan, and a mixed tree with subfolders below some children only.
TEST(TreeTest, DeferredBranchCountsEqualThoseCountedOnInsert) {
    struct Shape {
        const char* m_pName;
        std::vector<int> m_vParents; // parent index per node after the root
    };
    std::vector<int> chain, fan, mixed;
    for (int i = 0; i < 300; ++i) {
        chain.push_back(i);
        fan.push_back(0);
        mixed.push_back(i % 3 == 0 ? 0 : i / 2);
    }
    for (const Shape& shape : {Shape{"chain", chain}, Shape{"fan", fan}, Shape{"mixed", mixed}}) {
        CSortableTree eager;
        CSortableTree deferred;
        deferred.DeferBranchCounts();
        std::vector<CTreeIterator> eagerNodes{eager.InsertChild(CTreeIterator(), Named("/r"))};
        std::vector<CTreeIterator> deferredNodes{
            deferred.InsertChild(CTreeIterator(), Named("/r"))};
        for (int parent : shape.m_vParents) {
            const std::size_t at = static_cast<std::size_t>(parent);
            eagerNodes.push_back(eager.InsertChild(eagerNodes[at], Named("x")));
            deferredNodes.push_back(deferred.InsertChild(deferredNodes[at], Named("x")));
        }
        EXPECT_EQ(deferredNodes[0].GetNode()->m_nBranchCount, 0) << shape.m_pName;
        deferred.CountBranches();
        for (std::size_t i = 0; i < eagerNodes.size(); ++i)
            ASSERT_EQ(deferredNodes[i].GetNode()->m_nBranchCount,
                      eagerNodes[i].GetNode()->m_nBranchCount)
                << shape.m_pName << " node " << i;
        // Counting ends the deferring: later inserts count as they come.
        deferred.InsertChild(deferredNodes.back(), Named("y"));
        eager.InsertChild(eagerNodes.back(), Named("y"));
        EXPECT_EQ(deferredNodes[0].GetNode()->m_nBranchCount,
                  eagerNodes[0].GetNode()->m_nBranchCount)
            << shape.m_pName;
    }
}
