#pragma once

#include "model/UnwalkedReason.h"
#include "platform/fs/FileSystem.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

// A folder the walk lists, as an entry sink sees it.
struct FolderEntry {
    std::uint64_t m_nSize = 0;      // the folder's own length
    std::uint64_t m_nAllocated = 0; // and its own allocated space
    std::uint64_t m_nDevice = 0;
    bool m_bIncomplete = false; // the listing failed part-way; what was read follows
};

// A folder and its files as a sink made them ready ahead (PrepareFolder),
// handed back in the walk's order.
struct PreparedFolder {
    std::string_view m_Name;
    std::string_view m_Bytes; // what PrepareFolder wrote
    std::uint32_t m_nFiles = 0;
    std::uint64_t m_nFilesAllocated = 0;
};

// Receives the scan's walk entry by entry, in the walk's order: a folder, its
// files in listing order, then each of its subfolders in listing order (a
// walked one as a folder of its own, in pre-order), then the folder's end.
// A consumer that writes as it goes (the export) needs memory for one folder
// at a time, whatever the number of files.
class CEntrySink {
public:
    virtual ~CEntrySink() = default;

    // A folder that was listed. The first is the root, named by its path.
    virtual void BeginFolder(std::string_view name, const FolderEntry& folder) = 0;
    // An entry of the current folder that is not a folder: a file, a symbolic
    // link or another special file.
    virtual void AddFile(std::string_view name, const FileFigures& file) = 0;
    // A subfolder of the current folder that is counted but not walked
    // (`reason` is never None); `device` is known for a folder on another
    // volume, else 0.
    virtual void AddUnwalkedFolder(std::string_view name, UnwalkedReason reason,
                                   std::uint64_t device) = 0;
    virtual void EndFolder() = 0;

    // A walk on several threads lists folders ahead of the order it hands
    // them on in. It keeps each such folder (never the root) as the bytes
    // PrepareFolder writes, called on the worker that listed it, several at
    // once, and later hands them to AddPreparedFolder in place of BeginFolder
    // and the folder's AddFile calls. The bytes may be kept in a file while
    // they wait. The defaults keep the entries as they are and replay them;
    // a sink that writes text does better to write it here, on the workers.
    // `fileNames` holds the files' names, each NUL-ended, in their order.
    virtual void PrepareFolder(std::string& out, std::string_view name, const FolderEntry& folder,
                               std::span<const FileFigures> files,
                               std::string_view fileNames) const;
    virtual void AddPreparedFolder(const PreparedFolder& folder);

    // AddFile for each of a listing's files with its name from `fileNames`
    // (each NUL-ended, in the files' order).
    void AddFiles(std::span<const FileFigures> files, std::string_view fileNames);
    // The name at `at` in such names, and `at` moved past it; an empty name
    // once they run out (a file system that gave fewer names than files).
    static std::string_view NextFileName(std::string_view fileNames, std::size_t& at);
};
