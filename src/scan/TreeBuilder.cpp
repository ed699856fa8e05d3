/*
 * Turns folder listings into tree nodes whose sizes, counts and dates include what lies below
 * them. The static functions make one node or join a finished child to its parent. The builder
 * object uses them on a stack of open folders: BeginFolder pushes, AddFile and AddUnwalked fill
 * the top, EndFolder pops and joins it to the folder beneath, and Finish hands the whole tree
 * over. Files with several links are counted as files at once, but their sizes wait in a list for
 * a last pass that adds each one where it first appears.
 */
#include "scan/TreeBuilder.h"

#include "model/Saturating.h"
#include "platform/icons/IconKind.h"
#include "scan/HardLinks.h"
#include "scan/KeptFiles.h"

#include <algorithm>
#include <climits>
#include <unordered_map>
#include <utility>

namespace {

// Raises the folder's total and its own-files figures together. Sizes from subfolders go to the
// totals alone, so m_nFilesSize stays the part of m_nSize that lies directly in the folder.
void AddSizes(FolderInfo& info, const FileFigures& file) {
    info.m_nSize = SaturatingAdd(info.m_nSize, file.m_nSize);
    info.m_nFilesSize = SaturatingAdd(info.m_nFilesSize, file.m_nSize);
    info.m_nUsedSize = SaturatingAdd(info.m_nUsedSize, file.m_nAllocated);
    info.m_nFilesUsedSize = SaturatingAdd(info.m_nFilesUsedSize, file.m_nAllocated);
}

} // namespace

// Entries put in `linked` point at the new node and, when files are kept, at their kept record, so
// both must outlive the counting pass. They are appended in listing order, which keeps one
// folder's entries side by side, as CountLinkedFiles needs.
std::unique_ptr<CSortableTreeNode>
CTreeBuilder::MakeFolder(const FolderInfo& record, const FolderEntry& own,
                         std::span<const FileFigures> files, std::string_view fileNames,
                         std::int64_t mtime, CArena* keep, std::vector<LinkedFile>& linked) {
    auto node = std::make_unique<CSortableTreeNode>(record);
    FolderInfo& info = node->m_Info;
    info.m_nLastChange = NewestChange(mtime, files);
    info.m_bIncomplete = own.m_bIncomplete;
    FileRecord* kept = keep != nullptr ? KeepFiles(*keep, own, files, fileNames) : nullptr;
    info.m_pFiles = kept;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileFigures& file = files[i];
        // Stops at the largest value instead of wrapping round to 0.
        if (info.m_nFileCount != UINT32_MAX)
            ++info.m_nFileCount;
        if (!file.m_bLinked)
            AddSizes(info, file);
        else
            linked.push_back({node.get(), file, kept != nullptr ? &kept[i] : nullptr});
    }
    return node;
}

std::unique_ptr<CSortableTreeNode> CTreeBuilder::MakeUnwalked(std::string_view name,
                                                              const FolderInfo& parent,
                                                              UnwalkedReason reason, int error,
                                                              std::uint64_t device, CArena* keep) {
    FolderInfo info;
    info.m_strName.assign(name);
    info.m_pParent = &parent;
    info.m_nIconIndex = ICON_FOLDER;
    info.m_nUnwalked = reason;
    // The field has 16 bits, so an error outside 1 to 65535 is left out rather than cut: 70000
    // would turn into 4464.
    if (reason == UnwalkedReason::Unreadable && error > 0 && error <= UINT16_MAX)
        info.m_nUnwalkedError = static_cast<std::uint16_t>(error);
    if (reason == UnwalkedReason::OtherVolume && keep != nullptr)
        info.m_pFiles = KeepVolumeMark(*keep, device);
    return std::make_unique<CSortableTreeNode>(info);
}

// The child's figures are copied up once, here, so it must be complete before it is joined. The
// parent's m_nFolderCount is left to the caller.
void CTreeBuilder::AddSubfolder(CSortableTreeNode& parent, CSortableTreeNode* child) {
    // A node's branches: itself once it has a child, and every child's.
    if (parent.m_lstChildren.empty())
        ++parent.m_nBranchCount;
    parent.m_nBranchCount += child->m_nBranchCount;
    parent.AppendChild(child);
    FolderInfo& info = parent.m_Info;
    info.m_nSize = SaturatingAdd(info.m_nSize, child->m_Info.m_nSize);
    info.m_nUsedSize = SaturatingAdd(info.m_nUsedSize, child->m_Info.m_nUsedSize);
    info.m_nLastChange = std::max(info.m_nLastChange, child->m_Info.m_nLastChange);
}

