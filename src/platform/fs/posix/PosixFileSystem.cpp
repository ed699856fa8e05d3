/*
 * Lists folders through raw getdents64 calls and turns their entries into file figures and
 * subfolder names. Callers hold plain integer descriptors: an open call hands one out, ReadFolder
 * and the identity queries work on it, and CloseFolder ends it. ReadFolder borrows a buffer from a
 * pool of atomic slots, which the listing threads share, and passes each filled batch to
 * DecodeFolderRecords, which gets the figures of non-folders from FileFiguresOf. ProbeFolder
 * borrows from the same pool to learn whether a path can be listed.
 */
#include "platform/fs/posix/PosixFileSystem.h"

#include "platform/fs/SystemFileSystem.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <sched.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statfs.h>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// Every pooled buffer has this size, and the listing calls pass it as the length without asking
// the buffer, so a buffer of another size must never enter a slot.
constexpr std::size_t kBufferSize = 64 * 1024;

// The record layout getdents64 fills in.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    // The name runs on past the end of the struct up to its NUL; d_reclen, not sizeof, gives the
    // distance to the next record.
    char d_name[1];
};

// Gives the number of bytes filled in, 0 at the end of the folder, or a negative value with errno
// set. A call broken off by a signal is repeated, so callers never see EINTR.
long ReadEntries(int folder, char* buffer, std::size_t size) {
    long result;
    do {
        result = syscall(SYS_getdents64, folder, buffer, size);
    } while (result < 0 && errno == EINTR);
    return result;
}

bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

// A failed open: the folder's fault, or only a lack of descriptors.
int OpenFailure() {
    // EMFILE is the process's own limit and ENFILE the system's. Nothing may run between the
    // failed open and this call, or errno could be another call's.
    return errno == EMFILE || errno == ENFILE ? CFileSystem::NO_DESCRIPTOR : CFileSystem::NO_FOLDER;
}

FolderIdentity IdentityOf(const struct stat& status) {
    FolderIdentity identity;
    identity.m_nDevice = status.st_dev;
    identity.m_nInode = status.st_ino;
    identity.m_nBlockSize =
        status.st_blksize > 0 ? static_cast<std::uint64_t>(status.st_blksize) : 0;
    identity.m_nMtime = status.st_mtim.tv_sec;
    return identity;
}

} // namespace

std::unique_ptr<CFileSystem> MakeSystemFileSystem() {
    return std::make_unique<CPosixFileSystem>();
}

CPosixFileSystem::CPosixFileSystem() = default;

// A slot owns the buffer parked in it, and an empty slot holds null, which delete[] accepts. A
// buffer still on loan belongs to its borrower, so no listing may be running by now.
CPosixFileSystem::~CPosixFileSystem() {
    for (BufferSlot& slot : m_aBuffers)
        delete[] slot.m_pBuffer.load();
}

namespace {

std::size_t OwnSlot(std::size_t slots) {
    return std::hash<std::thread::id>()(std::this_thread::get_id()) % slots;
}

} // namespace

// Tries the slots in a ring from the thread's own: with a start of 30 out of 32 it goes 30, 31, 0,
// 1 and so on. The exchange leaves null behind, so two threads cannot take the same buffer. When
// all are empty a new one is made, so this never waits.
std::unique_ptr<char[]> CPosixFileSystem::TakeBuffer() {
    const std::size_t own = OwnSlot(kBufferSlots);
    for (std::size_t i = 0; i < kBufferSlots; ++i)
        if (char* buffer = m_aBuffers[(own + i) % kBufferSlots].m_pBuffer.exchange(
                nullptr, std::memory_order_acquire))
            return std::unique_ptr<char[]>(buffer);
    return std::unique_ptr<char[]>(new char[kBufferSize]);
}

void CPosixFileSystem::GiveBack(std::unique_ptr<char[]> buffer) {
    const std::size_t own = OwnSlot(kBufferSlots);
    for (std::size_t i = 0; i < kBufferSlots; ++i) {
        char* empty = nullptr;
        // Succeeds only on an empty slot, so a parked buffer is never overwritten and leaked. The
        // release order pairs with the acquire in TakeBuffer: this thread's use of the memory is
        // over before the next one writes to it.
        if (m_aBuffers[(own + i) % kBufferSlots].m_pBuffer.compare_exchange_strong(
                empty, buffer.get(), std::memory_order_release, std::memory_order_relaxed)) {
            (void)buffer.release();
            return;
        }
    }
    // Every slot is full: more listers than slots; this one goes.
}

int CPosixFileSystem::OpenFolder(const std::string& path) {
    // The starting folder may be reached through a symbolic link, as a user
    // who names one expects; below it nothing is followed.
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 ? folder : OpenFailure();
}

