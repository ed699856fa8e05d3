#include "platform/fs/SpillFile.h"

#include "model/PathSeparator.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace {

// A writer's run; the most the reader reads ahead from a string, large
// enough that the folders after it in the walk's order come with it; and
// how many such windows it keeps at once.
constexpr std::uint64_t kRunSize = 1 << 20;
constexpr std::uint64_t kWindowSize = 128 << 10;
constexpr std::size_t kBlockSize = 64 << 10; // a writer's bytes gathered for one write
constexpr std::size_t kWindows = 32;
// What the reader counts as done with at once: a page, a file system's
// usual block. Blocks done with are given back together once they add up to
// kReleaseBatch, in ranges as long as they run: a call for each block, which
// splits the cached pages around it, costs several times as much. The batch
// is all the disk space the file keeps beyond its unread strings.
constexpr std::uint64_t kReleaseBlock = 4096;
constexpr std::uint64_t kReleaseBatch = 64 << 10;
// The bytes the writers, or the reader, put on the disk between two looks at
// its free space while the file keeps what was read: far less than the room
// it keeps it in.
constexpr std::uint64_t kLookEvery = 16 << 20;

} // namespace

CSpillFile::CSpillFile(std::string folder, std::uint64_t roomy)
    : m_strFolder(folder.empty() ? CTempFile::DefaultFolder() : std::move(folder)),
      m_nRoomy(roomy) {}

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
        else
            m_bKeeping = m_File.FreeSpace() > m_nRoomy;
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
    // Counted here, once a block, rather than in Write: one count that every
    // writer bumps for each string crowds their caches.
    const std::uint64_t before = m_nFlushed.fetch_add(done, std::memory_order_relaxed);
    if (m_bKeeping.load(std::memory_order_relaxed) &&
        before / kLookEvery != (before + done) / kLookEvery) {
        const std::lock_guard lock(m_BlocksLock);
        LookAtRoom();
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
        const char* kept = m_bStranded.load(std::memory_order_acquire) ? Stranded(extent) : nullptr;
        if (kept == nullptr)
            return ReadResult::NotWritten;
        bytes = std::string_view(kept, extent.m_nSize);
        return ReadResult::Done;
    }
    // A window that holds the extent, else a new one: the bytes around it
    // that are still to be read, ahead first. A run holds the strings of each
    // subtree its writer listed one after the other, and the walk's order
    // may go from one of them to another and back, or from the end of the
    // run to its start: a writer that takes work from others takes what lies
    // later in that order first. Bytes read before are not read again (given
    // back, they would be holes, which cost pages of zeros).
    Window* window = nullptr;
    for (Window& candidate : m_vWindows)
        if (candidate.m_pRun == extent.m_pRun && extent.m_nOffset >= candidate.m_nAt &&
            end <= candidate.m_nAt + candidate.m_strBytes.size()) {
            window = &candidate;
            break;
        }
    if (window == nullptr) {
        std::uint64_t from = extent.m_nOffset;
        std::uint64_t until = std::max(std::min(written, extent.m_nOffset + kWindowSize), end);
        {
            const std::lock_guard lock(m_BlocksLock);
            for (std::uint64_t block = end / kReleaseBlock; block * kReleaseBlock < until; ++block)
                if (DoneWith(block)) {
                    until = std::max(block * kReleaseBlock, end);
                    break;
                }
            // Behind, in the room the window has left.
            const std::uint64_t room = kWindowSize - std::min(kWindowSize, until - from);
            const std::uint64_t lowest = from - std::min(from - run.m_nBegin, room);
            std::uint64_t block = from / kReleaseBlock; // holds the extent's first byte
            while (block * kReleaseBlock > lowest && !DoneWith(block - 1))
                --block;
            from = std::max(lowest, block * kReleaseBlock);
        }
        if (m_vWindows.size() < kWindows)
            window = &m_vWindows.emplace_back();
        else
            window = &*std::min_element(
                m_vWindows.begin(), m_vWindows.end(),
                [](const Window& a, const Window& b) { return a.m_nUsed < b.m_nUsed; });
        window->m_pRun = extent.m_pRun;
        window->m_nAt = from;
        window->m_strBytes.resize(until - from);
        if (!ReadWhole(window->m_strBytes, window->m_nAt)) {
            window->m_strBytes.clear();
            return ReadResult::Failed;
        }
    }
    window->m_nUsed = ++m_nReads;
    bytes = std::string_view(window->m_strBytes)
                .substr(extent.m_nOffset - window->m_nAt, extent.m_nSize);
    GiveBack(std::span(&extent, 1));
    return ReadResult::Done;
}

CSpillFile::ReadResult CSpillFile::ReadInto(const Extent& extent, char* out, Ahead& ahead) {
    const Run& run = *extent.m_pRun;
    const std::uint64_t written = run.m_nBegin + run.m_nWritten.load(std::memory_order_acquire);
    const std::uint64_t end = extent.m_nOffset + extent.m_nSize;
    if (end > written) {
        const char* kept = Stranded(extent);
        if (kept == nullptr)
            return ReadResult::Failed;
        std::memcpy(out, kept, extent.m_nSize);
        return ReadResult::Done;
    }
    // A reader's extents come mostly one after the other in a run: a read
    // each would cost several times the copy, and crowd the file's count of
    // users with the other readers'.
    if (ahead.m_pRun != extent.m_pRun || extent.m_nOffset < ahead.m_nAt ||
        end > ahead.m_nAt + ahead.m_strBytes.size()) {
        ahead.m_pRun = nullptr;
        ahead.m_nAt = extent.m_nOffset;
        ahead.m_strBytes.resize(std::max(std::min(written, extent.m_nOffset + kWindowSize), end) -
                                extent.m_nOffset);
        if (!ReadWhole(ahead.m_strBytes, ahead.m_nAt))
            return ReadResult::Failed;
        ahead.m_pRun = extent.m_pRun;
    }
    std::memcpy(out, ahead.m_strBytes.data() + (extent.m_nOffset - ahead.m_nAt), extent.m_nSize);
    return ReadResult::Done;
}

