#include "model/TreeSource.h"

#include <algorithm>
#include <utility>

// Observers are gone by then (they outlive no holder), so none is told.
CTreeHolder::~CTreeHolder() = default;

void CTreeHolder::AddTreeObserver(CTreeObserver* observer) {
    if (std::find(m_vTreeObservers.begin(), m_vTreeObservers.end(), observer) ==
        m_vTreeObservers.end())
        m_vTreeObservers.push_back(observer);
}

void CTreeHolder::RemoveTreeObserver(CTreeObserver* observer) {
    std::erase(m_vTreeObservers, observer);
}

void CTreeHolder::ReplaceTree(std::unique_ptr<CSortableTree> tree) {
    TellObservers();
    m_pTree = std::move(tree);
}

void CTreeHolder::ReplaceSubtree(const CTreeIterator& at, CSortableTree& fresh) {
    if (!m_pTree)
        return;
    // Part of the tree goes, and the rest is reordered: to anyone pointing
    // into it, that is a new tree.
    TellObservers();
    m_pTree->ReplaceSubtree(at, fresh);
}

bool CTreeHolder::RemoveSubtree(const CTreeIterator& at) {
    if (!m_pTree || at.GetNode() == nullptr || at.GetNode()->m_pParent == nullptr)
        return false;
    TellObservers();
    return m_pTree->RemoveSubtree(at);
}

std::size_t CTreeHolder::RemoveSubtrees(const std::vector<CTreeIterator>& at) {
    if (!m_pTree || at.empty())
        return 0;
    TellObservers();
    return m_pTree->RemoveSubtrees(at);
}

bool CTreeHolder::RemoveFile(const CTreeIterator& at, std::string_view name, std::uint64_t size,
                             std::uint64_t used) {
    if (!m_pTree || at.GetNode() == nullptr)
        return false;
    TellObservers();
    return m_pTree->RemoveFile(at, name, size, used);
}

void CTreeHolder::TellObservers() {
    // A copy: an observer may remove itself while it is told.
    const std::vector<CTreeObserver*> observers = m_vTreeObservers;
    for (CTreeObserver* observer : observers)
        observer->OnTreeReplacing();
}
