/*
 * Checks what taking subtrees and files out of a CSortableTree does to the folders that stay. The
 * removal tests build a small tree, edit it through RemoveSubtrees or RemoveFile, then read the
 * figures through iterators taken when the nodes were inserted. Sizes fall at each ancestor, while
 * a folder count falls at the direct parent only. The last test covers FindNodes, which turns
 * FolderInfo pointers back into iterators.
 */
#include "model/FileRecord.h"
#include "model/Tree.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// R (100) holding A (60: B 20, C 30, own 10) and D (40); sizes are totals.
struct Fixture {
    Fixture() {
        r = tree.InsertChild(tree.Begin(), Folder("R", 100, 2));
        a = tree.InsertChild(r, Folder("A", 60, 2));
        b = tree.InsertChild(a, Folder("B", 20, 0));
        c = tree.InsertChild(a, Folder("C", 30, 0));
        d = tree.InsertChild(r, Folder("D", 40, 0));
        // Both orders are set, largest first: the child arrays here, the flat list on the next
        // line. The list then reads R, A, D, C, B (100, 60, 40, 30, 20) and no longer has the
        // pre-order of the inserts.
        tree.SortChildren(SORT_SIZE);
        tree.SortList(SORT_SIZE, false);
    }
    // The folder count covers direct children only, so R is given 2 for A and D, not 4. Both sizes
    // get the same value, which lets one expected number serve for the two.
    static FolderInfo Folder(const char* name, std::uint64_t size, std::uint32_t folders) {
        FolderInfo info;
        info.m_strName = name;
        info.m_nSize = info.m_nUsedSize = size;
        info.m_nFolderCount = folders;
        return info;
    }
    std::vector<std::string> List() const {
        std::vector<std::string> names;
        for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
            names.emplace_back(it.GetData()->m_strName);
        return names;
    }
    CSortableTree tree;
    CTreeIterator r, a, b, c, d;
};

