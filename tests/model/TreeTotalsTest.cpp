/*
 * Checks that the totals a CSortableTree keeps stay equal to a fresh count over its flat list,
 * whatever edit was made. The fixture builds the same five folders by inserts or by adoption, and
 * each case applies one edit to a new fixture. ExpectTotals then compares the kept totals with the
 * recount and with numbers written in the case.
 */
#include "model/FileRecord.h"
#include "model/Tree.h"

#include <functional>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A folder counts as walked unless a reason is given, so the marks U and L pass one and have no
// files.
FolderInfo Folder(const char* name, std::uint32_t files,
                  UnwalkedReason reason = UnwalkedReason::None) {
    FolderInfo info;
    info.m_strName = name;
    info.m_nFileCount = files;
    info.m_nUnwalked = reason;
    return info;
}

// What the totals must say: a count over every node of the flat list.
TreeTotals Counted(const CSortableTree& tree) {
    TreeTotals totals;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const FolderInfo& info = *it.GetData();
        if (info.IsWalked())
            ++totals.m_nWalked;
        else
            ++totals.m_vUnwalked[static_cast<std::size_t>(info.m_nUnwalked)];
        totals.m_nFiles += info.m_nFileCount;
    }
    return totals;
}

// The recount alone would miss an edit that left the wrong nodes in the list, since both sides
// would then agree; the written numbers catch that. The counts per reason are compared with the
// recount only.
void ExpectTotals(const CSortableTree& tree, std::uint64_t walked, std::uint64_t files) {
    const TreeTotals expected = Counted(tree);
    const TreeTotals& totals = tree.GetTotals();
    EXPECT_EQ(totals.m_nWalked, expected.m_nWalked);
    EXPECT_EQ(totals.m_nFiles, expected.m_nFiles);
    EXPECT_EQ(totals.m_vUnwalked, expected.m_vUnwalked);
    EXPECT_EQ(totals.m_nWalked, walked);
    EXPECT_EQ(totals.m_nFiles, files);
}

// R (1 file) holding A (2 files: B 3 files, an unreadable U) and L, a loop.
// Built by inserts or, as a walk and an importer build it, adopted whole.
struct Fixture {
    explicit Fixture(bool adopted) {
        if (!adopted) {
            r = tree.InsertChild(tree.Begin(), Folder("R", 1));
            a = tree.InsertChild(r, Folder("A", 2));
            b = tree.InsertChild(a, Folder("B", 3));
            u = tree.InsertChild(a, Folder("U", 0, UnwalkedReason::Unreadable));
            l = tree.InsertChild(r, Folder("L", 0, UnwalkedReason::Loop));
            return;
        }
        auto root = std::make_unique<CSortableTreeNode>(Folder("R", 1));
        auto* nodeA = new CSortableTreeNode(Folder("A", 2));
        auto* nodeB = new CSortableTreeNode(Folder("B", 3));
        auto* nodeU = new CSortableTreeNode(Folder("U", 0, UnwalkedReason::Unreadable));
        auto* nodeL = new CSortableTreeNode(Folder("L", 0, UnwalkedReason::Loop));
        const auto append = [](CSortableTreeNode* parent, CSortableTreeNode* child) {
            parent->AppendChild(child);
        };
        append(root.get(), nodeA);
        append(nodeA, nodeB);
        append(nodeA, nodeU);
        append(root.get(), nodeL);
        // Adoption takes over the nodes themselves rather than copies, so the raw pointers kept
        // from above still name nodes of the tree and can become iterators. Both ways of building
        // thus set the same five iterators, and an edit need not know which was used.
        r = tree.AdoptSubtree(tree.Begin(), std::move(root));
        a = CTreeIterator(nodeA);
        b = CTreeIterator(nodeB);
        u = CTreeIterator(nodeU);
        l = CTreeIterator(nodeL);
    }
    CSortableTree tree;
    CTreeIterator r, a, b, u, l;
};

TEST(TreeTotalsTest, EveryEditKeepsTheTotalsOfANewCount) {
    struct Case {
        const char* m_pszName;
        std::function<void(Fixture&)> m_Edit;
        std::uint64_t m_nWalked, m_nFiles;
    };
    // As built, R, A and B are walked and hold 1 + 2 + 3 = 6 files, while U and L are not walked.
    // Removing A takes B and U along and leaves R's 1 file; inserting C below B adds 1 walked
    // folder and 4 files, giving 4 and 10.
    const Case cases[] = {
        {"as built", [](Fixture&) {}, 3, 6},
        {"a subtree removed", [](Fixture& f) { f.tree.RemoveSubtree(f.a); }, 1, 1},
        {"a leaf and a mark removed",
         [](Fixture& f) {
             f.tree.RemoveSubtrees({f.b, f.u, f.l});
         },
         2, 3},
        {"a file removed", [](Fixture& f) { f.tree.RemoveFile(f.b, "x", 1, 1); }, 3, 5},
        {"a child inserted", [](Fixture& f) { f.tree.InsertChild(f.b, Folder("C", 4)); }, 4, 10},
        {"a subtree replaced by a fresh scan",
         [](Fixture& f) {
             // This tree is gone when the edit returns, before the totals are checked, so what was
             // replaced must not depend on it. R's 1 file and the new A's 7 make 8; E adds an
             // unwalked folder but no files.
             CSortableTree fresh;
             const CTreeIterator top = fresh.InsertChild(fresh.Begin(), Folder("A", 7));
             fresh.InsertChild(top, Folder("E", 0, UnwalkedReason::Changed));
             f.tree.ReplaceSubtree(f.a, fresh);
         },
         2, 8},
        {"cleared", [](Fixture& f) { f.tree.Clear(); }, 0, 0},
    };
    for (const bool adopted : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.m_pszName) + (adopted ? ", adopted" : ", inserted"));
            Fixture f(adopted);
            c.m_Edit(f);
            ExpectTotals(f.tree, c.m_nWalked, c.m_nFiles);
        }
}

} // namespace
