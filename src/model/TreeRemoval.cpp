/*
 * Takes nodes and file records out of the tree and subtracts their figures from each ancestor
 * instead of summing the tree again. RemoveSubtree is the one-element case of RemoveSubtrees;
 * FindNodes turns FolderInfo pointers into iterators for the tree's nodes, with a null one for a
 * folder not found, which RemoveSubtrees skips. RemoveFile changes one folder's records and then
 * the same chain of ancestors. Iterators to a removed node dangle afterwards.
 */
#include "model/FileRecord.h"
#include "model/Tree.h"

#include <algorithm>
#include <utility>
#include <vector>

// Taking folders and files out of a scanned tree, for folders and files
// removed from the disk: the figures above them follow at once, so that the
// tree stays what a new scan would find.

bool CSortableTree::RemoveSubtree(const CTreeIterator& at) {
    return RemoveSubtrees({at}) == 1;
}

// Returns the number of separate subtrees taken out, not of nodes: picking /a, /a/b and /c gives
// 2, as /a/b goes with /a. Null iterators, the root and duplicates are dropped first.
std::size_t CSortableTree::RemoveSubtrees(const std::vector<CTreeIterator>& at) {
    std::vector<CTreeNode*> picked;
    for (const CTreeIterator& it : at)
        if (it.GetNode() != nullptr && it.GetNode()->m_pParent != nullptr)
            picked.push_back(it.GetNode());
    std::sort(picked.begin(), picked.end());
    picked.erase(std::unique(picked.begin(), picked.end()), picked.end());
    const auto isPicked = [&](const CTreeNode* node) {
        return std::binary_search(picked.begin(), picked.end(), node);
    };

    std::vector<CTreeNode*> tops;
    std::vector<const CTreeNode*> gone;
    for (CTreeNode* node : picked) {
        bool inside = false; // goes with a picked folder above it
        // A top detached earlier in this loop is still linked from its descendants and not yet
        // deleted, so this climb finds it whatever order the addresses sort in.
        for (const CTreeNode* above = node->m_pParent; above != nullptr && !inside;
             above = above->m_pParent)
            inside = isPicked(above);
        if (inside)
            continue;
        CTreeNode* parent = node->m_pParent;
        const std::uint64_t size = node->m_Info.m_nSize;
        const std::uint64_t used = node->m_Info.m_nUsedSize;
        // The parent stops being a branch when this was its last child.
        const std::int32_t branches =
            node->m_nBranchCount + (parent->m_lstChildren.front() == parent->m_lstChildren.back());
        // Removing a childless folder that is an only child takes 0 + 1 branches off every
        // ancestor; with a sibling left it takes 0.
        for (CTreeNode* above = parent; above != nullptr; above = above->m_pParent) {
            FolderInfo& info = above->m_Info;
            // Clamped, since the figures are unsigned and would wrap below zero.
            info.m_nSize -= std::min(info.m_nSize, size);
            info.m_nUsedSize -= std::min(info.m_nUsedSize, used);
            above->m_nBranchCount -= branches;
        }
        if (parent->m_Info.m_nFolderCount > 0)
            --parent->m_Info.m_nFolderCount;
        CSortableTreeNode& above = Sortable(CTreeIterator(parent));
        const std::span<CTreeNode*> children = above.GetChildren();
        // The sortable array is closed up in place, keeping its order; the slot left over at the
        // end is cut off by the smaller count. The node must leave this array and m_lstChildren
        // alike.
        above.m_nChildren = static_cast<std::uint32_t>(
            std::remove(children.begin(), children.end(), node) - children.begin());
        parent->m_lstChildren.erase(node);
        node->m_pParent = nullptr;
        tops.push_back(node);
        // An explicit stack, so a deep subtree cannot exhaust the call stack. Each descendant
        // leaves the totals here and is noted for the flat list.
        for (std::vector<const CTreeNode*> stack{node}; !stack.empty();) {
            const CTreeNode* next = stack.back();
            stack.pop_back();
            gone.push_back(next);
            CountNode(next->m_Info, -1);
            for (const CTreeNode* child : next->m_lstChildren)
                stack.push_back(child);
        }
    }
    // One pass over the flat list, whatever the number of folders taken out.
    std::sort(gone.begin(), gone.end());
    std::erase_if(m_vAllNodes, [&](const CTreeNode* node) {
        return std::binary_search(gone.begin(), gone.end(), node);
    });
    for (CTreeNode* node : tops)
        delete node;
    return tops.size();
}

// The result runs parallel to `folders`: same length and order, duplicates included.
std::vector<CTreeIterator>
CSortableTree::FindNodes(const std::vector<const FolderInfo*>& folders) const {
    std::vector<const FolderInfo*> sorted(folders);
    std::sort(sorted.begin(), sorted.end());
    std::vector<std::pair<const FolderInfo*, CTreeNode*>> found;
    for (CTreeNode* node : m_vAllNodes)
        if (std::binary_search(sorted.begin(), sorted.end(), &node->m_Info))
            found.emplace_back(&node->m_Info, node);
    std::sort(found.begin(), found.end());
    std::vector<CTreeIterator> nodes;
    for (const FolderInfo* folder : folders) {
        const auto at = std::lower_bound(found.begin(), found.end(),
                                         std::pair<const FolderInfo*, CTreeNode*>(folder, nullptr));
        nodes.emplace_back(at != found.end() && at->first == folder ? at->second : nullptr);
    }
    return nodes;
}

// `size` and `used` count only when the folder keeps no records; otherwise the record found by
// name supplies them, and an unknown name changes nothing.
bool CSortableTree::RemoveFile(const CTreeIterator& at, std::string_view name, std::uint64_t size,
                               std::uint64_t used) {
    CTreeNode* node = at.GetNode();
    if (node == nullptr)
        return false;
    FolderInfo& own = node->m_Info;
    bool counted = true;
    if (own.m_pFiles != nullptr) {
        // The records lie in this tree's arena: the tree may reorder them.
        auto* files = const_cast<FileRecord*>(own.m_pFiles);
        FileRecord* const end = files + own.m_nFileCount;
        FileRecord* const found = std::find_if(
            files, end, [&](const FileRecord& file) { return file.GetName() == name; });
        if (found == end)
            return false;
        size = found->m_nSize;
        used = found->m_nUsedSize;
        counted = found->m_bCounted;
        // Of three records, removing the second moves the third into its place; the count must
        // then drop to 2 to hide the stale last slot.
        std::move(found + 1, end, found);
    }
    if (own.m_nFileCount > 0) {
        --own.m_nFileCount;
        m_Totals.m_nFiles -= std::min<std::uint64_t>(m_Totals.m_nFiles, 1);
    }
    if (!counted)
        return true; // a later name of a hard-linked file: its sizes are counted elsewhere
    own.m_nFilesSize -= std::min(own.m_nFilesSize, size);
    own.m_nFilesUsedSize -= std::min(own.m_nFilesUsedSize, used);
    for (CTreeNode* above = node; above != nullptr; above = above->m_pParent) {
        FolderInfo& info = above->m_Info;
        info.m_nSize -= std::min(info.m_nSize, size);
        info.m_nUsedSize -= std::min(info.m_nUsedSize, used);
    }
    return true;
}