int CPosixFileSystem::OpenSubfolder(int parent, const char* name) {
    // O_NOFOLLOW makes the open fail when the name has become a symbolic link since it was listed,
    // so a scan does not leave its tree through it.
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return folder >= 0 ? folder : OpenFailure();
}

int CPosixFileSystem::OpenParent(int folder) {
    const int parent = openat(folder, "..", O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return parent >= 0 ? parent : OpenFailure();
}

void CPosixFileSystem::CloseFolder(int folder) {
    if (folder >= 0)
        close(folder);
}

// ThreadSanitizer keeps one record per descriptor number for the whole
// process: one number in two tables would pass with it for one descriptor
// that two threads race on.
#if defined(__SANITIZE_THREAD__)
#define SPACEWARDEN_ONE_TABLE
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define SPACEWARDEN_ONE_TABLE
#endif
#endif

bool CPosixFileSystem::CanOwnDescriptors() const {
#if defined(CLONE_FILES) && !defined(SPACEWARDEN_ONE_TABLE)
    return true;
#else
    return false;
#endif
}

bool CPosixFileSystem::OwnDescriptors() {
#ifdef CLONE_FILES
    // Gives the calling thread a private copy of the descriptor table. From then on a descriptor
    // it opens means nothing to the other threads, and one it closes stays open in their table.
    return unshare(CLONE_FILES) == 0;
#else
    return false;
#endif
}

bool CPosixFileSystem::GetIdentity(int folder, FolderIdentity& identity) {
    struct stat status {};
    if (fstat(folder, &status) != 0)
        return false;
    identity = IdentityOf(status);
    return true;
}

std::size_t CPosixFileSystem::GetDescriptorLimit() {
    rlimit limit{};
    // Without a known limit the largest size_t stands for "unlimited"; otherwise the soft limit
    // counts, as that is the one open calls run into.
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return static_cast<std::size_t>(-1);
    return static_cast<std::size_t>(limit.rlim_cur);
}

bool CPosixFileSystem::ReadFolder(int folder, std::vector<FileFigures>& files,
                                  std::string& folderNames, const std::atomic<bool>& cancel,
                                  ListingDetails* details) {
    std::unique_ptr<char[]> owned = TakeBuffer();
    char* const buffer = owned.get();
    std::string* const fileNames = details != nullptr ? &details->m_strFileNames : nullptr;
    bool listed = true;
    int error = 0;
    for (bool first = true;; first = false) {
        const long filled = ReadEntries(folder, buffer, kBufferSize);
        if (filled <= 0) {
            error = filled < 0 ? errno : 0;
            // For example, a failure on the first batch gives false, while one on the third keeps
            // the entries of the first two, gives true and marks the details incomplete.
            listed = filled == 0 || !first; // a failure part-way ends the listing like its end
            if (details != nullptr && filled < 0 && !first)
                details->m_bIncomplete = true;
            break;
        }
        // A cancel leaves the loop with `listed` still true, so a true result does not mean that
        // the listing is whole: the caller has to look at `cancel` as well.
        if (!DecodeFolderRecords(folder, buffer, static_cast<std::size_t>(filled), files,
                                 folderNames, cancel, fileNames))
            break;
    }
    if (details != nullptr && listed) {
        struct stat own {};
        if (fstat(folder, &own) == 0) {
            const FileFigures figures = FileFiguresOf(own);
            details->m_nFolderSize = figures.m_nSize;
            details->m_nFolderAllocated = figures.m_nAllocated;
        }
    }
    GiveBack(std::move(owned));
    // The calls since the failure may have changed errno, so the value saved in the loop is put
    // back for the caller.
    if (!listed)
        errno = error;
    return listed;
}

VolumeFigures CPosixFileSystem::GetVolumeFigures(const std::string& path) {
    return QueryVolume(path);
}

IconKind CPosixFileSystem::GetRootIconKind(int folder) {
    struct stat self {
    }, parent{};
    if (fstat(folder, &self) != 0 || fstatat(folder, "..", &parent, AT_NO_AUTOMOUNT) != 0)
        return ICON_FOLDER;
    // ".." of a volume's top folder lies on the volume above; "/" is its own parent.
    const bool mountPoint = self.st_dev != parent.st_dev || self.st_ino == parent.st_ino;
    // Tested before the home folder, so a home that is itself a mount point shows as a drive.
    if (mountPoint) {
        struct statfs volume {};
        if (fstatfs(folder, &volume) == 0 &&
            IsNetworkFileSystemType(static_cast<std::uint64_t>(volume.f_type)))
            return ICON_NETWORK_DRIVE;
        return ICON_DRIVE;
    }
    FolderIdentity home;
    if (GetHomeIdentity(home) && home.SameFolder(IdentityOf(self)))
        return ICON_HOME_FOLDER;
    return ICON_FOLDER;
}

bool CPosixFileSystem::GetHomeIdentity(FolderIdentity& identity) {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] == '\0')
        return false;
    struct stat status {};
    // stat follows a symbolic link in HOME, so the identity is that of the real folder and matches
    // the one fstat gives for an open descriptor.
    if (stat(home, &status) != 0 || !S_ISDIR(status.st_mode))
        return false;
    identity = IdentityOf(status);
    return true;
}

