/*
 * Lists a folder's contents as treemap items, subfolders first, and answers questions about its
 * files. Each file item carries the file's index in the folder's records, which GroupOfFile and
 * FileName use to find it again.
 */
#include "views/ModelTreemapInput.h"

#include "model/TreeNode.h"

void CModelTreemapInput::AppendItems(const CTreeNode& folder, std::vector<TreemapItem>& out) const {
    for (const CTreeNode* child : folder.m_lstChildren)
        out.push_back({child->m_Info.m_nUsedSize, child, 0});
    const FolderInfo& info = folder.m_Info;
    if (info.m_pFiles == nullptr) {
        if (info.m_nFilesUsedSize > 0)
            out.push_back({info.m_nFilesUsedSize, nullptr, kRemainderTile});
        return;
    }
    const std::span<const FileRecord> files = info.GetFiles();
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileRecord& file = files[i];
        // An uncounted file still gets an item, with size 0.
        out.push_back({file.m_bCounted ? file.m_nUsedSize : 0, nullptr, std::uint32_t(i)});
    }
}

FileGroup CModelTreemapInput::GroupOfFile(const CTreeNode& folder, std::uint32_t index) const {
    // The index must be below the number of the folder's file records.
    const FileRecord& file = folder.m_Info.GetFiles()[index];
    return file.m_nKind == EntryKind::Regular ? GroupOfName(file.GetName()) : GROUP_OTHER;
}

std::string_view CModelTreemapInput::FileName(const CTreeNode& folder, std::uint32_t index) const {
    return folder.m_Info.GetFiles()[index].GetName();
}
