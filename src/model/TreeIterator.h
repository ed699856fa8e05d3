#pragma once

#include "model/TreeNode.h"

#include <cstdint>

// Iterators are small values that designate a node (or none: an end position)
// and give its record. They own nothing and never allocate.
class CTreeIterator {
public:
    CTreeIterator() = default;
    explicit CTreeIterator(CTreeNode* node) : m_pNode(node) {}
    CTreeIterator(const CTreeIterator&) = default;
    CTreeIterator& operator=(const CTreeIterator&) = default;
    virtual ~CTreeIterator() = default;

    virtual FolderInfo* GetData() const { return &m_pNode->m_Info; }
    virtual FolderInfo* operator*() const { return GetData(); }
    virtual CTreeIterator operator++(int);
    virtual CTreeIterator& operator++();
    // Equality compares the designated nodes only, whatever the iterator kinds.
    virtual bool operator==(const CTreeIterator& other) const { return m_pNode == other.m_pNode; }
    virtual bool operator!=(const CTreeIterator& other) const { return !(*this == other); }

    CTreeNode* GetNode() const { return m_pNode; }

protected:
    // Moves to the next node; a plain iterator stays where it is.
    virtual void Advance() {}

    CTreeNode* m_pNode = nullptr;
};

// Walks the whole tree parents first, children in insertion order, keeping
// the depth of the designated node below the root.
class CPreorderIterator : public CTreeIterator {
public:
    CPreorderIterator() = default;
    CPreorderIterator(const CTreeIterator& other) : CTreeIterator(other.GetNode()) {}
    CPreorderIterator(const CPreorderIterator&) = default;
    CPreorderIterator& operator=(const CPreorderIterator&) = default;
    CPreorderIterator(CTreeNode* node, std::int32_t depth) : CTreeIterator(node), m_nDepth(depth) {}
    ~CPreorderIterator() override = default;

    std::int32_t m_nDepth = 0;

protected:
    void Advance() override;
};

// Steps through an array of node pointers: a node's children or the flat list.
class CVectorIterator : public CTreeIterator {
public:
    using Position = CTreeNode* const*;

    CVectorIterator(Position pos, Position end)
        : CTreeIterator(pos == end ? nullptr : *pos), m_itPos(pos), m_itEnd(end) {}
    CVectorIterator(const CVectorIterator&) = default;
    CVectorIterator& operator=(const CVectorIterator&) = default;
    ~CVectorIterator() override = default;

    Position m_itPos;

protected:
    void Advance() override;

private:
    Position m_itEnd; // recognises the position past the last entry
};
