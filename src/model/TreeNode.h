#pragma once

#include "model/FolderInfo.h"

#include <cstdint>
#include <span>

class CTreeNode;

// A node's children, in the order they were added. The list is threaded
// through the children's own sibling links, so it costs two pointers per node
// and no allocation per child; it offers what the tree needs of a list:
// appending, the last element and front-to-back traversal.
class CChildList {
public:
    class const_iterator {
    public:
        explicit const_iterator(CTreeNode* node) : m_pNode(node) {}
        CTreeNode* operator*() const { return m_pNode; }
        const_iterator& operator++();
        bool operator==(const const_iterator& other) const = default;

    private:
        CTreeNode* m_pNode;
    };

    bool empty() const { return m_pFirst == nullptr; }
    CTreeNode* front() const { return m_pFirst; }
    CTreeNode* back() const { return m_pLast; }
    const_iterator begin() const { return const_iterator(m_pFirst); }
    const_iterator end() const { return const_iterator(nullptr); }

    // The caller has already chained `child` behind back() through the sibling links.
    void push_back(CTreeNode* child);
    void clear() { m_pFirst = m_pLast = nullptr; }
    // Unthreads `child`, one of this list, from it and from its siblings.
    void erase(CTreeNode* child);

private:
    CTreeNode* m_pFirst = nullptr;
    CTreeNode* m_pLast = nullptr;
};

// One folder of the tree. A node owns the nodes of m_lstChildren; every other
// link is borrowed. Only the tree containers create nodes and link them.
class CTreeNode {
public:
    explicit CTreeNode(const FolderInfo& info) : m_Info(info) {}
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;
    virtual ~CTreeNode();

    // Appends `child` as the last child. On the first child the branch count
    // of this node and of every node above it rises by one.
    virtual void AddChild(CTreeNode* child);
    // Appends `child` without touching any branch count, for a builder that
    // counts them all in one pass afterwards (CTree::CountBranches): the rise
    // above costs the node's depth, which makes a deep chain quadratic.
    void AppendChild(CTreeNode* child);

    FolderInfo m_Info;
    CChildList m_lstChildren;
    CTreeNode* m_pParent = nullptr;
    CTreeNode* m_pNextSibling = nullptr;
    CTreeNode* m_pPrevSibling = nullptr;
    // Number of nodes in this subtree (itself included) that have children.
    std::int32_t m_nBranchCount = 0;
};

// A node that also keeps its children in an array, which sorting reorders
// while the list keeps the order of insertion. The array lies in the arena of
// the tree that holds the node (CSortableTree fills it); a node not in a tree
// yet has none.
class CSortableTreeNode : public CTreeNode {
public:
    explicit CSortableTreeNode(const FolderInfo& info) : CTreeNode(info) {}

    std::span<CTreeNode*> GetChildren() const { return {m_pChildren, m_nChildren}; }

    CTreeNode** m_pChildren = nullptr; // borrowed from the tree's arena; not owning
    std::uint32_t m_nChildren = 0;
};

inline void CChildList::erase(CTreeNode* child) {
    CTreeNode* prev = child->m_pPrevSibling;
    CTreeNode* next = child->m_pNextSibling;
    (prev != nullptr ? prev->m_pNextSibling : m_pFirst) = next;
    (next != nullptr ? next->m_pPrevSibling : m_pLast) = prev;
    child->m_pPrevSibling = child->m_pNextSibling = nullptr;
}

inline CChildList::const_iterator& CChildList::const_iterator::operator++() {
    m_pNode = m_pNode->m_pNextSibling;
    return *this;
}