// Fills `bytes`, as long as it is, from the file at `at`.
bool CSpillFile::ReadWhole(std::string& bytes, std::uint64_t at) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const long long count = m_File.ReadAt(bytes.data() + done, bytes.size() - done, at + done);
        if (count <= 0)
            return false;
        done += static_cast<std::size_t>(count);
    }
    return true;
}

// The bytes of an extent whose block could not be written out, kept in
// memory to the end; null when they are not there.
const char* CSpillFile::Stranded(const Extent& extent) {
    const std::lock_guard lock(m_StrandedLock);
    auto block = m_mapStranded.upper_bound(extent.m_nOffset);
    if (block == m_mapStranded.begin())
        return nullptr;
    --block;
    if (extent.m_nOffset + extent.m_nSize > block->first + block->second.size())
        return nullptr;
    return block->second.data() + (extent.m_nOffset - block->first);
}

void CSpillFile::GiveBack(std::span<const Extent> extents) {
    const std::lock_guard lock(m_BlocksLock);
    for (const Extent& extent : extents)
        GiveBackOne(extent);
}

// The blocks that `extent` fills up with what was read back before go back
// to the file system. Extents do not overlap and each is read once, so a
// block whose count reaches its size holds nothing that is still wanted; a
// read ahead that meets it later gets zeros it never hands out. Under
// m_BlocksLock.
void CSpillFile::GiveBackOne(const Extent& extent) {
    if (extent.m_nSize == 0)
        return;
    const std::uint64_t begin = extent.m_nOffset;
    const std::uint64_t end = begin + extent.m_nSize;
    const std::uint64_t first = begin / kReleaseBlock;
    const std::uint64_t last = (end - 1) / kReleaseBlock;
    std::uint64_t from = first;
    std::uint64_t to = last + 1;
    if (!Filled(first, std::min(end, (first + 1) * kReleaseBlock) - begin))
        from = first + 1;
    if (last != first && !Filled(last, end - last * kReleaseBlock))
        to = last;
    if (from < to)
        Done(from * kReleaseBlock, to * kReleaseBlock);
}

// Adds the blocks of [begin, end) to those to give back, and gives them back
// once the batch is full. Under m_BlocksLock.
void CSpillFile::Done(std::uint64_t begin, std::uint64_t end) {
    if (m_vDoneWith.size() < end / kReleaseBlock)
        m_vDoneWith.resize(end / kReleaseBlock);
    for (std::uint64_t block = begin / kReleaseBlock; block < end / kReleaseBlock; ++block)
        m_vDoneWith[block] = true;
    if (m_bKeeping.load(std::memory_order_relaxed))
        return; // the blocks done with tell what to give back later
    m_nDoneBytes += end - begin;
    bool joined = false;
    for (Range& range : m_vDone) {
        if (range.m_nEnd == begin) {
            range.m_nEnd = end;
            joined = true;
        } else if (range.m_nBegin == end) {
            range.m_nBegin = begin;
            joined = true;
        }
        if (joined)
            break;
    }
    if (!joined)
        m_vDone.push_back({begin, end});
    if (m_nDoneBytes < kReleaseBatch)
        return;
    std::sort(m_vDone.begin(), m_vDone.end(),
              [](const Range& a, const Range& b) { return a.m_nBegin < b.m_nBegin; });
    std::size_t at = 0;
    while (at < m_vDone.size()) {
        const std::uint64_t from = m_vDone[at].m_nBegin;
        std::uint64_t to = m_vDone[at].m_nEnd;
        for (++at; at < m_vDone.size() && m_vDone[at].m_nBegin == to; ++at)
            to = m_vDone[at].m_nEnd;
        m_File.Release(from, to - from);
    }
    m_vDone.clear();
    m_nDoneBytes = 0;
}

void CSpillFile::Passed(std::uint64_t bytes) {
    if (!m_bKeeping.load(std::memory_order_relaxed))
        return;
    const std::uint64_t before = m_nPassed;
    m_nPassed += bytes;
    if (before / kLookEvery != m_nPassed / kLookEvery) {
        const std::lock_guard lock(m_BlocksLock);
        LookAtRoom();
    }
}

// While blocks done with keep their space: once the disk has less room than
// it should, they all go back, and from then on each as it is done with.
// Under m_BlocksLock.
void CSpillFile::LookAtRoom() {
    if (!m_bKeeping.load(std::memory_order_relaxed) || m_File.FreeSpace() > m_nRoomy)
        return;
    m_bKeeping = false;
    std::uint64_t block = 0;
    while (block < m_vDoneWith.size()) {
        if (!m_vDoneWith[block]) {
            ++block;
            continue;
        }
        const std::uint64_t first = block;
        while (block < m_vDoneWith.size() && m_vDoneWith[block])
            ++block;
        m_File.Release(first * kReleaseBlock, (block - first) * kReleaseBlock);
    }
}

// Under m_BlocksLock.
bool CSpillFile::DoneWith(std::uint64_t block) const {
    return block < m_vDoneWith.size() && m_vDoneWith[block];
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
        Done(block * kReleaseBlock, (block + 1) * kReleaseBlock);
}
