// The export's tail: what the frontier has not passed when the walk ends,
// most of the file on a large tree, since workers list far ahead of it.
// Every folder is listed by then and every subtree's size known, so the
// rest is cut, in the walk's order, into pieces of about m_nTailPiece bytes.
// Threads of their own gather each piece (the bytes read back from memory
// or the spill file, the records passed freed) while the calling thread
// hands the pieces to the sink in order: on one thread, the reads, the
// cache misses of records listed long ago and their frees took most of it.

#include "scan/walk/WalkState.h"

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

// One step of the rest, in the walk's order.
struct CParallelWalk::TailStep {
    enum class Kind : std::uint8_t {
        Subtree,  // a walked folder and everything below it
        Open,     // a walked folder alone: its subfolders are steps of their own
        Close,    // the end of a folder opened before (on the frontier's path, or Open)
        Unwalked, // a subfolder counted but not walked
    };
    Kind m_nKind;
    Record* m_pRecord;   // null for an Unwalked slot without a mark
    const char* m_pName; // of an Unwalked slot
};

enum class CParallelWalk::TailKind : std::uint8_t { Folder, Unwalked, End };

// What the sink gets of one step, its texts in the piece's bytes.
struct CParallelWalk::TailEntry {
    TailKind m_nKind;
    UnwalkedReason m_nReason;
    std::uint32_t m_nFiles;
    std::uint64_t m_nFilesAllocated; // for an unwalked folder: its device
    std::size_t m_nName;             // offsets in the piece's bytes
    std::size_t m_nNameSize;
    std::size_t m_nBytes;
    std::size_t m_nBytesSize;
};

struct CParallelWalk::TailPiece {
    std::size_t m_nFirst = 0; // its steps
    std::size_t m_nEnd = 0;
    std::uint64_t m_nWeight = 0; // about its bytes, for room made at once
    struct Buffers {
        std::string m_strBytes;
        std::vector<TailEntry> m_vEntries;
        std::vector<CSpillFile::Extent> m_vRead; // to give back together
    } m_Out;
    bool m_bFailed = false; // a read back failed
    bool m_bReady = false;  // under the pieces' lock
};

