/*
 * Draws two kinds of figures from a tree's file records: the largest files, and totals per
 * extension. The overloads that take a tree flatten it with ListFolders and hand the list to the
 * overloads over folders, which do the counting in one pass. The FileRefs returned point into the
 * folder records, so they are valid only as long as those records stay in place.
 */
#include "views/FileFigures.h"

#include "model/PathSeparator.h"
#include "model/Saturating.h"
#include "model/Tree.h"

#include <algorithm>
#include <unordered_map>

namespace {

// The extension key of a name as the figures use it.
void ExtensionKey(std::string_view name, std::string& out) {
    AppendFileExtension(name, out);
    // "notes." and ".bashrc" both give an empty extension and so share one key with names that
    // have no dot.
    if (out.empty())
        out = kNoExtension;
}

// The pointers are dereferenced unchecked, so a folder list must not hold null.
template <typename Visit>
void ForEachFolder(std::span<const FolderInfo* const> folders, Visit visit) {
    for (const FolderInfo* folder : folders)
        visit(*folder);
}

} // namespace

std::string FileRef::GetPath() const {
    std::string path;
    m_pFolder->AppendPath(path);
    // A folder path that already ends in the separator, such as a root "/", gets no second one:
    // "/" and "etc" give "/etc".
    if (path.empty() || path.back() != kPathSeparator)
        path += kPathSeparator;
    path += Record().GetName();
    return path;
}

bool LargerFile(const FileRef& a, const FileRef& b) {
    const FileRecord& left = a.Record();
    const FileRecord& right = b.Record();
    if (left.m_nUsedSize != right.m_nUsedSize)
        return left.m_nUsedSize > right.m_nUsedSize;
    if (left.m_nSize != right.m_nSize)
        return left.m_nSize > right.m_nSize;
    // Paths are built only when both sizes tie, as this costs two strings. The tie-break keeps the
    // order of equal files the same from run to run.
    return a.GetPath() < b.GetPath();
}

std::vector<const FolderInfo*> ListFolders(const CSortableTree& tree) {
    std::vector<const FolderInfo*> folders;
    folders.reserve(tree.GetNodeCount());
    // Without the iterator's lock per step: the tree does not change while
    // it is read (Tree.h).
    const auto end = tree.ListEnd().m_itPos;
    for (auto pos = tree.ListBegin().m_itPos; pos != end; ++pos)
        folders.push_back(&(*pos)->m_Info);
    return folders;
}

std::vector<FileRef> FindLargestFiles(const CSortableTree& tree, std::size_t count,
                                      const std::string* extension) {
    return FindLargestFiles(ListFolders(tree), count, extension);
}

std::vector<FileTypeFigures> CountFileTypes(const CSortableTree& tree) {
    return CountFileTypes(ListFolders(tree));
}

std::vector<FileRef> FindLargestFiles(std::span<const FolderInfo* const> folders, std::size_t count,
                                      const std::string* extension) {
    std::vector<FileRef> heap; // LargerFile's last at the front
    // Must come before the loop: with a count of 0 the size test there would hold at once and read
    // the front of an empty heap.
    if (count == 0)
        return heap;
    heap.reserve(count);
    std::string key;
    ForEachFolder(folders, [&](const FolderInfo& info) {
        const FolderInfo* folder = &info;
        const std::span<const FileRecord> files = folder->GetFiles();
        for (std::uint32_t i = 0; i < files.size(); ++i) {
            const FileRecord& file = files[i];
            if (file.m_nKind != EntryKind::Regular)
                continue;
            // Most files lose to the smallest kept one on the used size alone.
            if (heap.size() == count && file.m_nUsedSize < heap.front().Record().m_nUsedSize)
                continue;
            // Tested after the used size, so that no key is built for a file that has lost
            // already. A file that ties on used size gets this far, since its size or path may
            // still win.
            if (extension != nullptr) {
                ExtensionKey(file.GetName(), key);
                if (key != *extension)
                    continue;
            }
            const FileRef ref{folder, i};
            // With a count of 2 and used sizes 5, 9, 7, the heap fills with 5 and 9, the 5 at the
            // front. The 7 beats it: pop_heap moves the 5 to the back, the 7 overwrites it and
            // push_heap restores the heap.
            if (heap.size() < count) {
                heap.push_back(ref);
                std::push_heap(heap.begin(), heap.end(), LargerFile);
            } else if (LargerFile(ref, heap.front())) {
                std::pop_heap(heap.begin(), heap.end(), LargerFile);
                heap.back() = ref;
                std::push_heap(heap.begin(), heap.end(), LargerFile);
            }
        }
    });
    // Ascending under LargerFile means the largest file first.
    std::sort_heap(heap.begin(), heap.end(), LargerFile);
    return heap;
}

std::vector<FileTypeFigures> CountFileTypes(std::span<const FolderInfo* const> folders) {
    std::unordered_map<std::string, FileTypeFigures> byExtension;
    std::string key;
    ForEachFolder(folders, [&](const FolderInfo& folder) {
        for (const FileRecord& file : folder.GetFiles()) {
            if (file.m_nKind != EntryKind::Regular)
                continue;
            ExtensionKey(file.GetName(), key);
            // The first file of an extension creates its row here with all figures at zero.
            FileTypeFigures& row = byExtension[key];
            ++row.m_nFiles;
            // Names without this flag raise the number of files but add no bytes.
            if (file.m_bCounted) {
                row.m_nSize = SaturatingAdd(row.m_nSize, file.m_nSize);
                row.m_nUsedSize = SaturatingAdd(row.m_nUsedSize, file.m_nUsedSize);
            }
        }
    });
    std::vector<FileTypeFigures> rows;
    rows.reserve(byExtension.size());
    for (auto& [extension, row] : byExtension) {
        // While counting, only the map's key names the row; the text and group are filled in once
        // per extension here.
        row.m_strExtension = extension;
        row.m_nGroup = extension == kNoExtension ? GROUP_OTHER : GroupOfExtension(extension);
        rows.push_back(std::move(row));
    }
    // The map yields its rows in no fixed order. Extensions are unique, so the last comparison
    // settles every tie.
    std::sort(rows.begin(), rows.end(), [](const FileTypeFigures& a, const FileTypeFigures& b) {
        if (a.m_nUsedSize != b.m_nUsedSize)
            return a.m_nUsedSize > b.m_nUsedSize;
        if (a.m_nSize != b.m_nSize)
            return a.m_nSize > b.m_nSize;
        return a.m_strExtension < b.m_strExtension;
    });
    return rows;
}
