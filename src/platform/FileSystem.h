#pragma once

#include "platform/IconKind.h"
#include "platform/Volume.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// Device and inode of an open folder: what tells one folder from another, and
// a mount point (another device) from a plain subfolder.
struct FolderIdentity {
    std::uint64_t m_nDevice = 0;
    std::uint64_t m_nInode = 0;
    std::uint64_t m_nBlockSize = 0; // preferred I/O block size, 0 when unknown

    bool SameFolder(const FolderIdentity& other) const {
        return m_nDevice == other.m_nDevice && m_nInode == other.m_nInode;
    }
};

// The file-system calls the scan makes. Folders are open descriptors, so a
// walk can open each subfolder relative to its parent at any depth. The POSIX
// implementation is CPosixFileSystem; tests put a failing one in its place.
class CFileSystem {
public:
    static constexpr int NO_FOLDER = -1;

    virtual ~CFileSystem() = default;

    // Opens a folder by path; NO_FOLDER when it cannot be opened.
    virtual int OpenFolder(const std::string& path) = 0;
    // Opens the subfolder `name` of an open folder. A symbolic link is never
    // followed: it gives NO_FOLDER like a folder that cannot be opened.
    virtual int OpenSubfolder(int parent, const char* name) = 0;
    virtual void CloseFolder(int folder) = 0;
    virtual bool GetIdentity(int folder, FolderIdentity& identity) = 0;

    // Reads every entry of an open folder. For each entry that is not a folder
    // (a symbolic link counts as a file of its own size; nothing is opened or
    // followed) its size is appended to `fileSizes`; each subfolder's name is
    // appended to `folderNames` followed by a NUL. "." and ".." are skipped but
    // counted in the result, the number of entries read. A failure part-way
    // keeps what was read; 0 means the folder could not be listed at all.
    // Stops early when `cancel` is set.
    virtual std::size_t ReadFolder(int folder, std::vector<std::uint64_t>& fileSizes,
                                   std::string& folderNames, const std::atomic<bool>& cancel) = 0;

    virtual VolumeFigures GetVolumeFigures(const std::string& path) = 0;
    // Icon of the folder a walk starts from: a drive when it is the mount point
    // of a volume, the home folder, or a plain folder.
    virtual IconKind GetRootIconKind(int folder) = 0;
    // Identity of the user's home folder; false when there is none.
    virtual bool GetHomeIdentity(FolderIdentity& identity) = 0;
    // 0 when the folder at `path` can be opened for listing, else the errno.
    virtual int ProbeFolder(const std::string& path) = 0;
};
