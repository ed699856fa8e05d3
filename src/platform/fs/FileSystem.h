#pragma once

#include "platform/fs/Volume.h"
#include "platform/icons/IconKind.h"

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
    std::int64_t m_nMtime = 0;      // last modification, seconds since 1970 (UTC)

    bool SameFolder(const FolderIdentity& other) const {
        return m_nDevice == other.m_nDevice && m_nInode == other.m_nInode;
    }
};

// Figures of one directory entry that is not a folder, from its status.
struct FileFigures {
    std::uint64_t m_nSize = 0;      // its length (st_size)
    std::uint64_t m_nAllocated = 0; // the space allocated to it (st_blocks x 512)
    // Device and inode, set only for a file with more than one hard link.
    std::uint64_t m_nDevice = 0;
    std::uint64_t m_nInode = 0;
    bool m_bLinked = false;
    bool m_bSpecial = false; // not a regular file: a symbolic link, a device, a FIFO...
    bool m_bSymbolicLink = false;
    bool m_bUnreadable = false; // listed, but its status could not be read
    std::uint32_t m_nLinks = 1; // hard links, at most UINT32_MAX
    std::int64_t m_nMtime = 0;  // last modification, seconds since 1970 (UTC); 0 when unknown
};

// What a listing gives besides the figures, for a walk that writes every
// entry out: the names of the files, in the order of their figures, each
// NUL-ended; the folder's own length and allocated space; and whether the
// listing failed part-way. A plain scan does not ask for it and pays nothing.
struct ListingDetails {
    std::string m_strFileNames;
    std::uint64_t m_nFolderSize = 0;
    std::uint64_t m_nFolderAllocated = 0;
    bool m_bIncomplete = false;

    void Clear() {
        m_strFileNames.clear();
        m_nFolderSize = m_nFolderAllocated = 0;
        m_bIncomplete = false;
    }
};

// The file-system calls the scan makes. Folders are open descriptors, so a
// walk can open each subfolder relative to its parent at any depth. The POSIX
// implementation is CPosixFileSystem; tests put a failing one in its place.
class CFileSystem {
public:
    // Results of the calls that open a folder when they give no descriptor:
    // the folder cannot be opened, or the process (or the system) has no
    // descriptor left, which says nothing about the folder. A call that
    // fails, and a ReadFolder that cannot list, leave the cause in errno
    // (0 when it is not known), for the walk to say why.
    static constexpr int NO_FOLDER = -1;
    static constexpr int NO_DESCRIPTOR = -2;

    virtual ~CFileSystem() = default;

    // Opens a folder by path.
    virtual int OpenFolder(const std::string& path) = 0;
    // Opens the subfolder `name` of an open folder. A symbolic link is never
    // followed: it gives NO_FOLDER like a folder that cannot be opened.
    virtual int OpenSubfolder(int parent, const char* name) = 0;
    // Opens the folder that holds an open folder ("..").
    virtual int OpenParent(int folder) = 0;
    virtual void CloseFolder(int folder) = 0;
    virtual bool GetIdentity(int folder, FolderIdentity& identity) = 0;
    // A descriptor table of a thread's own. The threads of a process share
    // one, and every open and close takes its lock: fifteen workers that
    // each open and close a folder at every step spent some 5 % of their
    // time waiting for it.
    // OwnDescriptors gives the calling thread a table of its own, a copy of
    // the process's at that moment, and says whether it did; from then on
    // what the thread opens is valid on that thread alone, what other
    // threads open is not valid on it, and the copies it kept stay open
    // until it ends. CanOwnDescriptors says whether a thread may try here
    // (a file system that names descriptors across threads says no).
    virtual bool CanOwnDescriptors() const { return false; }
    virtual bool OwnDescriptors() { return false; }
    // The most descriptors this process may hold at once.
    virtual std::size_t GetDescriptorLimit() = 0;

    // Reads every entry of an open folder. For each entry that is not a folder
    // (a symbolic link counts as a file of its own; nothing is opened or
    // followed) its figures are appended to `files`; each subfolder's name is
    // appended to `folderNames` followed by a NUL. "." and ".." are skipped.
    // False when the folder cannot be listed at all; a failure part-way keeps
    // what was read, and an empty listing is a listing. Stops early when
    // `cancel` is set. `details`, when given (and cleared by the caller), gets
    // what a listing gives besides the figures.
    virtual bool ReadFolder(int folder, std::vector<FileFigures>& files, std::string& folderNames,
                            const std::atomic<bool>& cancel, ListingDetails* details) = 0;

    virtual VolumeFigures GetVolumeFigures(const std::string& path) = 0;
    // Icon of the folder a walk starts from: a drive when it is the mount point
    // of a volume, the home folder, or a plain folder.
    virtual IconKind GetRootIconKind(int folder) = 0;
    // Identity of the user's home folder; false when there is none.
    virtual bool GetHomeIdentity(FolderIdentity& identity) = 0;
    // 0 when the folder at `path` can be opened for listing, else the errno.
    virtual int ProbeFolder(const std::string& path) = 0;
};
