#include "platform/SpillFile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

namespace {

// A writer's run; the most the reader reads ahead from a string, large
// enough that the folders after it in the walk's order come with it; and
// the runs it reads ahead in at once.
constexpr std::uint64_t kRunSize = 1 << 20;
constexpr std::uint64_t kWindowSize = 128 << 10;
constexpr std::size_t kWindows = 32;

std::string DefaultFolder() {
    const char* folder = std::getenv("TMPDIR");
    return folder != nullptr && *folder != '\0' ? folder : "/var/tmp";
}

} // namespace

CSpillFile::CSpillFile(std::string folder)
    : m_strFolder(folder.empty() ? DefaultFolder() : std::move(folder)) {}

CSpillFile::~CSpillFile() {
    if (m_nFile >= 0)
        close(m_nFile);
}

std::string CSpillFile::FolderOf(const std::string& file) {
    const std::size_t slash = file.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : file.substr(0, slash);
}

bool CSpillFile::Open() {
    std::call_once(m_Opened, [this] {
        m_nFile = open(m_strFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (m_nFile < 0) { // a file system without O_TMPFILE: a name, gone at once
            std::string name = m_strFolder + "/.spacewarden-spill-XXXXXX";
            m_nFile = mkostemp(name.data(), O_CLOEXEC);
            if (m_nFile >= 0)
                unlink(name.c_str());
        }
        if (m_nFile < 0)
            m_bBroken = true;
    });
    return !m_bBroken.load(std::memory_order_relaxed);
}

CSpillFile::Run* CSpillFile::NewRun(std::uint64_t size) {
    const std::lock_guard lock(m_RunsLock);
    Run& run = m_Runs.emplace_back();
    run.m_nBegin = m_nEnd;
    run.m_nEnd = m_nEnd + size;
    m_nEnd = run.m_nEnd;
    return &run;
}

bool CSpillFile::Write(Cursor& cursor, std::string_view bytes, Extent& extent) {
    if (m_bBroken.load(std::memory_order_relaxed) || !Open())
        return false;
    Run* run = cursor.m_pRun;
    // Only this writer changes the count: a relaxed read of it is its own.
    if (run == nullptr ||
        run->m_nEnd - run->m_nBegin - run->m_nWritten.load(std::memory_order_relaxed) <
            bytes.size())
        run = cursor.m_pRun = NewRun(std::max<std::uint64_t>(kRunSize, bytes.size()));
    const std::uint64_t written = run->m_nWritten.load(std::memory_order_relaxed);
    const std::uint64_t offset = run->m_nBegin + written;
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t count = pwrite(m_nFile, bytes.data() + done, bytes.size() - done,
                                     static_cast<off_t>(offset + done));
        if (count < 0 && errno == EINTR)
            continue;
        if (count <= 0) {
            m_bBroken = true; // a full disk: the rest stays with the callers
            return false;
        }
        done += static_cast<std::size_t>(count);
    }
    // After the write: a reader that sees the count sees the bytes.
    run->m_nWritten.store(written + bytes.size(), std::memory_order_release);
    m_nWritten.fetch_add(bytes.size(), std::memory_order_relaxed);
    extent = {offset, bytes.size(), run};
    return true;
}

bool CSpillFile::Read(const Extent& extent, std::string_view& bytes) {
    const std::uint64_t end = extent.m_nOffset + extent.m_nSize;
    Window* window = nullptr;
    for (Window& candidate : m_vWindows)
        if (candidate.m_pRun == extent.m_pRun) {
            window = &candidate;
            break;
        }
    if (window == nullptr) {
        if (m_vWindows.size() < kWindows)
            window = &m_vWindows.emplace_back();
        else
            window = &*std::min_element(
                m_vWindows.begin(), m_vWindows.end(),
                [](const Window& a, const Window& b) { return a.m_nUsed < b.m_nUsed; });
        window->m_pRun = extent.m_pRun;
        window->m_strBytes.clear();
    }
    window->m_nUsed = ++m_nReads;
    if (extent.m_nOffset < window->m_nAt || end > window->m_nAt + window->m_strBytes.size()) {
        // Ahead as far as the run is written now (those bytes stay as they
        // are), and no further than a window.
        const Run& run = *extent.m_pRun;
        const std::uint64_t written = run.m_nBegin + run.m_nWritten.load(std::memory_order_acquire);
        const std::uint64_t until =
            std::max(std::min(written, extent.m_nOffset + kWindowSize), end);
        window->m_nAt = extent.m_nOffset;
        window->m_strBytes.resize(until - extent.m_nOffset);
        std::size_t done = 0;
        while (done < window->m_strBytes.size()) {
            const ssize_t count =
                pread(m_nFile, window->m_strBytes.data() + done, window->m_strBytes.size() - done,
                      static_cast<off_t>(window->m_nAt + done));
            if (count < 0 && errno == EINTR)
                continue;
            if (count <= 0) {
                window->m_strBytes.clear();
                return false;
            }
            done += static_cast<std::size_t>(count);
        }
    }
    bytes = std::string_view(window->m_strBytes)
                .substr(extent.m_nOffset - window->m_nAt, extent.m_nSize);
    return true;
}
