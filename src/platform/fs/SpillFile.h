#pragma once

#include "platform/fs/TempFile.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

// An unlinked temporary file that holds byte strings for a while: writers
// on several threads put them in, one reader takes them out, in any order
// (once the writers are done, several readers may, through ReadInto).
// It is made on the first write (or by Open), in its folder; when it cannot
// be made or written, Write says so and the caller keeps its bytes itself.
//
// Each writer fills runs of the file of its own, one after the other, so
// that what one writer puts in lies together and the reader, reading ahead
// from one string, gets the ones written after it by the same writer. A
// run's count of bytes written tells the reader how far it may read ahead.
//
// Each string is read back once. While the disk has more than `roomy`
// bytes free, what was read back keeps its space: giving it back costs the
// reader several times what reading it does. The file looks at the free
// space again each time its writers or the reader have put a few megabytes
// more on the disk, and once it is less, gives back all it has read and from
// then on each block as it is read: the file then takes no more of its disk
// than the strings not read yet (and a block around each, and a batch of
// 64 KB read back and not given back yet), so that a file the reader writes
// on the same disk has the room it would have without it.
class CSpillFile {
public:
    struct Run {
        std::uint64_t m_nBegin = 0;
        std::uint64_t m_nEnd = 0;
        std::atomic<std::uint64_t> m_nWritten{0}; // from m_nBegin, by its one writer
    };
    // Where a written string lies.
    struct Extent {
        std::uint64_t m_nOffset = 0;
        std::uint64_t m_nSize = 0;
        const Run* m_pRun = nullptr;
    };
    // A writer's own place in the file, and what it has put in but not
    // written out yet (Flush).
    struct Cursor {
        Run* m_pRun = nullptr;
        std::string m_strPending;
        std::uint64_t m_nPendingAt = 0; // file offset of m_strPending
    };
    enum class ReadResult { Done, NotWritten, Failed };

    static constexpr std::uint64_t kRoomy = std::uint64_t{1} << 30;

    // `folder` empty: CTempFile::DefaultFolder().
    explicit CSpillFile(std::string folder, std::uint64_t roomy = kRoomy);
    ~CSpillFile();
    CSpillFile(const CSpillFile&) = delete;
    CSpillFile& operator=(const CSpillFile&) = delete;

    // Thread-safe, each thread with its own cursor: the bytes are gathered
    // and written out in blocks. False when the file cannot take them (it
    // could not be made, or a write failed before).
    bool Write(Cursor& cursor, std::string_view bytes, Extent& extent);
    // Writes out what the cursor has gathered, so that the reader can have
    // it; a writer that stops writing for a while calls it. Bytes that
    // cannot be written stay in memory, where the reader finds them.
    void Flush(Cursor& cursor);
    // Flushes, and tells the file that the cursor writes no more, so that
    // the room left in its run takes no disk space once the rest is read.
    void Finish(Cursor& cursor);
    // For one thread at a time, once for each extent: the bytes of `extent`,
    // valid until the next Read; NotWritten while its writer has not flushed
    // them.
    ReadResult Read(const Extent& extent, std::string_view& bytes);
    // What one of the readers below read ahead, of the run it read from last.
    struct Ahead {
        const Run* m_pRun = nullptr;
        std::uint64_t m_nAt = 0;
        std::string m_strBytes;
    };
    // For readers on several threads at once, once every writer has
    // finished, once for each extent: copies the bytes of `extent` to `out`,
    // which has room for them, reading ahead into the reader's `ahead`. Done
    // or Failed. GiveBack must follow, for a batch of extents read.
    ReadResult ReadInto(const Extent& extent, char* out, Ahead& ahead);
    void GiveBack(std::span<const Extent> extents);
    // The reader has written `bytes` more to its own file (those read from
    // here, and others): for the look at the free space.
    void Passed(std::uint64_t bytes);

    // Makes the file now rather than on the first write, for writers that
    // may not share the reader's descriptors (threads with tables of their
    // own): they must find it made. False when it cannot be made.
    bool Open();

    // The folder that a file of the name `file` lies in.
    static std::string FolderOf(const std::string& file);

    // What the writers have written to the file so far (not what they have
    // gathered and not flushed yet).
    std::uint64_t GetBytesWritten() const { return m_nFlushed.load(std::memory_order_relaxed); }

private:
    Run* NewRun(std::uint64_t size);
    bool ReadWhole(std::string& bytes, std::uint64_t at);
    const char* Stranded(const Extent& extent);
    void GiveBackOne(const Extent& extent);
    bool Filled(std::uint64_t block, std::uint64_t bytes);
    void Done(std::uint64_t begin, std::uint64_t end);
    bool DoneWith(std::uint64_t block) const;
    void LookAtRoom();
    void LeaveRun(const Run& run, std::uint64_t from);

    std::string m_strFolder;
    std::once_flag m_Opened;
    CTempFile m_File;
    std::atomic<bool> m_bBroken{false};
    std::mutex m_RunsLock;
    std::deque<Run> m_Runs;   // grows at the back, so runs stay in place
    std::uint64_t m_nEnd = 0; // of the runs handed out, under m_RunsLock
    // The reader's bytes read ahead, a window for each of the places it reads
    // at last: the walk's order goes from one writer's strings to another's,
    // and from one part of a run to another.
    struct Window {
        const Run* m_pRun = nullptr;
        std::uint64_t m_nAt = 0; // offset in the file
        std::string m_strBytes;
        std::uint64_t m_nUsed = 0; // when last read from, for the choice of one to reuse
    };
    std::vector<Window> m_vWindows;
    std::uint64_t m_nReads = 0;
    // Bytes done with of each block done with in part: read back by the
    // reader, or left unwritten by a writer that went on to another run.
    std::mutex m_BlocksLock;
    std::unordered_map<std::uint64_t, std::uint64_t> m_mapBlockRead;
    // Whole blocks done with and not given back yet.
    struct Range {
        std::uint64_t m_nBegin;
        std::uint64_t m_nEnd;
    };
    std::vector<Range> m_vDone;
    std::uint64_t m_nDoneBytes = 0;
    std::vector<bool> m_vDoneWith; // each block done with, given back or not
    // Whether blocks done with keep their space, the disk being roomy.
    const std::uint64_t m_nRoomy;
    std::atomic<bool> m_bKeeping{false};
    std::atomic<std::uint64_t> m_nFlushed{0}; // by the writers, also for the look at the room
    std::uint64_t m_nPassed = 0;              // by the reader
    // Blocks whose writing failed, by file offset; kept until the end.
    std::mutex m_StrandedLock;
    std::map<std::uint64_t, std::string> m_mapStranded;
    std::atomic<bool> m_bStranded{false};
};
