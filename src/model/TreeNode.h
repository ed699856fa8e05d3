#pragma once

#include "model/FolderInfo.h"

#include <cstdint>
#include <span>

class CTreeNode;

// A node's children, in the order they were added. The list is threaded
// through the children's own sibling links, so it costs one pointer per node
// and no allocation per child: the next links end at the last child, and the
// first child's previous link points at the last, so that appending stays
// constant. It offers what the tree needs of a list: appending, removing,
// the first and last element, and traversal both ways.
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
    CTreeNode* back() const;
    // The child before `child`, one of this list; null for the first.
    CTreeNode* Previous(const CTreeNode* child) const;
    const_iterator begin() const { return const_iterator(m_pFirst); }
    const_iterator end() const { return const_iterator(nullptr); }

    // Links `child`, in no list, behind back().
    void push_back(CTreeNode* child);
    void clear() { m_pFirst = nullptr; }
    // Unthreads `child`, one of this list, from it and from its siblings.
    void erase(CTreeNode* child);

private:
    CTreeNode* m_pFirst = nullptr;
};

// One folder of the tree. A node owns the nodes of m_lstChildren; every other
// link is borrowed. Only the tree containers create nodes and link them.
// Nodes have no virtual functions: a tree keeps one per folder, and a table
// pointer would be 8 bytes more in each.
class CTreeNode {
public:
    explicit CTreeNode(const FolderInfo& info) : m_Info(info) {}
    CTreeNode(const CTreeNode&) = delete;
    CTreeNode& operator=(const CTreeNode&) = delete;
    ~CTreeNode();

    // Appends `child` as the last child. On the first child the branch count
    // of this node and of every node above it rises by one.
    void AddChild(CTreeNode* child);
    // Appends `child` without touching any branch count, for a builder that
    // counts them all in one pass afterwards (CTree::CountBranches): the rise
    // above costs the node's depth, which makes a deep chain quadratic.
    void AppendChild(CTreeNode* child);

    // The children in the order a sorted tree shows them (CSortableTree
    // fills and sorts the array; the list keeps the order of insertion). The
    // array lies in the arena of the tree that holds the node; a node not in
    // a sortable tree yet has none.
    std::span<CTreeNode*> GetChildren() const { return {m_pChildren, m_nChildren}; }

    FolderInfo m_Info;
    CChildList m_lstChildren;
    CTreeNode* m_pParent = nullptr;
    CTreeNode* m_pNextSibling = nullptr;
    CTreeNode* m_pPrevSibling = nullptr; // the first child's: the last child
    // Number of nodes in this subtree (itself included) that have children.
    std::int32_t m_nBranchCount = 0;
    std::uint32_t m_nChildren = 0;
    CTreeNode** m_pChildren = nullptr; // borrowed from the tree's arena; not owning
};

// The node of a sortable tree: the same node, whose child array the tree keeps.
using CSortableTreeNode = CTreeNode;

inline CTreeNode* CChildList::back() const {
    return m_pFirst != nullptr ? m_pFirst->m_pPrevSibling : nullptr;
}

inline CTreeNode* CChildList::Previous(const CTreeNode* child) const {
    return child == m_pFirst ? nullptr : child->m_pPrevSibling;
}

inline void CChildList::push_back(CTreeNode* child) {
    child->m_pNextSibling = nullptr;
    if (m_pFirst == nullptr) {
        m_pFirst = child;
    } else {
        CTreeNode* last = m_pFirst->m_pPrevSibling;
        last->m_pNextSibling = child;
        child->m_pPrevSibling = last;
    }
    m_pFirst->m_pPrevSibling = child;
}

inline void CChildList::erase(CTreeNode* child) {
    CTreeNode* next = child->m_pNextSibling;
    CTreeNode* prev = child->m_pPrevSibling; // the last child when `child` is the first
    if (child == m_pFirst) {
        m_pFirst = next;
        if (next != nullptr)
            next->m_pPrevSibling = prev;
    } else {
        prev->m_pNextSibling = next;
        (next != nullptr ? next : m_pFirst)->m_pPrevSibling = prev;
    }
    child->m_pPrevSibling = child->m_pNextSibling = nullptr;
}

inline CChildList::const_iterator& CChildList::const_iterator::operator++() {
    m_pNode = m_pNode->m_pNextSibling;
    return *this;
}
