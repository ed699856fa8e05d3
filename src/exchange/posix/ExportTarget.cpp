#include "exchange/ExportTarget.h"

#include "exchange/posix/WriteBehind.h"
#include "model/PathSeparator.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

int ErrnoOr(int fallback) {
    return errno != 0 ? errno : fallback;
}

// The folder and the last component of `path`, as open and rename need them.
std::pair<std::string, std::string> SplitPath(const std::string& path) {
    const std::size_t slash = path.find_last_of(kPathSeparators);
    if (slash == std::string::npos)
        return {".", path};
    const bool top =
        slash == 0 || (kPathSeparator == '\\' && slash == 2 && path[1] == ':'); // "/" or "C:\\"
    return {path.substr(0, top ? slash + 1 : slash), path.substr(slash + 1)};
}

} // namespace

CExportTarget::CExportTarget(std::string path) : m_strPath(std::move(path)) {}

CExportTarget::~CExportTarget() {
    Abandon();
}

int CExportTarget::Open(const std::atomic<bool>* cancel) {
    m_pCancel = cancel;
    std::string path = m_strPath;
    struct stat status {};
    if (lstat(path.c_str(), &status) != 0) {
        if (errno != ENOENT)
            return ErrnoOr(EIO);
        status.st_mode = 0; // a new file
    } else if (S_ISLNK(status.st_mode)) {
        // Written through: the file the link names is the one replaced, the
        // link stays. A link to nothing is left to the in-place open to refuse.
        std::unique_ptr<char, decltype(&std::free)> resolved(realpath(path.c_str(), nullptr),
                                                             &std::free);
        if (resolved == nullptr || stat(resolved.get(), &status) != 0)
            return OpenInPlace();
        path = resolved.get();
    }
    const bool existed = status.st_mode != 0;
    if (existed && !S_ISREG(status.st_mode))
        return OpenInPlace();
    const auto [folder, name] = SplitPath(path);
    if (name.empty())
        return EISDIR;
    const int error = OpenReplacing(folder, name, status.st_mode & 07777, existed);
    if (error == 0 && existed)
        DropReplacedPages(status.st_dev, status.st_ino);
    return error;
}

// The rename drops the cached pages of the file it replaces, which for a file
// of tens of megabytes costs the commit several milliseconds: they go now, on
// a thread of their own, while the export is made. Only a hint: a file that
// cannot be opened, or is not the one looked at, keeps them.
void CExportTarget::DropReplacedPages(dev_t device, ino_t inode) {
    const auto drop = [folder = m_nFolderFd, name = m_strName, device, inode] {
        const int fd =
            openat(folder, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return;
        struct stat status {};
        if (fstat(fd, &status) == 0 && S_ISREG(status.st_mode) && status.st_dev == device &&
            status.st_ino == inode)
            (void)posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
        close(fd);
    };
    try {
        m_Dropping = std::thread(drop);
    } catch (const std::system_error&) {
    }
}

int CExportTarget::OpenReplacing(const std::string& folder, const std::string& name, mode_t mode,
                                 bool existed) {
    m_nFolderFd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (m_nFolderFd < 0)
        return ErrnoOr(EIO);
    int fd = -1;
    for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
        m_strTemporary = name + ".part-" + std::to_string(getpid()) + "-" + std::to_string(attempt);
        fd = openat(m_nFolderFd, m_strTemporary.c_str(),
                    O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST)
            break;
    }
    if (fd < 0) {
        const int error = ErrnoOr(EEXIST);
        m_strTemporary.clear();
        Abandon();
        return error;
    }
    m_strName = name;
    m_bExisted = existed;
    // A private file stays private; a new one gets what the umask allows.
    if (existed)
        (void)fchmod(fd, mode);
    // Written on a thread of its own: the caller makes the next bytes while
    // the system takes these.
    m_nFile = fd;
    try {
        m_pStream = CWriteBehind::OpenStream(fd);
    } catch (const std::bad_alloc&) {
        errno = ENOMEM;
    }
    if (m_pStream == nullptr) {
        const int error = ErrnoOr(ENOMEM);
        Abandon();
        return error;
    }
    return 0;
}

