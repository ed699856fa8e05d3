/*
 * Keeps a scratch file that has no name, so its space is returned once the descriptor closes.
 * Create comes first; WriteAt and ReadAt then take explicit offsets and share no file position,
 * and Release gives back ranges no longer needed.
 */
#include "platform/fs/TempFile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

CTempFile::~CTempFile() {
    if (m_nFile >= 0)
        close(static_cast<int>(m_nFile));
}

bool CTempFile::Create(const std::string& folder) {
    int file = open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (file < 0) { // a file system without O_TMPFILE: a name, gone at once
        std::string name = folder + "/.spacewarden-spill-XXXXXX";
        file = mkostemp(name.data(), O_CLOEXEC);
        if (file >= 0)
            unlink(name.c_str());
    }
    // Reads here take what was written moments ago, from the page cache:
    // read-ahead beyond them would only fill pages for holes given back.
    if (file >= 0)
        (void)posix_fadvise(file, 0, 0, POSIX_FADV_RANDOM);
    // A failed Create leaves a negative value here, which the destructor and FreeSpace test for.
    m_nFile = file;
    return file >= 0;
}

// Can write less than `size`, so the count must be compared with it; only an interrupted call is
// repeated.
long long CTempFile::WriteAt(const char* bytes, std::size_t size, std::uint64_t offset) {
    ssize_t count;
    do
        count = pwrite(static_cast<int>(m_nFile), bytes, size, static_cast<off_t>(offset));
    while (count < 0 && errno == EINTR);
    return count;
}

long long CTempFile::ReadAt(char* bytes, std::size_t size, std::uint64_t offset) {
    ssize_t count;
    do
        count = pread(static_cast<int>(m_nFile), bytes, size, static_cast<off_t>(offset));
    while (count < 0 && errno == EINTR);
    return count;
}

// The file keeps its length, so other offsets stay valid, and a released range reads as zeros.
bool CTempFile::Release(std::uint64_t offset, std::uint64_t size) {
#ifdef FALLOC_FL_PUNCH_HOLE
    int result;
    do
        result = fallocate(static_cast<int>(m_nFile), FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE,
                           static_cast<off_t>(offset), static_cast<off_t>(size));
    while (result < 0 && errno == EINTR);
    return result == 0;
#else
    (void)offset;
    (void)size;
    return false;
#endif
}

std::uint64_t CTempFile::FreeSpace() const {
    struct statvfs volume {};
    if (m_nFile < 0 || fstatvfs(static_cast<int>(m_nFile), &volume) != 0)
        return 0;
    // f_bavail leaves out blocks reserved for root and counts in units of f_frsize.
    return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
}

std::string CTempFile::DefaultFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/var/tmp";
}
