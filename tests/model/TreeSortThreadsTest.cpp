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
