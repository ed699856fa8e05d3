/*
 * Lists a folder with raw getdents64 calls and looks up each entry's status relative to the open
 * descriptor, so no path is ever built. All listings of one reader share m_Buffer, which ties the
 * callback to the rules given at ReadFolder.
 */
#include "platform/EntryReader.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr std::size_t kBufferSize = 64 * 1024;
// Descriptors left for everything else the process holds (output files, the
// standard streams, libraries).
constexpr std::size_t kReservedDescriptors = 32;
constexpr std::size_t kMinOpenFolders = 4;

// The record layout the kernel writes for getdents64. The name runs on past its declared single
// byte up to a NUL, so d_reclen, not sizeof, leads to the next record.
struct LinuxDirent64 {
    std::uint64_t d_ino;
    std::int64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[1];
};

bool IsDots(const char* name) {
    return name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0'));
}

EntryStatus StatusOf(const struct stat& status) {
    EntryStatus entry;
    entry.m_nKind = S_ISDIR(status.st_mode)   ? EntryStatus::Folder
                    : S_ISREG(status.st_mode) ? EntryStatus::Regular
                                              : EntryStatus::Other;
    // Negative values become 0 before the cast, which would make them huge. Blocks are units of
    // 512 bytes whatever the file system's block size: 8 blocks are 4096 bytes.
    entry.m_nSize = status.st_size > 0 ? static_cast<std::uint64_t>(status.st_size) : 0;
    entry.m_nAllocated =
        status.st_blocks > 0 ? static_cast<std::uint64_t>(status.st_blocks) * 512 : 0;
    entry.m_nDevice = status.st_dev;
    entry.m_nInode = status.st_ino;
    entry.m_nLinks = status.st_nlink;
    return entry;
}

} // namespace

CPosixEntryReader::CPosixEntryReader() {
    m_Buffer.resize(kBufferSize);
}

CPosixEntryReader::~CPosixEntryReader() = default;

int CPosixEntryReader::OpenFolder(const std::string& path) {
    // The starting folder may be named through a symbolic link; below it
    // nothing is followed.
    const int folder = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    return folder >= 0 ? folder : NO_FOLDER;
}

int CPosixEntryReader::OpenSubfolder(int parent, const char* name) {
    // With O_NOFOLLOW, a folder swapped for a symbolic link after it was listed fails to open.
    const int folder = openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    return folder >= 0 ? folder : NO_FOLDER;
}

void CPosixEntryReader::CloseFolder(int folder) {
    if (folder >= 0)
        close(folder);
}

bool CPosixEntryReader::GetStatus(int folder, EntryStatus& status) {
    struct stat own {};
    if (fstat(folder, &own) != 0)
        return false;
    status = StatusOf(own);
    return true;
}

// `entry` must not call ReadFolder on the same reader: that would overwrite the records still
// being walked. The name points into the buffer too, so it has to be copied to outlive the call.
// The descriptor ends up at the end of the listing, so reading it again gives no entries.
bool CPosixEntryReader::ReadFolder(
    int folder,
    const std::function<void(std::string_view name, const EntryStatus&, bool statusKnown)>& entry) {
    char* const buffer = m_Buffer.data();
    for (;;) {
        long filled;
        do {
            filled = syscall(SYS_getdents64, folder, buffer, kBufferSize);
        } while (filled < 0 && errno == EINTR);
        if (filled == 0)
            return true;
        if (filled < 0)
            return false;
        for (long offset = 0; offset < filled;) {
            const auto* record = reinterpret_cast<const LinuxDirent64*>(buffer + offset);
            // Advanced before any `continue`, so a skipped record cannot be met again.
            offset += record->d_reclen;
            const char* name = record->d_name;
            if (IsDots(name))
                continue;
            struct stat status {};
            if (fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT) != 0) {
                if (errno == ENOENT)
                    continue; // removed since it was listed
                // Only the kind can be told, from d_type; where the file system leaves that
                // unknown, the entry becomes Other. Sizes stay 0.
                EntryStatus unknown;
                unknown.m_nKind = record->d_type == DT_DIR   ? EntryStatus::Folder
                                  : record->d_type == DT_REG ? EntryStatus::Regular
                                                             : EntryStatus::Other;
                entry(name, unknown, false);
                continue;
            }
            entry(name, StatusOf(status), true);
        }
    }
}

std::size_t CPosixEntryReader::GetOpenLimit() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return 1024;
    const std::size_t soft = static_cast<std::size_t>(limit.rlim_cur);
    // Half the soft limit, if that leaves the reserve: 1024 gives 512, while 64 or less gives the
    // minimum of 4.
    return std::max(kMinOpenFolders, soft > kReservedDescriptors * 2 ? soft / 2 : kMinOpenFolders);
}