int CExportTarget::OpenInPlace() {
    struct stat status {};
    if (m_pCancel != nullptr && stat(m_strPath.c_str(), &status) == 0 && S_ISFIFO(status.st_mode))
        return OpenFifo();
    // Never created, truncated or removed here: what is written goes to the
    // device or the pipe as it comes. A FIFO waits for its reader.
    const int fd = open(m_strPath.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return ErrnoOr(EIO);
    m_pStream = fdopen(fd, "wb");
    if (m_pStream == nullptr) {
        const int error = ErrnoOr(ENOMEM);
        close(fd);
        return error;
    }
    return 0;
}

namespace {

// A FIFO's writing end that waits for room in steps, ending on a cancel.
struct FifoSink {
    int m_nFd;
    const std::atomic<bool>* m_pCancel;
};

// A stream's write function says a failure with 0, never -1: glibc's stream
// counts what it returns as written, and -1 made it copy beyond the bytes it
// was given.
ssize_t WriteFifo(void* cookie, const char* bytes, std::size_t size) {
    auto* sink = static_cast<FifoSink*>(cookie);
    std::size_t done = 0;
    while (done < size) {
        if (sink->m_pCancel->load()) {
            errno = ECANCELED;
            return 0;
        }
        const ssize_t wrote = write(sink->m_nFd, bytes + done, size - done);
        if (wrote > 0) {
            done += static_cast<std::size_t>(wrote);
        } else if (wrote < 0 && errno == EAGAIN) {
            pollfd room{sink->m_nFd, POLLOUT, 0};
            poll(&room, 1, 100);
        } else if (wrote < 0 && errno != EINTR) {
            return 0;
        }
    }
    return static_cast<ssize_t>(done);
}

int CloseFifo(void* cookie) {
    auto* sink = static_cast<FifoSink*>(cookie);
    const int closed = close(sink->m_nFd);
    delete sink;
    return closed;
}

} // namespace

int CExportTarget::OpenFifo() {
    // Without a reader an open that does not wait fails with ENXIO: tried
    // again until one comes or the job is cancelled.
    int fd;
    while ((fd = open(m_strPath.c_str(), O_WRONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC)) < 0) {
        if (errno != ENXIO && errno != EINTR)
            return ErrnoOr(EIO);
        if (m_pCancel->load())
            return ECANCELED;
        poll(nullptr, 0, 100);
    }
    auto* sink = new FifoSink{fd, m_pCancel};
    m_pStream = fopencookie(sink, "w", {nullptr, &WriteFifo, nullptr, &CloseFifo});
    if (m_pStream == nullptr) {
        const int error = ErrnoOr(ENOMEM);
        CloseFifo(sink);
        return error;
    }
    return 0;
}

int CExportTarget::Commit(bool sync, const std::function<bool()>& proceed) {
    if (m_pStream == nullptr)
        return EBADF;
    errno = 0;
    int error = 0;
    // A write that failed may have left nothing to flush.
    if (std::fflush(m_pStream) != 0 || std::ferror(m_pStream))
        error = ErrnoOr(EIO);
    // Closing the stream waits for the write-behind thread to write the rest.
    const int closed = std::fclose(m_pStream);
    m_pStream = nullptr;
    if (error == 0 && closed != 0)
        error = ErrnoOr(EIO);
    if (error == 0 && sync && Replaces() && fsync(m_nFile) != 0)
        error = ErrnoOr(EIO);
    if (m_nFile >= 0 && close(std::exchange(m_nFile, -1)) != 0 && error == 0)
        error = ErrnoOr(EIO);
    if (error == 0 && proceed && !proceed())
        error = ECANCELED;
    if (m_Dropping.joinable())
        m_Dropping.join();
    if (error == 0 && Replaces() &&
        renameat(m_nFolderFd, m_strTemporary.c_str(), m_nFolderFd, m_strName.c_str()) != 0)
        error = ErrnoOr(EIO);
    if (error == 0)
        m_strTemporary.clear();
    Abandon();
    return error;
}

void CExportTarget::Abandon() {
    if (m_Dropping.joinable())
        m_Dropping.join(); // it uses the folder's descriptor
    if (m_pStream != nullptr) {
        std::fclose(m_pStream);
        m_pStream = nullptr;
    }
    if (m_nFile >= 0)
        close(std::exchange(m_nFile, -1));
    if (!m_strTemporary.empty()) {
        unlinkat(m_nFolderFd, m_strTemporary.c_str(), 0);
        m_strTemporary.clear();
    }
    if (m_nFolderFd >= 0) {
        close(m_nFolderFd);
        m_nFolderFd = -1;
    }
}
