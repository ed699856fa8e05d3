#pragma once

#include "model/Arena.h"
#include "model/SortKey.h"
#include "model/TreeIterator.h"
#include "model/TreeNode.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>
#include <thread>
#include <vector>

// Owns the nodes of one folder tree. A tree is changed by one thread at a time
// and never read while it is being changed: the scan fills it on its worker
// thread while nothing else looks at it, and the user-interface thread sorts
// and walks it only after the scan has ended. Inserting, clearing, sorting and
// reading records take no lock; only iterator steps do (ModelLock). Sorting
// the child vectors may hand them out to helper threads of its own, which are
// done with the tree before it returns.
class CNameCollation;

class CTree {
public:
    CTree() = default;
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;
    virtual ~CTree();

    // Deletes every node (and ends a deferring of branch counts).
    virtual void Clear();
    // Places a new node above `position`, which must designate the root.
    virtual CTreeIterator InsertParent(const FolderInfo& data, const CTreeIterator& position);
    // Appends a new last child of `parent`; without a parent node it makes the root.
    virtual CTreeIterator InsertChild(const CTreeIterator& parent, const FolderInfo& data);
    // Makes a new root; an old root becomes its only child.
    virtual CTreeIterator InsertRoot(const FolderInfo& data);
    virtual bool IsEmpty() const { return m_pRoot == nullptr; }

    // From here until CountBranches, inserts leave the branch counts alone, so
    // that building a tree of any depth stays linear; a builder defers, fills
    // the whole tree, then counts.
    void DeferBranchCounts() { m_bDeferBranchCounts = true; }
    // Sets every node's branch count from the links in one pass and ends the
    // deferring.
    void CountBranches();

    // Where the file records of the tree's folders and their names live
    // (FolderInfo::m_pFiles): they go with the tree, or when it is cleared.
    CArena& GetFileArena() { return m_FileArena; }
    // Takes over file records kept elsewhere (by a walk's workers) for nodes
    // that are, or are about to be, in this tree.
    void AdoptFileArena(CArena&& arena) { m_FileArena.Adopt(std::move(arena)); }

    CPreorderIterator Begin() const { return CPreorderIterator(m_pRoot, 0); }
    CPreorderIterator End() const { return CPreorderIterator(); }

protected:
    // Every insert makes its node here and links it here, so that a derived
    // tree adds what it keeps beside the links in one place.
    virtual CTreeNode* NewNode(const FolderInfo& data);
    virtual void Link(CTreeNode* parent, CTreeNode* child);

    CTreeNode* m_pRoot = nullptr;
    CArena m_FileArena;

private:
    bool m_bDeferBranchCounts = false;
};

// What a sortable tree holds in all, kept as nodes come and go, so that a
// summary of a million folders reads three numbers instead of every node.
struct TreeTotals {
    std::uint64_t m_nWalked = 0; // folders walked; those that were not are rows, not scanned
    std::uint64_t m_nFiles = 0;  // the files of every folder
    std::array<std::uint64_t, 5> m_vUnwalked{}; // folders not walked, by UnwalkedReason

    std::uint64_t Unwalked(UnwalkedReason reason) const {
        return m_vUnwalked[static_cast<std::size_t>(reason)];
    }
};

// The tree the program uses: sortable nodes plus a flat list of every node,
// which the sorted list view shows without walking the tree.
class CSortableTree : public CTree {
public:
    CSortableTree() = default;
    ~CSortableTree() override;

    // Also empties the flat list, so that a cleared tree lists and sorts as
    // an empty one instead of reaching deleted nodes.
    void Clear() override;

    // Appends a node made elsewhere (by a parallel walk) as the last child of
    // `parent`, or as the root when `parent` designates no node and the tree
    // is empty. The tree takes ownership; the node must have no links yet.
    CTreeIterator AdoptChild(const CTreeIterator& parent, std::unique_ptr<CSortableTreeNode> node);
    // The same for a node with a whole subtree built below it elsewhere: each
    // node's children appended in order (CTreeNode::AppendChild); the tree
    // gives each node its child array in that order. Every node of it joins
    // the flat list, in pre-order; its branch counts must be set already
    // (CTreeBuilder sums them).
    CTreeIterator AdoptSubtree(const CTreeIterator& parent,
                               std::unique_ptr<CSortableTreeNode> node);

