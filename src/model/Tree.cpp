#include "model/Tree.h"

#include "model/SortByStatistic.h"

CTree::~CTree() {
    delete m_pRoot;
}

void CTree::Clear() {
    delete m_pRoot;
    m_pRoot = nullptr;
    m_bDeferBranchCounts = false;
}

CTreeNode* CTree::NewNode(const FolderInfo& data) {
    return new CTreeNode(data);
}

void CTree::Link(CTreeNode* parent, CTreeNode* child) {
    if (m_bDeferBranchCounts)
        parent->AppendChild(child);
    else
        parent->AddChild(child);
}

void CTree::CountBranches() {
    m_bDeferBranchCounts = false;
    // Pre-order with a stack of its own, then backwards: every node comes
    // after all of its subtree, which has been summed into it by then.
    std::vector<CTreeNode*> order;
    std::vector<CTreeNode*> pending;
    if (m_pRoot != nullptr)
        pending.push_back(m_pRoot);
    while (!pending.empty()) {
        CTreeNode* node = pending.back();
        pending.pop_back();
        order.push_back(node);
        node->m_nBranchCount = 0;
        for (CTreeNode* child = node->m_lstChildren.back(); child != nullptr;
             child = child->m_pPrevSibling)
            pending.push_back(child);
    }
    for (auto it = order.rbegin(); it != order.rend(); ++it) {
        CTreeNode* node = *it;
        if (!node->m_lstChildren.empty())
            ++node->m_nBranchCount;
        if (node->m_pParent != nullptr)
            node->m_pParent->m_nBranchCount += node->m_nBranchCount;
    }
}

CTreeIterator CTree::InsertParent(const FolderInfo& data, const CTreeIterator& position) {
    CTreeNode* node = NewNode(data);
    CTreeNode* below = position.GetNode();
    node->m_pParent = below->m_pParent;
    Link(node, below);
    if (node->m_pParent == nullptr)
        m_pRoot = node;
    return CTreeIterator(node);
}

CTreeIterator CTree::InsertChild(const CTreeIterator& parent, const FolderInfo& data) {
    if (parent.GetNode() == nullptr)
        return InsertRoot(data);
    CTreeNode* node = NewNode(data);
    Link(parent.GetNode(), node);
    return CTreeIterator(node);
}

CTreeIterator CTree::InsertRoot(const FolderInfo& data) {
    CTreeNode* node = NewNode(data);
    if (m_pRoot != nullptr)
        Link(node, m_pRoot);
    m_pRoot = node;
    return CTreeIterator(node);
}

CSortableTree::~CSortableTree() {
    m_vAllNodes.clear();
    m_vAllNodes.shrink_to_fit();
}

void CSortableTree::Clear() {
    m_vAllNodes.clear();
    CTree::Clear();
}

std::vector<CTreeNode*>& CSortableTree::ChildVector(const CTreeIterator& it) {
    return static_cast<CSortableTreeNode*>(it.GetNode())->m_vChildren;
}

CTreeNode* CSortableTree::NewNode(const FolderInfo& data) {
    auto* node = new CSortableTreeNode(data);
    m_vAllNodes.push_back(node);
    return node;
}

void CSortableTree::Link(CTreeNode* parent, CTreeNode* child) {
    CTree::Link(parent, child);
    static_cast<CSortableTreeNode*>(parent)->m_vChildren.push_back(child);
}

CTreeIterator CSortableTree::AdoptChild(const CTreeIterator& parent,
                                        std::unique_ptr<CSortableTreeNode> node) {
    CSortableTreeNode* adopted = node.release();
    m_vAllNodes.push_back(adopted);
    if (parent.GetNode() == nullptr) {
        if (m_pRoot != nullptr)
            Link(adopted, m_pRoot);
        m_pRoot = adopted;
    } else {
        Link(parent.GetNode(), adopted);
    }
    return CTreeIterator(adopted);
}

CVectorIterator CSortableTree::ChildrenBegin(const CTreeIterator& parent) const {
    const auto& children = ChildVector(parent);
    return {children.begin(), children.end()};
}

CVectorIterator CSortableTree::ChildrenEnd(const CTreeIterator& parent) const {
    const auto& children = ChildVector(parent);
    return {children.end(), children.end()};
}

void CSortableTree::SortChildren(SortKey key) {
    if (!IsValidSortKey(key))
        return;
    for (CPreorderIterator it = Begin(); it != End(); ++it)
        SortByStatistic(ChildVector(it), key, false);
}

void CSortableTree::SortList(SortKey key, bool lowerFirst) {
    if (!IsValidSortKey(key))
        return;
    SortByStatistic(m_vAllNodes, key, lowerFirst);
}
