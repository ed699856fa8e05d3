#include "platform/fs/SpillFile.h"

#include "model/PathSeparator.h"

#include <algorithm>
#include <utility>

namespace {

// A writer's run; the most the reader reads ahead from a string, large
// enough that the folders after it in the walk's order come with it; and
// the runs it reads ahead in at once.
constexpr std::uint64_t kRunSize = 1 << 20;
constexpr std::uint64_t kWindowSize = 128 << 10;
constexpr std::size_t kBlockSize = 64 << 10; // a writer's bytes gathered for one write
constexpr std::size_t kWindows = 32;
// What the reader gives back at once: a page, a file system's usual block.
constexpr std::uint64_t kReleaseBlock = 4096;

} // namespace

CSpillFile::CSpillFile(std::string folder)
    : m_strFolder(folder.empty() ? CTempFile::DefaultFolder() : std::move(folder)) {}

CSpillFile::~CSpillFile() = default;

std::string CSpillFile::FolderOf(const std::string& file) {
    const std::size_t slash = file.find_last_of(kPathSeparators);
    if (slash == std::string::npos)
        return ".";
    return slash == 0 || (kPathSeparator == '\\' && slash == 2 && file[1] == ':')
               ? file.substr(0, slash + 1)
               : file.substr(0, slash);
}

bool CSpillFile::Open() {
    std::call_once(m_Opened, [this] {
        if (!m_File.Create(m_strFolder))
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
    const auto room = [&] {
        return run->m_nEnd - cursor.m_nPendingAt - cursor.m_strPending.size();
    };
    if (run == nullptr || room() < bytes.size()) {
        Flush(cursor);
        if (run != nullptr)
            LeaveRun(*run, cursor.m_nPendingAt);
        run = cursor.m_pRun = NewRun(std::max<std::uint64_t>(kRunSize, bytes.size()));
        cursor.m_nPendingAt = run->m_nBegin;
    }
    extent = {cursor.m_nPendingAt + cursor.m_strPending.size(), bytes.size(), run};
    cursor.m_strPending.append(bytes);
    m_nWritten.fetch_add(bytes.size(), std::memory_order_relaxed);
    if (cursor.m_strPending.size() >= kBlockSize)
        Flush(cursor);
    return true;
}

void CSpillFile::Flush(Cursor& cursor) {
    std::string& pending = cursor.m_strPending;
    const std::size_t size = pending.size();
    if (size == 0)
        return;
    std::size_t done = 0;
    while (done < size && !m_bBroken.load(std::memory_order_relaxed)) {
        const long long count =
            m_File.WriteAt(pending.data() + done, size - done, cursor.m_nPendingAt + done);
        if (count <= 0)
            m_bBroken = true; // a full disk: what comes later stays with the writers
        else
            done += static_cast<std::size_t>(count);
    }
    if (done == size) {
        // After the write: a reader that sees the count sees the bytes.
        Run& run = *cursor.m_pRun;
        run.m_nWritten.store(cursor.m_nPendingAt + size - run.m_nBegin, std::memory_order_release);
    } else {
        const std::lock_guard lock(m_StrandedLock);
        m_mapStranded.emplace(cursor.m_nPendingAt, std::move(pending));
        m_bStranded.store(true, std::memory_order_release);
    }
    cursor.m_nPendingAt += size;
    pending.clear();
}

void CSpillFile::Finish(Cursor& cursor) {
    Flush(cursor);
    if (cursor.m_pRun != nullptr)
        LeaveRun(*cursor.m_pRun, cursor.m_nPendingAt);
    cursor.m_pRun = nullptr;
}

CSpillFile::ReadResult CSpillFile::Read(const Extent& extent, std::string_view& bytes) {
    const std::uint64_t end = extent.m_nOffset + extent.m_nSize;
    const Run& run = *extent.m_pRun;
    const std::uint64_t written = run.m_nBegin + run.m_nWritten.load(std::memory_order_acquire);
    if (end > written) {
        if (!m_bStranded.load(std::memory_order_acquire))
            return ReadResult::NotWritten;
        const std::lock_guard lock(m_StrandedLock);
        auto block = m_mapStranded.upper_bound(extent.m_nOffset);
        if (block == m_mapStranded.begin())
            return ReadResult::NotWritten;
        --block;
        if (end > block->first + block->second.size())
            return ReadResult::NotWritten;
        bytes =
            std::string_view(block->second).substr(extent.m_nOffset - block->first, extent.m_nSize);
        return ReadResult::Done;
    }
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
        const std::uint64_t until =
            std::max(std::min(written, extent.m_nOffset + kWindowSize), end);
        window->m_nAt = extent.m_nOffset;
        window->m_strBytes.resize(until - extent.m_nOffset);
        std::size_t done = 0;
        while (done < window->m_strBytes.size()) {
            const long long count =
                m_File.ReadAt(window->m_strBytes.data() + done, window->m_strBytes.size() - done,
                              window->m_nAt + done);
            if (count <= 0) {
                window->m_strBytes.clear();
                return ReadResult::Failed;
            }
            done += static_cast<std::size_t>(count);
        }
    }
    bytes = std::string_view(window->m_strBytes)
                .substr(extent.m_nOffset - window->m_nAt, extent.m_nSize);
    GiveBack(extent);
    return ReadResult::Done;
}

// The blocks that `extent` fills up with what was read back before go back
// to the file system. Extents do not overlap and each is read once, so a
// block whose count reaches its size holds nothing that is still wanted; a
// read ahead that meets it later gets zeros it never hands out.
void CSpillFile::GiveBack(const Extent& extent) {
    if (extent.m_nSize == 0)
        return;
    const std::uint64_t begin = extent.m_nOffset;
    const std::uint64_t end = begin + extent.m_nSize;
    const std::uint64_t first = begin / kReleaseBlock;
    const std::uint64_t last = (end - 1) / kReleaseBlock;
    const std::lock_guard lock(m_BlocksLock);
    std::uint64_t from = first;
    std::uint64_t to = last + 1;
    if (!Filled(first, std::min(end, (first + 1) * kReleaseBlock) - begin))
        from = first + 1;
    if (last != first && !Filled(last, end - last * kReleaseBlock))
        to = last;
    if (from < to)
        m_File.Release(from * kReleaseBlock, (to - from) * kReleaseBlock);
}

// Counts `bytes` more of `block` as done with (read back, or never to be
// written); true when that completes it. Under m_BlocksLock.
bool CSpillFile::Filled(std::uint64_t block, std::uint64_t bytes) {
    if (bytes == kReleaseBlock)
        return true;
    const auto at = m_mapBlockRead.try_emplace(block, 0).first;
    at->second += bytes;
    if (at->second < kReleaseBlock)
        return false;
    m_mapBlockRead.erase(at);
    return true;
}

// A writer leaves `run` with its bytes from `from` on never written. Those
// of them in the block that holds its last bytes count as done with, or that
// block, read back all but them, would keep its disk space to the end: a
// few kilobytes for each run, which a disk with room for the export alone
// does not have when most folders go through this file.
void CSpillFile::LeaveRun(const Run& run, std::uint64_t from) {
    if (from % kReleaseBlock == 0 || from >= run.m_nEnd)
        return;
    const std::uint64_t block = from / kReleaseBlock;
    const std::uint64_t unused = std::min((block + 1) * kReleaseBlock, run.m_nEnd) - from;
    const std::lock_guard lock(m_BlocksLock);
    if (Filled(block, unused))
        m_File.Release(block * kReleaseBlock, kReleaseBlock);
}
