#include "model/SortByStatistic.h"
#include "model/Tree.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace {

// A tree of some 60,000 folders, the same for the same seed: a root with 5,000
// children (a vector sorted through its keys), below it fan-outs from none to
// a few dozen, a few levels deep. Every figure takes one of a handful of
// values, so that most comparisons are ties.
template <typename Tree> std::unique_ptr<Tree> TiedTree(std::uint32_t seed) {
    auto tree = std::make_unique<Tree>();
    std::uint32_t state = seed;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    const auto record = [&](std::size_t index) {
        FolderInfo info;
        info.SetPath("n" + std::to_string(index));
        info.m_nFileCount = next(4);
        info.m_nFolderCount = next(3);
        info.m_nSize = next(5) * 1000;
        info.m_nUsedSize = next(2) * 4096;
        info.m_nFilesSize = next(6);
        info.m_nFilesUsedSize = next(3) * 512;
        return info;
    };
    std::size_t made = 0;
    CTreeIterator root = tree->InsertChild(tree->Begin(), record(made++));
    std::vector<CTreeIterator> level;
    for (int i = 0; i < 5000; ++i)
        level.push_back(tree->InsertChild(root, record(made++)));
    for (int depth = 0; depth < 3; ++depth) {
        std::vector<CTreeIterator> below;
        for (const CTreeIterator& parent : level) {
            const std::uint32_t children = next(8) == 0 ? next(24) : next(2);
            for (std::uint32_t c = 0; c < children; ++c)
                below.push_back(tree->InsertChild(parent, record(made++)));
        }
        level = std::move(below);
    }
    return tree;
}

using ChildOrder = std::vector<std::vector<const CTreeNode*>>;

// Every child vector, in the flat list's order.
ChildOrder ChildVectors(const CSortableTree& tree) {
    ChildOrder vectors;
    for (CVectorIterator node = tree.ListBegin(); node != tree.ListEnd(); ++node) {
        std::vector<const CTreeNode*>& children = vectors.emplace_back();
        for (CVectorIterator child = tree.ChildrenBegin(node); child != tree.ChildrenEnd(node);
             ++child)
            children.push_back(child.GetNode());
    }
    return vectors;
}

// The one-thread sort, written out: each child vector sorted on its own.
ChildOrder SortedOneByOne(const CSortableTree& tree, SortKey key) {
    ChildOrder vectors;
    for (CVectorIterator node = tree.ListBegin(); node != tree.ListEnd(); ++node) {
        std::vector<CTreeNode*> children;
        for (CVectorIterator child = tree.ChildrenBegin(node); child != tree.ChildrenEnd(node);
             ++child)
            children.push_back(child.GetNode());
        SortByStatistic(children, key, false);
        vectors.emplace_back(children.begin(), children.end());
    }
    return vectors;
}

// A tree whose sort threads after the first `m_nAllowed` cannot be created.
class CFewThreadsTree : public CSortableTree {
public:
    std::size_t m_nAllowed = 0;
    std::size_t m_nStarted = 0;

protected:
    std::thread StartThread(std::function<void()> body) override {
        if (m_nStarted >= m_nAllowed)
            throw std::system_error(
                std::make_error_code(std::errc::resource_unavailable_try_again));
        ++m_nStarted;
        return CSortableTree::StartThread(std::move(body));
    }
};

// A count and two sizes.
constexpr SortKey kKeys[] = {SORT_SIZE, SORT_FILES, SORT_FILES_USED_SIZE};

// Sorts on several threads give each vector exactly the one-thread order,
// ties included, sort after sort (each starts from the order the last left).
TEST(TreeSortThreadsTest, ThreadsGiveTheOneThreadOrder) {
    const auto tree = TiedTree<CSortableTree>(7);
    ASSERT_GE(CSortableTree::SortThreadsFor(tree->GetNodeCount(), 16), 3u) << tree->GetNodeCount();
    for (const std::size_t threads : {0u, 1u, 2u, 8u, 64u}) { // 0: SortChildren's own
        for (const SortKey key : kKeys) {
            const auto expected = SortedOneByOne(*tree, key);
            if (threads == 0)
                tree->SortChildren(key);
            else
                tree->SortChildrenOn(key, threads);
            ASSERT_EQ(ChildVectors(*tree), expected) << threads << " threads, key " << key;
        }
    }
}

// Threads that cannot be created leave their share to the others, the
// calling thread at least.
TEST(TreeSortThreadsTest, ThreadsThatCannotBeCreatedChangeNothing) {
    for (const std::size_t allowed : {0u, 1u, 3u}) {
        const auto tree = TiedTree<CFewThreadsTree>(11);
        const ChildOrder expected = SortedOneByOne(*tree, SORT_SIZE);
        tree->m_nAllowed = allowed;
        tree->SortChildrenOn(SORT_SIZE, 8);
        EXPECT_EQ(tree->m_nStarted, allowed);
        EXPECT_EQ(ChildVectors(*tree), expected) << allowed;
    }
}