// Adds the same totals as AddSubfolder but links nothing: the child is freed on return. As
// m_lstChildren then stays empty, a branch count of 0 is what marks the first child.
void CTreeBuilder::AddSubfolderTotals(CSortableTreeNode& parent,
                                      std::unique_ptr<CSortableTreeNode> child) {
    if (parent.m_nBranchCount == 0)
        ++parent.m_nBranchCount; // its first child
    parent.m_nBranchCount += child->m_nBranchCount;
    FolderInfo& info = parent.m_Info;
    info.m_nSize = SaturatingAdd(info.m_nSize, child->m_Info.m_nSize);
    info.m_nUsedSize = SaturatingAdd(info.m_nUsedSize, child->m_Info.m_nUsedSize);
    info.m_nLastChange = std::max(info.m_nLastChange, child->m_Info.m_nLastChange);
}

// Puts every linked file's size on the top node alone. m_pFolder is compared but never followed,
// so the folders below may be gone already.
void CTreeBuilder::CountLinkedFilesAtTop(CTreeNode& top,
                                         std::span<const std::vector<LinkedFile>* const> lists) {
    // The top's own files come first in pre-order, so they are its first
    // entries whatever follows.
    CHardLinks hardLinks;
    // Two rounds, the top's own entries first. A 100-byte file linked both in the top and below it
    // is then counted in the top's m_nFilesSize too; met below first, it would be missing there.
    for (const bool own : {true, false})
        for (const std::vector<LinkedFile>* list : lists)
            for (const LinkedFile& linked : *list) {
                if ((linked.m_pFolder == &top) != own)
                    continue;
                const FileFigures& file = linked.m_File;
                if (!hardLinks.FirstEntry(file.m_nDevice, file.m_nInode))
                    continue;
                if (own) {
                    AddSizes(top.m_Info, file);
                    continue;
                }
                top.m_Info.m_nSize = SaturatingAdd(top.m_Info.m_nSize, file.m_nSize);
                top.m_Info.m_nUsedSize = SaturatingAdd(top.m_Info.m_nUsedSize, file.m_nAllocated);
            }
}

// Visits the tree in pre-order with a stack of its own, so the order of the lists does not matter
// and a deep tree does not use up the call stack.
void CTreeBuilder::CountLinkedFiles(CTreeNode& top,
                                    std::span<const std::vector<LinkedFile>* const> lists) {
    std::unordered_map<const CTreeNode*, std::pair<const LinkedFile*, std::size_t>> byFolder;
    for (const std::vector<LinkedFile>* list : lists) {
        const std::vector<LinkedFile>& linked = *list;
        for (std::size_t i = 0; i < linked.size();) {
            std::size_t end = i + 1;
            while (end < linked.size() && linked[end].m_pFolder == linked[i].m_pFolder)
                ++end;
            // Stores each run of entries as its start and length: folders A, A, B give A two
            // entries from index 0 and B one from index 2. A second run for the same folder would
            // replace the first.
            byFolder[linked[i].m_pFolder] = {&linked[i], end - i};
            i = end;
        }
    }
    if (byFolder.empty())
        return;
    struct Visit {
        CTreeNode* m_pNode;
        CTreeNode* m_pNext;        // child to visit next
        std::uint64_t m_nSize = 0; // added in this subtree, for the folders above
        std::uint64_t m_nUsed = 0;
    };
    CHardLinks hardLinks;
    std::vector<Visit> stack;
    const auto enter = [&](CTreeNode* node) {
        Visit visit{node, node->m_lstChildren.front()};
        if (const auto found = byFolder.find(node); found != byFolder.end())
            for (std::size_t i = 0; i < found->second.second; ++i) {
                const LinkedFile& linked = found->second.first[i];
                const FileFigures& file = linked.m_File;
                if (!hardLinks.FirstEntry(file.m_nDevice, file.m_nInode))
                    continue;
                // Marks the one kept record whose size was counted; the other links to the same
                // file stay unmarked.
                if (linked.m_pKept != nullptr)
                    linked.m_pKept->m_bCounted = true;
                AddSizes(node->m_Info, file);
                visit.m_nSize = SaturatingAdd(visit.m_nSize, file.m_nSize);
                visit.m_nUsed = SaturatingAdd(visit.m_nUsed, file.m_nAllocated);
            }
        stack.push_back(visit);
    };
    enter(&top);
    while (!stack.empty()) {
        Visit& visit = stack.back();
        if (CTreeNode* child = visit.m_pNext) {
            // Moved on before `enter`, whose push_back may reallocate the stack and leave `visit`
            // dangling.
            visit.m_pNext = child->m_pNextSibling;
            enter(child); // `visit` is not used after this
            continue;
        }
        const Visit done = visit;
        stack.pop_back();
        // `enter` has already added the folder's own linked files to it, so only the folders above
        // still need them. With 10 bytes found in a/b, leaving b adds 10 to a, and leaving a adds
        // the same 10 to the top.
        if (stack.empty() || (done.m_nSize == 0 && done.m_nUsed == 0))
            continue;
        Visit& above = stack.back();
        FolderInfo& info = above.m_pNode->m_Info;
        info.m_nSize = SaturatingAdd(info.m_nSize, done.m_nSize);
        info.m_nUsedSize = SaturatingAdd(info.m_nUsedSize, done.m_nUsed);
        above.m_nSize = SaturatingAdd(above.m_nSize, done.m_nSize);
        above.m_nUsed = SaturatingAdd(above.m_nUsed, done.m_nUsed);
    }
}

