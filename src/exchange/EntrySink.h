#pragma once

#include "platform/EntryStatus.h"

#include <string_view>

// Receives a walk entry by entry, in the walk's order: a folder, its files,
// then each of its subfolders in turn, then the folder's end. A consumer
// that writes as it goes (the export) needs memory for one folder at a time,
// whatever the size of the tree.
class CEntrySink {
public:
    virtual ~CEntrySink() = default;

    // A folder that was walked. The first one is the root and comes with its
    // full path; `readError` marks a listing that failed, at once or part-way
    // (what was read follows).
    virtual void BeginFolder(std::string_view name, const EntryStatus& status, bool readError) = 0;
    // An entry of the current folder that is not a walked folder: a file, a
    // symbolic link or another special file. `statusKnown` is false when its
    // status could not be read.
    virtual void AddFile(std::string_view name, const EntryStatus& status, bool statusKnown) = 0;
    // A subfolder that is counted but not walked: it lies on another volume,
    // or it is one of its own ancestors (a bind mount loop).
    virtual void AddExcludedFolder(std::string_view name, const EntryStatus& status) = 0;
    virtual void EndFolder() = 0;
};
