/*
 * Moves the tree's iterators: both increments go through the virtual Advance, whose overrides here
 * hold the shared model lock for one step, not a whole walk.
 */
#include "model/TreeIterator.h"

#include "model/ModelLock.h"

std::mutex& ModelLock() {
    static std::mutex lock;
    return lock;
}

CTreeIterator CTreeIterator::operator++(int) {
    // The result is a plain iterator, which designates the old node but cannot walk on.
    CTreeIterator before(m_pNode);
    ++*this;
    return before;
}

CTreeIterator& CTreeIterator::operator++() {
    Advance();
    return *this;
}

void CPreorderIterator::Advance() {
    std::lock_guard guard(ModelLock());
    if (m_pNode == nullptr)
        return;
    if (CTreeNode* first = m_pNode->m_lstChildren.front()) {
        m_pNode = first;
        ++m_nDepth;
        return;
    }
    // Each level climbed lowers the depth: from a last leaf at depth 2 to its parent's sibling
    // gives 1.
    for (CTreeNode* node = m_pNode; node != nullptr; node = node->m_pParent, --m_nDepth) {
        if (node->m_pNextSibling != nullptr) {
            m_pNode = node->m_pNextSibling;
            return;
        }
    }
    m_pNode = nullptr;
}

void CVectorIterator::Advance() {
    std::lock_guard guard(ModelLock());
    // Must not start at the end, since the position moves unchecked.
    ++m_itPos;
    m_pNode = m_itPos == m_itEnd ? nullptr : *m_itPos;
}
