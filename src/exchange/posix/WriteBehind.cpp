#include "exchange/posix/WriteBehind.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <utility>

namespace {

// A buffer's size, and how many of them there are at most: the thread
// writes one while the next fills.
constexpr std::size_t kBufferSize = 512 << 10;
constexpr std::size_t kQueued = 2;
// How much is written to the cache before it is sent on to the disk.
constexpr std::uint64_t kWriteOutEvery = 8 << 20;

// A failure is 0, never -1, which glibc's stream would count as written.
ssize_t WriteThrough(void* cookie, const char* bytes, std::size_t size) {
    return static_cast<CWriteBehind*>(cookie)->Write(bytes, size) ? static_cast<ssize_t>(size) : 0;
}

int CloseThrough(void* cookie) {
    auto* behind = static_cast<CWriteBehind*>(cookie);
    const int error = behind->Drain();
    delete behind;
    if (error == 0)
        return 0;
    errno = error;
    return -1;
}

} // namespace

CWriteBehind::CWriteBehind(int fd) : m_nFd(fd) {
    m_strFilling.reserve(kBufferSize);
    try {
        m_Thread = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
}

CWriteBehind::~CWriteBehind() {
    {
        const std::lock_guard lock(m_Lock);
        m_bStop = true;
    }
    m_cvWork.notify_one();
    if (m_Thread.joinable())
        m_Thread.join();
}

std::FILE* CWriteBehind::OpenStream(int fd) {
    auto* behind = new CWriteBehind(fd);
    std::FILE* stream = fopencookie(behind, "w", {nullptr, &WriteThrough, nullptr, &CloseThrough});
    if (stream == nullptr) {
        delete behind;
        return nullptr;
    }
    // This object buffers: the stream's own buffer would copy every byte once
    // more.
    setvbuf(stream, nullptr, _IONBF, 0);
    return stream;
}

bool CWriteBehind::Write(const char* bytes, std::size_t size) {
    while (size != 0) {
        if (m_strFilling.size() == kBufferSize)
            Hand();
        const std::size_t part = std::min(size, kBufferSize - m_strFilling.size());
        m_strFilling.append(bytes, part);
        bytes += part;
        size -= part;
    }
    const std::lock_guard lock(m_Lock);
    if (m_nError == 0)
        return true;
    errno = m_nError;
    return false;
}

void CWriteBehind::Hand() {
    if (!m_Thread.joinable()) {
        if (!WriteNow(m_strFilling) && m_nError == 0)
            m_nError = errno != 0 ? errno : EIO;
        m_strFilling.clear();
        return;
    }
    std::unique_lock lock(m_Lock);
    m_cvDone.wait(lock, [this] { return m_Queue.size() < kQueued; });
    m_Queue.push_back(std::move(m_strFilling));
    if (m_vSpare.empty()) {
        m_strFilling = std::string();
        lock.unlock();
        m_strFilling.reserve(kBufferSize);
    } else {
        m_strFilling = std::move(m_vSpare.back());
        m_vSpare.pop_back();
        lock.unlock();
    }
    m_cvWork.notify_one();
}

int CWriteBehind::Drain() {
    if (!m_strFilling.empty())
        Hand();
    std::unique_lock lock(m_Lock);
    m_cvDone.wait(lock, [this] { return m_Queue.empty(); });
    return m_nError;
}

void CWriteBehind::Run() {
    std::unique_lock lock(m_Lock);
    for (;;) {
        m_cvWork.wait(lock, [this] { return m_bStop || !m_Queue.empty(); });
        if (m_bStop)
            return;
        const std::string& bytes = m_Queue.front();
        const bool failed = m_nError != 0;
        lock.unlock();
        // After a failure the rest only goes, unwritten: the file is lost.
        int error = 0;
        if (!failed && !WriteNow(bytes))
            error = errno != 0 ? errno : EIO;
        lock.lock();
        if (m_nError == 0)
            m_nError = error;
        std::string done = std::move(m_Queue.front());
        m_Queue.pop_front();
        done.clear();
        m_vSpare.push_back(std::move(done));
        m_cvDone.notify_one();
    }
}

// On the thread, or on the caller's without one.
bool CWriteBehind::WriteNow(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t wrote = write(m_nFd, bytes.data() + done, bytes.size() - done);
        if (wrote < 0 && errno == EINTR)
            continue;
        if (wrote <= 0) {
            if (wrote == 0)
                errno = EIO;
            return false;
        }
        done += static_cast<std::size_t>(wrote);
    }
    m_nOffset += done;
#ifdef SYNC_FILE_RANGE_WRITE
    if (m_nOffset - m_nStarted >= kWriteOutEvery) {
        // Only a head start for the sync at the end: a failure here is the
        // sync's to report.
        (void)sync_file_range(m_nFd, static_cast<off64_t>(m_nStarted),
                              static_cast<off64_t>(m_nOffset - m_nStarted), SYNC_FILE_RANGE_WRITE);
        m_nStarted = m_nOffset;
    }
#endif
    return true;
}
