#pragma once

#include "platform/fs/FileSystem.h"

#include <array>
#include <atomic>
#include <memory>
#include <vector>

struct stat;

// CFileSystem over POSIX: open/openat with O_DIRECTORY | O_NOFOLLOW, raw
// getdents64 into a buffer kept for the object's life, and one fstatat with
// AT_SYMLINK_NOFOLLOW per entry that is not a folder (and per entry whose
// type the listing does not give). FIFOs, sockets and devices are never
// opened. Safe to call from several threads at once: each listing borrows a
// buffer of its own from the object's pool.
class CPosixFileSystem : public CFileSystem {
public:
    CPosixFileSystem();
    ~CPosixFileSystem() override;

    int OpenFolder(const std::string& path) override;
    int OpenSubfolder(int parent, const char* name) override;
    int OpenParent(int folder) override;
    void CloseFolder(int folder) override;
    bool GetIdentity(int folder, FolderIdentity& identity) override;
    bool CanOwnDescriptors() const override;
    bool OwnDescriptors() override; // Linux: unshare(CLONE_FILES)
    std::size_t GetDescriptorLimit() override;
    bool ReadFolder(int folder, std::vector<FileFigures>& files, std::string& folderNames,
                    const std::atomic<bool>& cancel, ListingDetails* details) override;
    VolumeFigures GetVolumeFigures(const std::string& path) override;
    IconKind GetRootIconKind(int folder) override;
    bool GetHomeIdentity(FolderIdentity& identity) override;
    int ProbeFolder(const std::string& path) override;

private:
    std::unique_ptr<char[]> TakeBuffer();
    void GiveBack(std::unique_ptr<char[]> buffer);

    // Buffers for getdents64 records, one per lister, kept between listings
    // in slots that a thread takes and gives back without a lock: it starts
    // at a slot of its own, so threads do not meet on one another's lines.
    static constexpr std::size_t kBufferSlots = 32;
    struct alignas(64) BufferSlot {
        std::atomic<char*> m_pBuffer{nullptr};
    };
    std::array<BufferSlot, kBufferSlots> m_aBuffers;
};

// Sorts `length` bytes of getdents64 records of the open `folder` into the
// figures of its files and the names of its subfolders, as ReadFolder does.
// An entry of unknown type is told apart by its status; one whose status
// cannot be read is counted as a file of no size, unless it has gone or its
// kind is unknown too. False when `cancel` was seen. `fileNames`, when given,
// gets each file's name, NUL-ended, in the order of `files`.
bool DecodeFolderRecords(int folder, const char* records, std::size_t length,
                         std::vector<FileFigures>& files, std::string& folderNames,
                         const std::atomic<bool>& cancel, std::string* fileNames = nullptr);

// The figures of a file from its status: its length, its allocated blocks
// (as du counts them), and its identity when it has more than one link.
FileFigures FileFiguresOf(const struct stat& status);

// True for the file-system magic numbers of network volumes (NFS, SMB/CIFS,
// AFS, Ceph, 9P and the like).
bool IsNetworkFileSystemType(std::uint64_t magic);