// A subtree made apart from any tree, as a walk makes it: each node linked
// below its parent once its own subtree is complete, the branch counts
// summed on the way. `parents[i]` (below i) is the parent of node i > 0;
// every eighth node was not walked.
std::unique_ptr<CSortableTreeNode> DetachedSubtree(const std::vector<std::size_t>& parents) {
    std::vector<std::unique_ptr<CSortableTreeNode>> nodes;
    for (std::size_t i = 0; i < parents.size(); ++i) {
        FolderInfo info;
        info.m_strName = "n" + std::to_string(i);
        info.m_nFileCount = static_cast<std::uint32_t>(i % 5);
        if (i % 8 == 7)
            info.m_nUnwalked = UnwalkedReason::Unreadable;
        nodes.push_back(std::make_unique<CSortableTreeNode>(info));
    }
    // From the last: a node's children all come after it.
    for (std::size_t i = parents.size(); i-- > 1;) {
        CSortableTreeNode& parent = *nodes[parents[i]];
        CSortableTreeNode* child = nodes[i].release();
        child->m_pParent = &parent;
        child->m_Info.m_pParent = &parent.m_Info;
        if (parent.m_lstChildren.empty())
            ++parent.m_nBranchCount;
        parent.m_nBranchCount += child->m_nBranchCount;
        parent.AppendChild(child);
    }
    return std::move(nodes[0]);
}

// The flat list's names, each with its child array's.
std::vector<std::string> ListedNames(const CSortableTree& tree) {
    std::vector<std::string> names;
    for (CVectorIterator node = tree.ListBegin(); node != tree.ListEnd(); ++node) {
        std::string line = node.GetData()->m_strName + ":";
        for (CVectorIterator child = tree.ChildrenBegin(node); child != tree.ChildrenEnd(node);
             ++child)
            line += " " + child.GetData()->m_strName;
        names.push_back(std::move(line));
    }
    return names;
}

// Adopting a subtree on several threads lists it as one thread does: the
// flat list in pre-order, every child array, the totals; whatever the shape
// (lopsided, a deep chain, one wide folder) and however many threads start.
TEST(TreeSortThreadsTest, AdoptionOnThreadsListsAsOneThread) {
    std::uint32_t state = 5;
    const auto next = [&state](std::uint32_t below) {
        state = state * 1664525u + 1013904223u;
        return (state >> 8) % below;
    };
    std::vector<std::size_t> random{0}, chain{0}, wide{0};
    for (std::size_t i = 1; i < 40'000; ++i) // mostly near its parent: some depth
        random.push_back(i - 1 - next(static_cast<std::uint32_t>(std::min<std::size_t>(i, 40))));
    for (std::size_t i = 1; i < 6'000; ++i) // a chain, each level with a leaf beside it
        chain.push_back(i % 2 == 1 ? (i > 2 ? i - 2 : 0) : i - 1);
    for (std::size_t i = 1; i < 30'000; ++i)
        wide.push_back(i < 20'000 ? 0 : next(20'000));
    for (const auto* shape : {&random, &chain, &wide}) {
        CSortableTree one;
        one.InsertChild(one.Begin(), FolderInfo{}); // adopted below an existing root
        one.AdoptSubtreeOn(one.Begin(), DetachedSubtree(*shape), 1);
        const std::vector<std::string> expected = ListedNames(one);
        ASSERT_EQ(expected.size(), shape->size() + 1);
        for (const std::size_t threads : {2u, 8u, 16u}) {
            for (const std::size_t allowed : {0u, 1u, 64u}) {
                CFewThreadsTree tree;
                tree.m_nAllowed = allowed;
                tree.InsertChild(tree.Begin(), FolderInfo{});
                tree.AdoptSubtreeOn(tree.Begin(), DetachedSubtree(*shape), threads);
                const std::string what = std::to_string(shape->size()) + " nodes, " +
                                         std::to_string(threads) + " threads, " +
                                         std::to_string(allowed) + " allowed";
                ASSERT_EQ(ListedNames(tree), expected) << what;
                EXPECT_EQ(tree.GetTotals().m_nWalked, one.GetTotals().m_nWalked) << what;
                EXPECT_EQ(tree.GetTotals().m_nFiles, one.GetTotals().m_nFiles) << what;
                EXPECT_EQ(tree.GetTotals().m_vUnwalked, one.GetTotals().m_vUnwalked) << what;
            }
        }
    }
    EXPECT_EQ(CSortableTree::AdoptThreadsFor(500, 15), 1u);
    EXPECT_EQ(CSortableTree::AdoptThreadsFor(300'000, 15), 15u);
}

TEST(TreeSortThreadsTest, ThreadsForTheTreesSize) {
    struct Case {
        std::size_t m_nNodes, m_nCores, m_nThreads;
    };
    for (const Case c : {Case{0, 15, 1}, Case{10'000, 15, 1}, Case{40'000, 15, 2},
                         Case{200'000, 15, 12}, Case{1'000'000, 15, 15}, Case{1'000'000, 2, 2},
                         Case{1'000'000, 64, 16}, Case{1'000'000, 0, 1}})
        EXPECT_EQ(CSortableTree::SortThreadsFor(c.m_nNodes, c.m_nCores), c.m_nThreads)
            << c.m_nNodes << " nodes, " << c.m_nCores << " cores";
}

} // namespace
