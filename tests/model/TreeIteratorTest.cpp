/*
 * Checks how the three iterator kinds move through a CSortableTree and compare with each other.
 * The pre-order one walks the tree and tracks its depth, the vector one runs over sorted children,
 * and the plain one only marks a node. Most tests share one small tree, whose iterators are kept
 * from its insertions as the nodes to compare against.
 */
#include "model/Tree.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

namespace {

FolderInfo Named(const std::string& path, std::uint64_t size = 0) {
    FolderInfo info;
    info.SetPath(path);
    info.m_nSize = size;
    return info;
}

using Visit = std::pair<std::string, int>;

// Records each path with the depth the iterator counted on its way, starting from 0 at Begin.
std::vector<Visit> Walk(const CSortableTree& tree) {
    std::vector<Visit> visits;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it)
        visits.emplace_back(it.GetData()->GetPath(), it.m_nDepth);
    return visits;
}

// R with children A (60) and B (40), and C (50) under A.
class SmallTree : public ::testing::Test {
protected:
    void SetUp() override {
        r = tree.InsertChild(tree.Begin(), Named("R", 100));
        a = tree.InsertChild(r, Named("A", 60));
        c = tree.InsertChild(a, Named("C", 50));
        b = tree.InsertChild(r, Named("B", 40));
    }

    CSortableTree tree;
    CTreeIterator r, a, b, c;
};

TEST_F(SmallTree, PreorderWalkVisitsParentsFirstWithDepths) {
    EXPECT_EQ(Walk(tree), (std::vector<Visit>{{"R", 0}, {"A", 1}, {"C", 2}, {"B", 1}}));
}

TEST_F(SmallTree, PreorderWalkIgnoresSortedChildVectors) {
    tree.SortChildren(SORT_FILES); // all equal: order of vectors may change
    tree.SortChildren(SORT_SIZE);
    CVectorIterator first = tree.ChildrenBegin(r);
    // A now sorts behind B in R's child vector, while the walk must still visit A first. It
    // follows the order of insertion, not the vectors.
    first.GetData()->m_nSize = 0; // A stays first in the list either way
    tree.SortChildren(SORT_SIZE);
    EXPECT_EQ(tree.ChildrenBegin(r).GetData()->GetPath(), "B");
    EXPECT_EQ(Walk(tree), (std::vector<Visit>{{"R", 0}, {"A", 1}, {"C", 2}, {"B", 1}}));
}

// Iterators are equal when they stand on the same node, whatever their kind, and dereferencing one
// gives the same record pointer as GetData.
TEST_F(SmallTree, EqualityIgnoresIteratorKind) {
    CPreorderIterator pre = tree.Begin();
    ++pre; // A
    CVectorIterator vec = tree.ChildrenBegin(r);
    EXPECT_TRUE(pre == a);
    EXPECT_TRUE(a == vec);
    EXPECT_TRUE(vec == pre);
    EXPECT_FALSE(vec != pre);
    EXPECT_TRUE(vec != r);
    EXPECT_TRUE(pre.GetData() == *a);
}

TEST_F(SmallTree, PlainIteratorDoesNotMove) {
    CTreeIterator it = a;
    ++it;
    EXPECT_TRUE(it == a);
    it++;
    EXPECT_TRUE(it == a);
}

TEST_F(SmallTree, PostfixIncrementReturnsThePlainIteratorItLeft) {
    CPreorderIterator it = tree.Begin();
    // The postfix form hands back a plain CTreeIterator, so the copy marks the old node but can't
    // walk on from it.
    CTreeIterator left = it++;
    EXPECT_TRUE(left == r);
    EXPECT_TRUE(it == a);
    ++left; // plain: stays
    EXPECT_TRUE(left == r);
}

// Depth is counted from where the iterator was made, not from the root. Starting at C with 0, the
// step up to its parent's sibling B gives -1.
TEST_F(SmallTree, PreorderIteratorFromAPlainOneStartsAtDepthZero) {
    CPreorderIterator it(c);
    EXPECT_EQ(it.m_nDepth, 0);
    ++it; // climbs one level to B
    EXPECT_TRUE(it == b);
    EXPECT_EQ(it.m_nDepth, -1);
}

TEST_F(SmallTree, AdvancingTheEndDoesNothing) {
    CPreorderIterator it = tree.End();
    ++it;
    EXPECT_TRUE(it == tree.End());
}

TEST_F(SmallTree, VectorIteratorPastTheLastEntryEqualsEnd) {
    CVectorIterator it = tree.ChildrenBegin(r);
    ++it;
    ++it;
    EXPECT_TRUE(it == tree.ChildrenEnd(r));
    EXPECT_TRUE(it != tree.ChildrenBegin(r));
    // B has no children, so its range is empty and a loop over it ends at once.
    EXPECT_TRUE(tree.ChildrenBegin(b) == tree.ChildrenEnd(b));
}

TEST(TreeIteratorTest, SingleNodeWalk) {
    CSortableTree tree;
    tree.InsertChild(tree.Begin(), Named("R"));
    EXPECT_EQ(Walk(tree), (std::vector<Visit>{{"R", 0}}));
}

} // namespace