CTreeBuilder::CTreeBuilder(CSortableTree& tree, bool keepFiles)
    : m_Tree(tree), m_bKeepFiles(keepFiles) {}

CTreeBuilder::~CTreeBuilder() = default;

// Copies the name, icon and identity but no figures, which start afresh. The parent pointer stays
// good while m_vOpen grows, because nodes lie on the heap and only their owners move.
void CTreeBuilder::BeginFolder(const FolderInfo& record, std::int64_t mtime,
                               const FolderEntry& own) {
    Open open;
    FolderInfo info;
    info.m_strName = record.m_strName;
    info.m_pParent = m_vOpen.empty() ? nullptr : &m_vOpen.back().m_pNode->m_Info;
    info.m_nIconIndex = record.m_nIconIndex;
    info.m_nDevice = record.m_nDevice;
    info.m_nInode = record.m_nInode;
    open.m_pNode = std::make_unique<CSortableTreeNode>(info);
    open.m_nMtime = mtime;
    open.m_Own = own;
    m_vOpen.push_back(std::move(open));
}

void CTreeBuilder::AddFile(std::string_view name, const FileFigures& file, bool countedElsewhere) {
    Open& open = m_vOpen.back();
    open.m_vFiles.push_back(file);
    open.m_strNames.append(name).push_back('\0');
    // One flag per linked file, not per file: with a and c linked and b not, a has flag 0 and c
    // flag 1, matching the `linked` list in EndFolder.
    if (file.m_bLinked)
        open.m_vCountedElsewhere.push_back(countedElsewhere);
}

void CTreeBuilder::AddUnwalked(std::string_view name, UnwalkedReason reason, int error,
                               std::uint64_t device) {
    CSortableTreeNode& parent = *m_vOpen.back().m_pNode;
    if (parent.m_Info.m_nFolderCount != UINT32_MAX)
        ++parent.m_Info.m_nFolderCount;
    AddSubfolder(parent, MakeUnwalked(name, parent.m_Info, reason, error, device,
                                      m_bKeepFiles ? &m_Tree.GetFileArena() : nullptr)
                             .release());
}

void CTreeBuilder::EndFolder() {
    Open open = std::move(m_vOpen.back());
    m_vOpen.pop_back();
    // The node so far holds its subfolders; its files join it now, in the
    // order they came. The linked ones wait for the pass in Finish.
    std::vector<LinkedFile> linked;
    // A passing node that only gathers the files' figures; it is freed when this function returns.
    std::unique_ptr<CSortableTreeNode> files =
        MakeFolder(FolderInfo{}, open.m_Own, open.m_vFiles, open.m_strNames, open.m_nMtime,
                   m_bKeepFiles ? &m_Tree.GetFileArena() : nullptr, linked);
    FolderInfo& info = open.m_pNode->m_Info;
    const FolderInfo& own = files->m_Info;
    // Plain assignment will do for the own-files figures, which subfolders never touch. The totals
    // already hold the subfolders and must be added to: 300 from below and 50 here make 350.
    info.m_nFileCount = own.m_nFileCount;
    info.m_nFilesSize = own.m_nFilesSize;
    info.m_nFilesUsedSize = own.m_nFilesUsedSize;
    info.m_nSize = SaturatingAdd(info.m_nSize, own.m_nSize);
    info.m_nUsedSize = SaturatingAdd(info.m_nUsedSize, own.m_nUsedSize);
    info.m_nLastChange = std::max(info.m_nLastChange, own.m_nLastChange);
    info.m_pFiles = own.m_pFiles;
    info.m_bIncomplete = own.m_bIncomplete;
    for (std::size_t i = 0; i < linked.size(); ++i) {
        // Such a file stays in the file count, but its size is not added by this builder's pass.
        if (open.m_vCountedElsewhere[i])
            continue;
        // The entry still points at the passing node; the pass finds entries by folder address, so
        // it needs the real one.
        linked[i].m_pFolder = open.m_pNode.get();
        m_vLinked.push_back(linked[i]);
    }
    CSortableTreeNode* node = open.m_pNode.release();
    if (m_vOpen.empty()) {
        m_pRoot.reset(node);
        return;
    }
    CSortableTreeNode& parent = *m_vOpen.back().m_pNode;
    if (parent.m_Info.m_nFolderCount != UINT32_MAX)
        ++parent.m_Info.m_nFolderCount;
    AddSubfolder(parent, node);
}

// Folders begun but not ended are dropped, and if the outermost is among them the tree gets
// nothing. The linked files are counted first, while the builder still owns the root.
void CTreeBuilder::Finish() {
    m_vOpen.clear();
    if (m_pRoot != nullptr) {
        const std::vector<LinkedFile>* const lists[] = {&m_vLinked};
        CountLinkedFiles(*m_pRoot, lists);
        m_Tree.AdoptSubtree(m_Tree.Begin(), std::move(m_pRoot));
    }
    m_vLinked = {};
}