TEST(TreeRemovalTest, AncestorsLoseTheFiguresAndTheListKeepsItsOrder) {
    struct Case {
        const char* m_szName;
        std::vector<const char*> m_vPicked;
        // Counts the subtrees taken out, not the nodes or the picks: A with B inside it is 1,
        // though the list gets three names shorter.
        std::size_t m_nRemoved;
        std::uint64_t m_nRootSize, m_nASize;
        std::uint32_t m_nRootFolders, m_nAFolders;
        // Nodes with children in R's subtree, R included: 2 at first for R and A, 1 once A has
        // lost both B and C.
        std::int32_t m_nRootBranches;
        std::vector<std::string> m_vList;
    };
    // Without B, R falls from 100 to 80 and A from 60 to 40; A is left with 1 folder and R still
    // has 2. A picked root stays where it is, and D picked twice takes its 40 off once, so R ends
    // at 60.
    const Case cases[] = {
        {"one leaf", {"B"}, 1, 80, 40, 2, 1, 2, {"R", "A", "D", "C"}},
        {"both children of A: it is no branch any more",
         {"B", "C"},
         2,
         50,
         10,
         2,
         0,
         1,
         {"R", "A", "D"}},
        {"a folder and one inside it", {"A", "B"}, 1, 40, 0, 1, 0, 1, {"R", "D"}},
        {"the root and twice the same", {"R", "D", "D"}, 1, 60, 60, 1, 2, 2, {"R", "A", "C", "B"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_szName);
        Fixture f;
        const std::vector<std::string> before = f.List();
        std::vector<CTreeIterator> picked;
        for (const char* name : c.m_vPicked)
            picked.push_back(std::string(name) == "R"   ? f.r
                             : std::string(name) == "A" ? f.a
                             : std::string(name) == "B" ? f.b
                             : std::string(name) == "C" ? f.c
                                                        : f.d);
        // The lists expected below are this one with names taken out, so a different starting
        // order would make them meaningless.
        ASSERT_EQ(before, (std::vector<std::string>{"R", "A", "D", "C", "B"}));
        EXPECT_EQ(f.tree.RemoveSubtrees(picked), c.m_nRemoved);
        EXPECT_EQ(f.r.GetData()->m_nSize, c.m_nRootSize);
        EXPECT_EQ(f.r.GetData()->m_nUsedSize, c.m_nRootSize);
        EXPECT_EQ(f.r.GetData()->m_nFolderCount, c.m_nRootFolders);
        EXPECT_EQ(f.r.GetNode()->m_nBranchCount, c.m_nRootBranches);
        // A's figures are compared only while A is still in the tree; the zeros in the case that
        // removes A are not used.
        if (f.tree.FindNode(f.a.GetData()).GetNode() != nullptr) {
            EXPECT_EQ(f.a.GetData()->m_nSize, c.m_nASize);
            EXPECT_EQ(f.a.GetData()->m_nFolderCount, c.m_nAFolders);
        }
        EXPECT_EQ(f.List(), c.m_vList);
        EXPECT_EQ(f.tree.GetNodeCount(), c.m_vList.size());
    }
}

TEST(TreeRemovalTest, FilesLeaveTheirFolderAndEveryAncestor) {
    // Without file records, the sizes given go.
    Fixture f;
    f.a.GetData()->m_nFileCount = 3;
    f.a.GetData()->m_nFilesSize = f.a.GetData()->m_nFilesUsedSize = 10;
    EXPECT_TRUE(f.tree.RemoveFile(f.a, "x", 4, 4));
    EXPECT_EQ(f.a.GetData()->m_nFileCount, 2u);
    EXPECT_EQ(f.a.GetData()->m_nFilesSize, 6u);
    EXPECT_EQ(f.a.GetData()->m_nSize, 56u);
    EXPECT_EQ(f.r.GetData()->m_nUsedSize, 96u);
    EXPECT_TRUE(f.tree.RemoveFile(f.a, "y", 100, 100)); // more than there is: down to nothing
    EXPECT_EQ(f.a.GetData()->m_nFilesSize, 0u);
}

TEST(TreeRemovalTest, AKeptFileRecordGoesWithItsOwnFigures) {
    Fixture f;
    // A later name of a hard-linked file adds nothing to the figures.
    FileRecord files[] = {{"one", 5, 8, 0, 3, EntryKind::Regular, false, true},
                          {"two", 7, 8, 0, 3, EntryKind::Regular, true, false},
                          {"three", 3, 8, 0, 5, EntryKind::Regular, false, true}};
    FolderInfo& a = *f.a.GetData();
    a.m_pFiles = files;
    a.m_nFileCount = 3;
    a.m_nFilesSize = 8;
    a.m_nFilesUsedSize = 16;
    EXPECT_FALSE(f.tree.RemoveFile(f.a, "nope", 1, 1));
    // The record's own figures win over the 1 and 1 passed in. Removing "two" lowers the file
    // count and no size; removing "one" takes 5 off A's size (60 to 55) and 8 off R's used size
    // (100 to 92).
    EXPECT_TRUE(f.tree.RemoveFile(f.a, "two", 1, 1));
    EXPECT_EQ(a.m_nFileCount, 2u);
    EXPECT_EQ(a.m_nFilesSize, 8u);
    EXPECT_EQ(f.r.GetData()->m_nSize, 100u);
    EXPECT_TRUE(f.tree.RemoveFile(f.a, "one", 1, 1));
    ASSERT_EQ(a.GetFiles().size(), 1u);
    EXPECT_EQ(a.GetFiles()[0].GetName(), "three");
    EXPECT_EQ(a.m_nFilesSize, 3u);
    EXPECT_EQ(a.m_nFilesUsedSize, 8u);
    EXPECT_EQ(a.m_nSize, 55u);
    EXPECT_EQ(f.r.GetData()->m_nUsedSize, 92u);
    // The records live on this test's stack and go before the tree does, so the folder must let go
    // of them first.
    a.m_pFiles = nullptr;
}

TEST(TreeRemovalTest, FindNodesAnswersInTheOrderAsked) {
    Fixture f;
    FolderInfo stranger;
    const std::vector<CTreeIterator> nodes =
        f.tree.FindNodes({f.d.GetData(), &stranger, f.b.GetData(), f.d.GetData()});
    ASSERT_EQ(nodes.size(), 4u);
    EXPECT_EQ(nodes[0], f.d);
    EXPECT_EQ(nodes[1].GetNode(), nullptr);
    EXPECT_EQ(nodes[2], f.b);
    EXPECT_EQ(nodes[3], f.d);
}

} // namespace