void CParallelWalk::EmitRest() {
    if (m_vEmitting.empty())
        return;
    std::vector<TailStep> steps = CutRest();
    // Pieces of about m_nTailPiece bytes; a step without bytes of its own
    // counts for a little, so that a piece of marks alone stays short.
    constexpr std::uint64_t kStepWeight = 64;
    std::vector<TailPiece> pieces;
    std::size_t first = 0;
    std::uint64_t weight = 0;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const TailStep& step = steps[i];
        weight += kStepWeight;
        if (step.m_nKind == TailStep::Kind::Subtree)
            weight += step.m_pRecord->m_nSubtreeBytes;
        else if (step.m_nKind == TailStep::Kind::Open)
            weight += step.m_pRecord->m_pListing->m_Spilled.m_nSize;
        if (weight >= m_Settings.m_nTailPiece || i + 1 == steps.size()) {
            TailPiece& piece = pieces.emplace_back();
            piece.m_nFirst = std::exchange(first, i + 1);
            piece.m_nEnd = i + 1;
            piece.m_nWeight = std::exchange(weight, 0);
        }
    }
    const std::size_t count = pieces.size();

    // A few threads keep up with the sink; each more costs memory, as do
    // the pieces gathered and not handed on yet, which are bounded.
    const std::size_t gatherers = std::min<std::size_t>(m_vWorkers.size(), 7) - 1;
    const std::size_t most = 2 * std::max<std::size_t>(gatherers, 1);
    // A gatherer takes the next piece once there is room for it, so that
    // any one of them may go on when a piece is handed on: waking them all
    // at each piece cost the calling thread a third of its time.
    std::mutex piecesLock;
    std::condition_variable ready; // a piece gathered
    std::condition_variable room;  // a piece handed on
    std::size_t next = 0;          // to gather, under piecesLock
    std::size_t handed = 0;        // under piecesLock
    // The bytes of pieces handed on go to later ones: memory freed and
    // taken again, page by page, costs the threads that fault pages in
    // while another unmaps them.
    std::mutex spareLock;
    std::vector<TailPiece::Buffers> spares;
    spares.reserve(count);
    const auto reuse = [&](TailPiece& piece) {
        const std::lock_guard lock(spareLock);
        if (!spares.empty()) {
            piece.m_Out = std::move(spares.back());
            spares.pop_back();
        }
    };
    // Nothing thrown may end a thread of the walk: the walk fails instead,
    // and what is gathered after that only lets its records go.
    const auto gatherCaught = [&](TailPiece& piece, const std::vector<TailStep>& steps,
                                  std::vector<Emitted>& stack, CSpillFile::Ahead& ahead) {
        try {
            reuse(piece);
            GatherPiece(piece, steps, stack, ahead);
        } catch (const std::bad_alloc&) {
            Fail(ENOMEM);
        } catch (const std::exception&) {
            Fail(EIO);
        }
    };
    const auto gather = [&] {
        std::vector<Emitted> stack;
        CSpillFile::Ahead ahead;
        for (;;) {
            std::size_t at = 0;
            {
                std::unique_lock lock(piecesLock);
                room.wait(lock, [&] { return next == count || next < handed + most; });
                if (next == count)
                    return;
                at = next++;
            }
            gatherCaught(pieces[at], steps, stack, ahead);
            {
                const std::lock_guard lock(piecesLock);
                pieces[at].m_bReady = true;
            }
            ready.notify_one();
        }
    };
    std::vector<std::thread> threads;
    for (std::size_t i = 0; i < gatherers; ++i) {
        try {
            threads.push_back(StartThread(gather));
        } catch (const std::exception&) {
            break; // the calling thread gathers what no other does
        }
    }
    std::vector<Emitted> stack;
    CSpillFile::Ahead ahead;
    CEntrySink& sink = *m_Settings.m_pSink;
    for (std::size_t at = 0; at < count; ++at) {
        TailPiece& piece = pieces[at];
        if (threads.empty()) {
            gatherCaught(piece, steps, stack, ahead);
        } else {
            std::unique_lock lock(piecesLock);
            ready.wait(lock, [&] { return piece.m_bReady; });
        }
        if (piece.m_bFailed)
            Fail(EIO); // a sink given a broken folder would write a wrong file
        if (!ShouldStop())
            for (const TailEntry& entry : piece.m_Out.m_vEntries) {
                const std::string_view name(piece.m_Out.m_strBytes.data() + entry.m_nName,
                                            entry.m_nNameSize);
                if (entry.m_nKind == TailKind::End)
                    sink.EndFolder();
                else if (entry.m_nKind == TailKind::Unwalked)
                    sink.AddUnwalkedFolder(name, entry.m_nReason, entry.m_nFilesAllocated);
                else
                    sink.AddPreparedFolder(
                        {name,
                         std::string_view(piece.m_Out.m_strBytes.data() + entry.m_nBytes,
                                          entry.m_nBytesSize),
                         entry.m_nFiles, entry.m_nFilesAllocated});
            }
        // The sink's file grows on the spill file's disk.
        m_pSpill->Passed(piece.m_Out.m_strBytes.size());
        // The folders it closes go once the steps below them are gathered,
        // since those read their names.
        for (std::size_t i = piece.m_nFirst; i < piece.m_nEnd; ++i)
            if (steps[i].m_nKind == TailStep::Kind::Close)
                Release(steps[i].m_pRecord);
        {
            const std::lock_guard lock(spareLock);
            TailPiece::Buffers& spare = spares.emplace_back(std::move(piece.m_Out));
            spare.m_strBytes.clear();
            spare.m_vEntries.clear();
            spare.m_vRead.clear();
        }
        {
            const std::lock_guard lock(piecesLock);
            handed = at + 1;
        }
        room.notify_one();
    }
    room.notify_all(); // to the gatherers still waiting: nothing is left
    for (std::thread& thread : threads)
        thread.join();
    m_vEmitting.clear();
}

// The rest in the walk's order, from the frontier's path down: each
// subfolder not handed on yet is one step, but one with more than a piece's
// bytes below it, which opens and is cut in turn.
std::vector<CParallelWalk::TailStep> CParallelWalk::CutRest() {
    std::vector<TailStep> steps;
    std::vector<Emitted> open = m_vEmitting;
    while (!open.empty()) {
        Emitted& at = open.back();
        Record* const record = at.m_pRecord;
        if (at.m_nNext == record->m_nChildren) {
            steps.push_back({TailStep::Kind::Close, record, nullptr});
            open.pop_back();
            continue;
        }
        Record::Child& child = record->m_pChildren[at.m_nNext++];
        Record* const next = child.m_pRecord.load(std::memory_order_acquire);
        if (next == nullptr || next->m_pListing->m_bUnwalked)
            steps.push_back({TailStep::Kind::Unwalked, next, child.m_pName});
        else if (next->m_nSubtreeBytes <= m_Settings.m_nTailPiece || next->m_nChildren == 0)
            steps.push_back({TailStep::Kind::Subtree, next, nullptr});
        else {
            steps.push_back({TailStep::Kind::Open, next, nullptr});
            open.push_back({next, 0}); // `at` is not used after this
        }
    }
    return steps;
}

