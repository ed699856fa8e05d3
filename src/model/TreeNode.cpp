#include "model/TreeNode.h"

CTreeNode::~CTreeNode() {
    // Children go in list order, each with its whole subtree, before the next
    // (pre-order), without recursion: a chain of folders may be any number
    // of levels deep. Each node's children are spliced in front of the nodes
    // still to go before it is deleted, so its own destructor finds none.
    CTreeNode* pending = m_lstChildren.front();
    m_lstChildren.clear();
    while (pending != nullptr) {
        CTreeNode* node = pending;
        pending = node->m_pNextSibling;
        if (CTreeNode* last = node->m_lstChildren.back()) {
            last->m_pNextSibling = pending;
            pending = node->m_lstChildren.front();
            node->m_lstChildren.clear();
        }
        delete node;
    }
    m_pParent = m_pNextSibling = m_pPrevSibling = nullptr;
}

void CTreeNode::AddChild(CTreeNode* child) {
    if (m_lstChildren.empty())
        for (CTreeNode* node = this; node != nullptr; node = node->m_pParent)
            ++node->m_nBranchCount;
    AppendChild(child);
}

void CTreeNode::AppendChild(CTreeNode* child) {
    child->m_pParent = this;
    m_lstChildren.push_back(child);
}
