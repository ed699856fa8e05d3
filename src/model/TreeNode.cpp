#include "model/TreeNode.h"

void CChildList::push_back(CTreeNode* child) {
    if (m_pFirst == nullptr)
        m_pFirst = child;
    m_pLast = child;
}

CTreeNode::~CTreeNode() {
    // Children go in list order, each with its whole subtree, before the next.
    CTreeNode* child = m_lstChildren.front();
    while (child != nullptr) {
        CTreeNode* next = child->m_pNextSibling;
        delete child;
        child = next;
    }
    m_lstChildren.clear();
    m_pParent = m_pNextSibling = m_pPrevSibling = nullptr;
}

void CTreeNode::AddChild(CTreeNode* child) {
    child->m_pParent = this;
    if (CTreeNode* last = m_lstChildren.back()) {
        last->m_pNextSibling = child;
        child->m_pPrevSibling = last;
    } else {
        for (CTreeNode* node = this; node != nullptr; node = node->m_pParent)
            ++node->m_nBranchCount;
    }
    m_lstChildren.push_back(child);
}

CSortableTreeNode::~CSortableTreeNode() {
    m_vChildren.clear();
    m_vChildren.shrink_to_fit();
}
