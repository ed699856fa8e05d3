#include "model/Tree.h"

#include <algorithm>
#include <unordered_set>
#include <vector>

// Taking folders and files out of a scanned tree, for folders and files
// removed from the disk: the figures above them follow at once, so that the
// tree stays what a new scan would find.

bool CSortableTree::RemoveSubtree(const CTreeIterator& at) {
    CTreeNode* node = at.GetNode();
    if (node == nullptr || node->m_pParent == nullptr)
        return false;
    CTreeNode* parent = node->m_pParent;

    const std::uint64_t size = node->m_Info.m_nSize;
    const std::uint64_t used = node->m_Info.m_nUsedSize;
    // The parent stops being a branch when this was its last child.
    const std::int32_t branches =
        node->m_nBranchCount + (parent->m_lstChildren.front() == parent->m_lstChildren.back());
    for (CTreeNode* above = parent; above != nullptr; above = above->m_pParent) {
        FolderInfo& info = above->m_Info;
        info.m_nSize -= std::min(info.m_nSize, size);
        info.m_nUsedSize -= std::min(info.m_nUsedSize, used);
        above->m_nBranchCount -= branches;
    }
    if (parent->m_Info.m_nFolderCount > 0)
        --parent->m_Info.m_nFolderCount;

    std::unordered_set<const CTreeNode*> gone;
    for (std::vector<const CTreeNode*> stack{node}; !stack.empty();) {
        const CTreeNode* next = stack.back();
        stack.pop_back();
        gone.insert(next);
        for (const CTreeNode* child : next->m_lstChildren)
            stack.push_back(child);
    }
    std::erase_if(m_vAllNodes, [&](const CTreeNode* n) { return gone.count(n) != 0; });
    std::erase(ChildVector(CTreeIterator(parent)), node);
    parent->m_lstChildren.erase(node);
    node->m_pParent = nullptr;
    delete node;
    return true;
}

void CSortableTree::RemoveFiles(const CTreeIterator& at, std::uint32_t files, std::uint64_t size,
                                std::uint64_t used) {
    CTreeNode* node = at.GetNode();
    if (node == nullptr)
        return;
    FolderInfo& own = node->m_Info;
    own.m_nFileCount -= std::min(own.m_nFileCount, files);
    own.m_nFilesSize -= std::min(own.m_nFilesSize, size);
    own.m_nFilesUsedSize -= std::min(own.m_nFilesUsedSize, used);
    for (CTreeNode* above = node; above != nullptr; above = above->m_pParent) {
        FolderInfo& info = above->m_Info;
        info.m_nSize -= std::min(info.m_nSize, size);
        info.m_nUsedSize -= std::min(info.m_nUsedSize, used);
    }
}

bool CSortableTree::RemoveFile(const CTreeIterator& at, std::string_view name) {
    CTreeNode* node = at.GetNode();
    if (node == nullptr || node->m_Info.m_pFiles == nullptr)
        return false;
    FolderInfo& own = node->m_Info;
    // The records are the tree's own, in its arena; only the folder's view
    // of them is const.
    auto* files = const_cast<FileRecord*>(own.m_pFiles);
    FileRecord* const end = files + own.m_nFileCount;
    FileRecord* const found =
        std::find_if(files, end, [name](const FileRecord& file) { return file.GetName() == name; });
    if (found == end)
        return false;
    const FileRecord gone = *found;
    std::move(found + 1, end, found);
    RemoveFiles(at, 1, gone.m_bCounted ? gone.m_nSize : 0, gone.m_bCounted ? gone.m_nUsedSize : 0);
    return true;
}