    // Orders every child vector by `key`, largest first. A large tree's
    // vectors are shared out among threads (SortThreadsFor); each vector is
    // sorted once by one of them, so the order is the one-thread sort's,
    // ties included.
    virtual void SortChildren(SortKey key);
    // The same on at most `threads` threads, the calling one included.
    void SortChildrenOn(SortKey key, std::size_t threads);
    // Threads a sort of `nodes` child vectors uses: one per kNodesPerSortThread
    // nodes, at most one per online core and kMaxSortThreads, at least one.
    static constexpr std::size_t kNodesPerSortThread = 16384;
    static constexpr std::size_t kMaxSortThreads = 16;
    static std::size_t SortThreadsFor(std::size_t nodes, std::size_t onlineCores);
    // Orders the flat list by `key`, optionally with the folders that have
    // fewer levels of subfolders first.
    virtual void SortList(SortKey key, bool lowerFirst);
    // The same by name: every child vector by the folders' names, the flat
    // list by their paths, ascending or `descending`.
    void SortChildrenByName(const CNameCollation& collation, bool descending);
    void SortListByName(const CNameCollation& collation, bool descending, bool lowerFirst);

    // `parent` must designate a node.
    CVectorIterator ChildrenBegin(const CTreeIterator& parent) const;
    CVectorIterator ChildrenEnd(const CTreeIterator& parent) const;
    CVectorIterator ListBegin() const {
        return {m_vAllNodes.data(), m_vAllNodes.data() + m_vAllNodes.size()};
    }
    CVectorIterator ListEnd() const {
        return {m_vAllNodes.data() + m_vAllNodes.size(), m_vAllNodes.data() + m_vAllNodes.size()};
    }

    // Number of nodes created (the size of the flat list).
    std::size_t GetNodeCount() const { return m_vAllNodes.size(); }
    // The flat list itself, for a reader that goes through it in parts on
    // several threads, where an iterator would take the model lock per step.
    std::span<CTreeNode* const> GetList() const { return m_vAllNodes; }
    // The totals of every node in the tree, as of the nodes' figures when they
    // joined it (or the last ReplaceSubtree); the edits below keep them.
    const TreeTotals& GetTotals() const { return m_Totals; }

    // The node whose record is `folder`, or an end iterator.
    CTreeIterator FindNode(const FolderInfo* folder) const;
    // Puts the scan of one folder in place of that folder's subtree: `at`
    // keeps its node, name and parent and takes the figures and the
    // subfolders of `fresh`'s root; the ancestors' sizes and branch counts
    // change by the difference. `fresh` (a tree scanned from that folder,
    // not empty) is left empty, its file records now the tree's (those of the
    // old subtree stay until the tree is cleared). The ancestors' last change
    // becomes the newer of theirs and the fresh one's. Afterwards the tree is in scan order again,
    // as a newly scanned tree: the child vectors in insertion order, the
    // flat list in pre-order, so one sort gives what a new scan would show.
    void ReplaceSubtree(const CTreeIterator& at, CSortableTree& fresh);
    // Takes the folder at `at` (not the root) and its subtree out, as when it
    // was removed from the disk: its parent counts one subfolder less, every
    // ancestor loses its sizes and branches; the child vectors and the flat
    // list keep their order. False, changing nothing, for the root or no node.
    bool RemoveSubtree(const CTreeIterator& at);
    // The same for several folders, with one pass over the flat list (1,000
    // scattered folders of a million-folder tree: about 90 ms); one inside
    // another of them goes with it. Returns how many were taken out.
    std::size_t RemoveSubtrees(const std::vector<CTreeIterator>& at);
    // The nodes of `folders`, in their order, with one pass over the flat
    // list; an end iterator for a record that is not in this tree.
    std::vector<CTreeIterator> FindNodes(const std::vector<const FolderInfo*>& folders) const;
    // The folder at `at` loses its file `name`. When the folder keeps its
    // file records, that record goes from them and its figures (when they
    // were counted) leave the folder's and its ancestors'; else `size` and
    // `used` do, and the folder counts one file less. False when the folder
    // keeps records and none has that name.
    bool RemoveFile(const CTreeIterator& at, std::string_view name, std::uint64_t size,
                    std::uint64_t used);

protected:
    // Starts one helper of SortChildren; throws std::system_error when it
    // cannot, and the threads already there do its share.
    virtual std::thread StartThread(std::function<void()> body);

    // Sortable nodes, also in the flat list and in their parent's child vector.
    CTreeNode* NewNode(const FolderInfo& data) override;
    void Link(CTreeNode* parent, CTreeNode* child) override;

private:
    static CSortableTreeNode& Sortable(const CTreeIterator& it);
    // Appends `child` to the child array of `parent`, moving it to a larger
    // room of the arena when it is full.
    void AppendToChildren(CSortableTreeNode& parent, CTreeNode* child);
    // Sets the child array of `node` to its child list, in that order.
    void FillChildren(CSortableTreeNode& node);
    void RestoreScanOrder();
    // Counts `info` into the totals (`sign` +1), or out of them (-1).
    void CountNode(const FolderInfo& info, int sign);

    std::vector<CTreeNode*> m_vAllNodes; // not owning
    TreeTotals m_Totals;
    // The nodes' child arrays. An array's room is its count rounded up to a
    // power of two, so that appending one by one stays linear; arrays left
    // behind by a move stay until the tree is cleared.
    CArena m_ChildArena;
};