// The entries of a piece's steps, with their bytes; the records passed go
// but those of Close steps, which the thread that hands the piece on frees.
// After a stop the records go all the same and nothing is read.
void CParallelWalk::GatherPiece(TailPiece& piece, const std::vector<TailStep>& steps,
                                std::vector<Emitted>& stack, CSpillFile::Ahead& ahead) {
    piece.m_Out.m_strBytes.reserve(piece.m_nWeight);
    for (std::size_t i = piece.m_nFirst; i < piece.m_nEnd; ++i) {
        const TailStep& step = steps[i];
        switch (step.m_nKind) {
        case TailStep::Kind::Close:
            AddTailEntry(piece, TailKind::End, {});
            break;
        case TailStep::Kind::Unwalked:
            GatherUnwalked(piece, step.m_pRecord, step.m_pName);
            break;
        case TailStep::Kind::Open:
            GatherFolder(piece, step.m_pRecord, ahead);
            break;
        case TailStep::Kind::Subtree:
            GatherFolder(piece, step.m_pRecord, ahead);
            stack.push_back({step.m_pRecord, 0});
            while (!stack.empty()) {
                Emitted& at = stack.back();
                Record* const record = at.m_pRecord;
                if (at.m_nNext == record->m_nChildren) {
                    AddTailEntry(piece, TailKind::End, {});
                    stack.pop_back();
                    Release(record); // passed, and all below it
                    continue;
                }
                Record::Child& child = record->m_pChildren[at.m_nNext++];
                Record* const next = child.m_pRecord.load(std::memory_order_acquire);
                if (next == nullptr || next->m_pListing->m_bUnwalked) {
                    GatherUnwalked(piece, next, child.m_pName);
                    continue;
                }
                GatherFolder(piece, next, ahead);
                stack.push_back({next, 0}); // `at` is not used after this
            }
            break;
        }
    }
    if (!piece.m_Out.m_vRead.empty())
        m_pSpill->GiveBack(piece.m_Out.m_vRead);
}

// A listed folder's entry and the bytes the sink prepared for it; its
// listing goes.
void CParallelWalk::GatherFolder(TailPiece& piece, Record* record, CSpillFile::Ahead& ahead) {
    Listing* listing = record->m_pListing;
    TailEntry& entry = AddTailEntry(piece, TailKind::Folder, record->m_pName);
    entry.m_nFiles = listing->m_nFiles;
    entry.m_nFilesAllocated = listing->m_nFilesAllocated;
    const std::size_t size = listing->m_Spilled.m_nSize;
    if (!ShouldStop()) {
        entry.m_nBytes = piece.m_Out.m_strBytes.size();
        entry.m_nBytesSize = size;
        piece.m_Out.m_strBytes.resize(entry.m_nBytes + size);
        char* out = piece.m_Out.m_strBytes.data() + entry.m_nBytes;
        if (listing->m_pPrepared) {
            std::memcpy(out, listing->m_pPrepared.get(), size);
        } else if (m_pSpill->ReadInto(listing->m_Spilled, out, ahead) ==
                   CSpillFile::ReadResult::Done) {
            piece.m_Out.m_vRead.push_back(listing->m_Spilled);
        } else {
            piece.m_bFailed = true;
        }
    }
    if (listing->m_pHeld != nullptr)
        listing->m_pHeld->fetch_sub(size, std::memory_order_relaxed);
    std::destroy_at(std::exchange(record->m_pListing, nullptr));
}

// A subfolder not walked: its mark's reason, or unreadable for a slot that
// never got one.
void CParallelWalk::GatherUnwalked(TailPiece& piece, Record* mark, const char* name) {
    TailEntry& entry = AddTailEntry(piece, TailKind::Unwalked, name);
    if (mark == nullptr)
        return;
    entry.m_nReason = mark->m_pListing->m_nReason;
    entry.m_nFilesAllocated = mark->m_pListing->m_nFilesAllocated;
    std::destroy_at(std::exchange(mark->m_pListing, nullptr));
    Release(mark);
}

CParallelWalk::TailEntry& CParallelWalk::AddTailEntry(TailPiece& piece, TailKind kind,
                                                      const char* name) {
    TailEntry& entry = piece.m_Out.m_vEntries.emplace_back();
    entry = {kind, UnwalkedReason::Unreadable, 0, 0, piece.m_Out.m_strBytes.size(), 0, 0, 0};
    if (name != nullptr) {
        entry.m_nNameSize = std::strlen(name);
        piece.m_Out.m_strBytes.append(name, entry.m_nNameSize);
    }
    return entry;
}
