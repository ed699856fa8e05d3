#pragma once

#include "model/FolderInfo.h"
#include "views/FileGroups.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

class CSortableTree;

// One file of a tree: its folder's record and its index among the folder's
// files. Borrowed from the tree, like every record.
struct FileRef {
    const FolderInfo* m_pFolder = nullptr;
    std::uint32_t m_nIndex = 0;

    const FileRecord& Record() const { return m_pFolder->GetFiles()[m_nIndex]; }
    // The folder's path, a separator and the file's name.
    std::string GetPath() const;
};

// True when `a` comes before `b` in a list of the largest files: the larger
// used size first, then the larger size, then the path in byte order.
bool LargerFile(const FileRef& a, const FileRef& b);

// The `count` largest regular files of `tree` in LargerFile's order (as
// `find -type f` lists them: every name of a hard-linked file is a file of
// its own). With `extension` given (as FileExtension gives it; kNoExtension
// for names without one) only files with that extension take part. Keeps a
// bounded heap of `count` entries: one pass, no list of every file.
std::vector<FileRef> FindLargestFiles(const CSortableTree& tree, std::size_t count,
                                      const std::string* extension = nullptr);
// The same over `folders` (a copy of a tree's flat list, which a worker
// thread reads while the tree's owner may reorder the list itself).
std::vector<FileRef> FindLargestFiles(std::span<const FolderInfo* const> folders, std::size_t count,
                                      const std::string* extension = nullptr);
// Every folder of the tree, in the order of its flat list.
std::vector<const FolderInfo*> ListFolders(const CSortableTree& tree);

// The regular files of one extension in a tree.
struct FileTypeFigures {
    std::string m_strExtension; // as FileExtension gives it; kNoExtension for none
    FileGroup m_nGroup = GROUP_OTHER;
    std::uint64_t m_nFiles = 0;    // every name
    std::uint64_t m_nSize = 0;     // a hard-linked file counted once, as the folders count it
    std::uint64_t m_nUsedSize = 0; // the same
};

// One row per extension of the tree's regular files, the largest used size
// first (then the larger size, then the extension in byte order).
std::vector<FileTypeFigures> CountFileTypes(const CSortableTree& tree);
std::vector<FileTypeFigures> CountFileTypes(std::span<const FolderInfo* const> folders);
