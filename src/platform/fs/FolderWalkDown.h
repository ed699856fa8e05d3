#pragma once

#include "model/FolderInfo.h"
#include "platform/fs/posix/OwnedDescriptor.h"

#include <cstdint>
#include <string>

// Why a scanned folder could not be reopened as the one the scan saw.
enum class WalkDownFailure {
    None,
    NotScanned, // the record has no device and inode (a scan read from a file)
    Gone,       // a level no longer exists
    BecameLink, // a level is now a symbolic link (on Windows, any link or junction)
    NotFolder,  // a level is now something else than a folder
    Replaced,   // a level is another folder (another device or inode) than the scan's
    Unopenable, // a level cannot be opened (permission, no descriptor left...)
};

// The end of a walk-down: the reopened folder, or where and why it stopped.
struct WalkDownResult {
    COwnedDescriptor m_Folder;
    WalkDownFailure m_Failure = WalkDownFailure::None;
    int m_nError = 0;      // errno of the call that failed, when one did
    std::string m_strPath; // the level it stopped at

    explicit operator bool() const { return m_Failure == WalkDownFailure::None; }
    // "PATH: reason", for a message to the user.
    std::string Describe() const;
};

// Opens the subfolder `name` of the open folder `parent` without following a
// symbolic link (O_NOFOLLOW | O_DIRECTORY) and checks that it is the folder
// of `device` and `inode`. `path` only names the level in a failure.
WalkDownResult OpenScannedSubfolder(int parent, const char* name, std::uint64_t device,
                                    std::uint64_t inode, const std::string& path);

// Reopens the folder of `folder`, a record of a scanned tree, from the tree's
// root downwards: the root by its path (as the scan opened it), then each
// level by its name relative to the descriptor of the level above, so that no
// path string is resolved again below the root. Every level's device and
// inode must be those the scan recorded; the first that differs, has gone or
// became a link stops the walk-down.
WalkDownResult WalkDownTo(const FolderInfo& folder);
