#pragma once

#include "model/Tree.h"

#include <memory>
#include <vector>

// Told before the current tree is deleted or replaced, so that anything
// pointing into it (a view's models, even of a hidden control) lets go first.
class CTreeObserver {
public:
    virtual ~CTreeObserver() = default;
    virtual void OnTreeReplacing() = 0;
};

// Where a view gets the tree it shows. The tree is borrowed: callers never
// keep it beyond the call that uses it, and observers hear before it goes.
class CTreeSource {
public:
    virtual ~CTreeSource() = default;
    // The current tree, or null when there is none.
    virtual CSortableTree* GetTree() const = 0;
    // Observers are borrowed and must remove themselves before they go.
    virtual void AddTreeObserver(CTreeObserver* observer) = 0;
    virtual void RemoveTreeObserver(CTreeObserver* observer) = 0;
};

// A tree source that owns its tree: the application's current tree, or a
// test's. Used on one thread only (the user-interface thread).
class CTreeHolder : public CTreeSource {
public:
    CTreeHolder() = default;
    CTreeHolder(const CTreeHolder&) = delete;
    CTreeHolder& operator=(const CTreeHolder&) = delete;
    ~CTreeHolder() override;

    CSortableTree* GetTree() const override { return m_pTree.get(); }
    void AddTreeObserver(CTreeObserver* observer) override;
    void RemoveTreeObserver(CTreeObserver* observer) override;
    // Tells the observers, then deletes the current tree, if any, and makes
    // `tree` the current one.
    void ReplaceTree(std::unique_ptr<CSortableTree> tree);
    // Tells the observers, then puts `fresh`, the scan of the folder at
    // `at` of the current tree, in place of that folder's subtree.
    void ReplaceSubtree(const CTreeIterator& at, CSortableTree& fresh);
    // Tells the observers, then takes the folder at `at` out of the current
    // tree (CSortableTree::RemoveSubtree); false when it is the root.
    bool RemoveSubtree(const CTreeIterator& at);
    // The same for several folders (CSortableTree::RemoveSubtrees), telling
    // the observers once.
    std::size_t RemoveSubtrees(const std::vector<CTreeIterator>& at);
    // Tells the observers, then takes the file out (CSortableTree::RemoveFile).
    bool RemoveFile(const CTreeIterator& at, std::string_view name, std::uint64_t size,
                    std::uint64_t used);

private:
    void TellObservers();

    std::unique_ptr<CSortableTree> m_pTree;
    std::vector<CTreeObserver*> m_vTreeObservers;
};