int CPosixFileSystem::ProbeFolder(const std::string& path) {
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return errno;
    std::unique_ptr<char[]> buffer = TakeBuffer();
    // A folder can open and still fail to list, so one batch is read as well. An empty folder
    // gives 0 bytes, which counts as success.
    const long filled = ReadEntries(folder, buffer.get(), kBufferSize);
    GiveBack(std::move(buffer));
    const int error = filled < 0 ? errno : 0;
    close(folder);
    return error;
}

bool DecodeFolderRecords(int folder, const char* records, std::size_t length,
                         std::vector<FileFigures>& files, std::string& folderNames,
                         const std::atomic<bool>& cancel, std::string* fileNames) {
    for (std::size_t offset = 0; offset < length;) {
        const auto* entry = reinterpret_cast<const LinuxDirent64*>(records + offset);
        if (entry->d_reclen == 0)
            return true; // a malformed record would never end the loop
        // Moved on before any `continue` below, so a skipped entry cannot be met again.
        offset += entry->d_reclen;
        if (cancel.load(std::memory_order_relaxed))
            return false;
        const char* name = entry->d_name;
        if (IsDots(name))
            continue;
        if (entry->d_type == DT_DIR) {
            // The added 1 keeps the NUL as separator: subfolders "a" and "bc" give the five bytes
            // a, NUL, b, c, NUL. The listing already gave the type, which saves a status call.
            folderNames.append(name, std::strlen(name) + 1);
            continue;
        }
        struct stat status {};
        if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
            if (errno == ENOENT)
                continue; // removed since it was listed
            if (entry->d_type == DT_UNKNOWN)
                continue; // neither its kind nor its size can be known
            // Listed, but its size cannot be read.
            FileFigures unknown;
            unknown.m_bUnreadable = true;
            unknown.m_bSpecial = entry->d_type != DT_REG;
            unknown.m_bSymbolicLink = entry->d_type == DT_LNK;
            files.push_back(unknown);
        } else if (S_ISDIR(status.st_mode)) {
            folderNames.append(name, std::strlen(name) + 1);
            continue;
        } else {
            files.push_back(FileFiguresOf(status));
        }
        // Reached just by entries that were pushed to `files`, which keeps the names and the
        // figures in step.
        if (fileNames != nullptr)
            fileNames->append(name, std::strlen(name) + 1);
    }
    return true;
}

FileFigures FileFiguresOf(const struct stat& status) {
    FileFigures figures;
    figures.m_nSize = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    const std::uint64_t blocks =
        status.st_blocks > 0 ? static_cast<std::uint64_t>(status.st_blocks) : 0;
    // st_blocks counts units of 512 bytes whatever the file system's block size: 8 blocks are 4096
    // bytes. A count too large to multiply gives the maximum instead of wrapping round.
    figures.m_nAllocated = blocks <= UINT64_MAX / 512 ? blocks * 512 : UINT64_MAX;
    figures.m_bSpecial = !S_ISREG(status.st_mode);
    figures.m_bSymbolicLink = S_ISLNK(status.st_mode);
    figures.m_nMtime = status.st_mtim.tv_sec;
    // A file with a single name cannot turn up twice, so its identity is filled in just for hard
    // links, where it lets the same data be recognised under another name.
    if (status.st_nlink > 1) {
        figures.m_nLinks =
            status.st_nlink < UINT32_MAX ? static_cast<std::uint32_t>(status.st_nlink) : UINT32_MAX;
        figures.m_bLinked = true;
        figures.m_nDevice = status.st_dev;
        figures.m_nInode = status.st_ino;
    }
    return figures;
}

bool IsNetworkFileSystemType(std::uint64_t magic) {
    switch (magic) {
    case 0x6969:     // NFS
    case 0x517B:     // SMB
    case 0xFF534D42: // CIFS
    case 0xFE534D42: // SMB2
    case 0x5346414F: // AFS
    case 0x6B414653: // kAFS
    case 0x00C36400: // Ceph
    case 0x01021997: // 9P
    case 0x564C:     // NCP
    case 0x73757245: // Coda
        return true;
    default:
        return false;
    }
}
