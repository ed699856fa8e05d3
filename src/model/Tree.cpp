#include "model/Tree.h"

#include "model/SortByStatistic.h"

CTree::~CTree() {
    delete m_pRoot;
}

void CTree::Clear() {
    delete m_pRoot;
    m_pRoot = nullptr;
}

CTreeIterator CTree::InsertParent(const FolderInfo& data, const CTreeIterator& position) {
    auto* node = new CTreeNode(data);
    CTreeNode* below = position.GetNode();
    node->m_pParent = below->m_pParent;
    node->AddChild(below);
    if (node->m_pParent == nullptr)
        m_pRoot = node;
    return CTreeIterator(node);
}

CTreeIterator CTree::InsertChild(const CTreeIterator& parent, const FolderInfo& data) {
    if (parent.GetNode() == nullptr)
        return InsertRoot(data);
    auto* node = new CTreeNode(data);
    parent.GetNode()->AddChild(node);
    return CTreeIterator(node);
}

CTreeIterator CTree::InsertRoot(const FolderInfo& data) {
    auto* node = new CTreeNode(data);
    if (m_pRoot != nullptr)
        node->AddChild(m_pRoot);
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

CTreeIterator CSortableTree::InsertParent(const FolderInfo& data, const CTreeIterator& position) {
    auto* node = new CSortableTreeNode(data);
    CTreeNode* below = position.GetNode();
    node->m_pParent = below->m_pParent;
    node->AddChild(below);
    node->m_vChildren.push_back(below);
    if (node->m_pParent == nullptr)
        m_pRoot = node;
    m_vAllNodes.push_back(node);
    return CTreeIterator(node);
}

CTreeIterator CSortableTree::InsertChild(const CTreeIterator& parent, const FolderInfo& data) {
    if (parent.GetNode() == nullptr)
        return InsertRoot(data);
    auto* node = new CSortableTreeNode(data);
    parent.GetNode()->AddChild(node);
    ChildVector(parent).push_back(node);
    m_vAllNodes.push_back(node);
    return CTreeIterator(node);
}

CTreeIterator CSortableTree::InsertRoot(const FolderInfo& data) {
    auto* node = new CSortableTreeNode(data);
    if (m_pRoot != nullptr) {
        node->AddChild(m_pRoot);
        node->m_vChildren.push_back(m_pRoot);
    }
    m_pRoot = node;
    m_vAllNodes.push_back(node);
    return CTreeIterator(node);
}

CTreeIterator CSortableTree::AdoptChild(const CTreeIterator& parent,
                                        std::unique_ptr<CSortableTreeNode> node) {
    CSortableTreeNode* adopted = node.release();
    if (parent.GetNode() == nullptr) {
        if (m_pRoot != nullptr) {
            adopted->AddChild(m_pRoot);
            adopted->m_vChildren.push_back(m_pRoot);
        }
        m_pRoot = adopted;
    } else {
        parent.GetNode()->AddChild(adopted);
        ChildVector(parent).push_back(adopted);
    }
    m_vAllNodes.push_back(adopted);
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
