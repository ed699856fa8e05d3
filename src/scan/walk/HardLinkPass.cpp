#include "scan/walk/WalkState.h"

#include <memory>
#include <utility>
#include <vector>

// After a complete walk the root's node holds the whole tree (or its totals
// alone, without the folders), its figures
// and branch counts summed as subtrees completed. The tree adopts it once the
// files with several links have been counted at their first entries.
void CParallelWalk::AdoptTree(Record* root, CSortableTree* tree, const CTreeIterator& parent) {
    std::unique_ptr<CSortableTreeNode> top(std::exchange(root->m_pNode, nullptr));
    std::vector<const std::vector<CTreeBuilder::LinkedFile>*> lists;
    for (const auto& worker : m_vWorkers)
        lists.push_back(&worker->m_vLinked);
    if (m_Settings.m_bKeepFolders)
        CTreeBuilder::CountLinkedFiles(*top, lists);
    else
        CTreeBuilder::CountLinkedFilesAtTop(*top, lists);
    for (auto& worker : m_vWorkers)
        tree->AdoptFileArena(std::move(worker->m_FileArena));
    tree->AdoptSubtree(parent, std::move(top));
}
