#pragma once

#include "platform/FileSystem.h"

#include <cstdint>
#include <string_view>

// A folder the walk lists, as an entry sink sees it.
struct FolderEntry {
    std::uint64_t m_nSize = 0;      // the folder's own length
    std::uint64_t m_nAllocated = 0; // and its own allocated space
    std::uint64_t m_nDevice = 0;
    bool m_bIncomplete = false; // the listing failed part-way; what was read follows
};

// Why a subfolder is counted but not walked.
enum class UnwalkedReason : std::uint8_t {
    OtherVolume, // it lies on another device
    Loop,        // it is one of its own ancestors (a bind mount loop)
    Unreadable,  // it cannot be opened or listed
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
    // A subfolder of the current folder that is counted but not walked;
    // `device` is known for a folder on another volume, else 0.
    virtual void AddUnwalkedFolder(std::string_view name, UnwalkedReason reason,
                                   std::uint64_t device) = 0;
    virtual void EndFolder() = 0;
};
