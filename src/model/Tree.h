#pragma once

#include "model/SortKey.h"
#include "model/TreeIterator.h"
#include "model/TreeNode.h"

#include <memory>
#include <vector>

// Owns the nodes of one folder tree. A tree is changed by one thread at a time
// and never read while it is being changed: the scan fills it on its worker
// thread while nothing else looks at it, and the user-interface thread sorts
// and walks it only after the scan has ended. Inserting, clearing, sorting and
// reading records take no lock; only iterator steps do (ModelLock).
class CTree {
public:
    CTree() = default;
    CTree(const CTree&) = delete;
    CTree& operator=(const CTree&) = delete;
    virtual ~CTree();

    // Deletes every node.
    virtual void Clear();
    // Places a new node above `position`, which must designate the root.
    virtual CTreeIterator InsertParent(const FolderInfo& data, const CTreeIterator& position);
    // Appends a new last child of `parent`; without a parent node it makes the root.
    virtual CTreeIterator InsertChild(const CTreeIterator& parent, const FolderInfo& data);
    // Makes a new root; an old root becomes its only child.
    virtual CTreeIterator InsertRoot(const FolderInfo& data);
    virtual bool IsEmpty() const { return m_pRoot == nullptr; }

    CPreorderIterator Begin() const { return CPreorderIterator(m_pRoot, 0); }
    CPreorderIterator End() const { return CPreorderIterator(); }

protected:
    CTreeNode* m_pRoot = nullptr;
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

    CTreeIterator InsertParent(const FolderInfo& data, const CTreeIterator& position) override;
    CTreeIterator InsertChild(const CTreeIterator& parent, const FolderInfo& data) override;
    CTreeIterator InsertRoot(const FolderInfo& data) override;
    // Appends a node made elsewhere (by a parallel walk) as the last child of
    // `parent`, or as the root when `parent` designates no node and the tree
    // is empty. The tree takes ownership; the node must have no links yet.
    CTreeIterator AdoptChild(const CTreeIterator& parent, std::unique_ptr<CSortableTreeNode> node);

    // Orders every child vector by `key`, largest first.
    virtual void SortChildren(SortKey key);
    // Orders the flat list by `key`, optionally with the folders that have
    // fewer levels of subfolders first.
    virtual void SortList(SortKey key, bool lowerFirst);

    // `parent` must designate a node.
    CVectorIterator ChildrenBegin(const CTreeIterator& parent) const;
    CVectorIterator ChildrenEnd(const CTreeIterator& parent) const;
    CVectorIterator ListBegin() const { return {m_vAllNodes.begin(), m_vAllNodes.end()}; }
    CVectorIterator ListEnd() const { return {m_vAllNodes.end(), m_vAllNodes.end()}; }

    // Number of nodes created (the size of the flat list).
    std::size_t GetNodeCount() const { return m_vAllNodes.size(); }

private:
    static std::vector<CTreeNode*>& ChildVector(const CTreeIterator& it);

    std::vector<CTreeNode*> m_vAllNodes; // not owning
};
