// How idle workers find work: each walks its own frames depth first, and one
// with nothing left takes half the remaining subfolders of the shallowest
// folder another worker holds open (with a sink, the shallowest of all, the
// first in the walk's order among equals: see Steal). A worker that the walk starts first
// takes a descriptor table of its own when it can; the calling thread keeps
// the process's, which the rest of the program uses.

#include "scan/walk/WalkState.h"

#include <cerrno>
#include <exception>
#include <mutex>
#include <new>

void CParallelWalk::RunWorker(Worker& worker) {
    if (m_nSharedRoot != CFileSystem::NO_FOLDER && &worker != m_vWorkers[0].get())
        worker.m_bOwnTable = m_FileSystem.OwnDescriptors();
    try {
        unsigned idle = 0;
        const bool emits =
            m_Settings.m_pSink != nullptr && !m_bOwnEmitter && &worker == m_vWorkers[0].get();
        while (!ShouldStop()) {
            if (emits)
                Emit();
            if (Step(worker) || Steal(worker)) {
                idle = 0;
                continue;
            }
            if (m_nActive.load() == 0)
                break;
            // Nothing to take yet: others are listing. What this worker has
            // gathered for the spill file goes out meanwhile, so that the
            // frontier need not wait for it.
            if (m_pSpill != nullptr)
                m_pSpill->Flush(worker.m_SpillCursor);
            WaitAWhile(idle);
        }
    } catch (const std::bad_alloc&) {
        Fail(ENOMEM);
    } catch (const std::exception&) {
        Fail(EIO); // nothing else is thrown on a worker; it must not end the process
    }
    {
        std::lock_guard guard(worker.m_Lock);
        for (const Frame& frame : worker.m_vFrames)
            m_FileSystem.CloseFolder(frame.m_nFolder);
        worker.m_vFrames.clear();
        worker.m_nOpen = 0;
    }
    if (m_pSpill != nullptr)
        m_pSpill->Finish(worker.m_SpillCursor); // this worker lists no more
    m_nWalking.fetch_sub(1);
    // A stopped walk's workers leave together, once none walks any more.
    // (Threads that ended while others still walked, with the descriptors
    // all taken, made the sanitized build report a broken thread state
    // about one run in three; the cause is not known.)
    while (ShouldStop() && m_nWalking.load() != 0)
        std::this_thread::yield();
}

// Takes half of the remaining subfolders of the shallowest folder another
// worker holds open, with a descriptor of its own for that folder: reopened
// through the victim's when both use the process's table, else opened down
// from the root (a descriptor means nothing in another table).
//
// With a sink, the shallowest such folder of all workers, and of those
// equally shallow the first in the walk's order: the frontier passes a
// subtree only once everything before it is listed, and thieves that went
// to whichever worker came next left most of an export waiting for the
// walk's end in the spill file. (Going for the first in order alone left
// less waiting but took four times as many steals, each opened down from
// the root, and made the walk slower than it saved.)
bool CParallelWalk::Steal(Worker& thief) {
    const std::size_t count = m_vWorkers.size();
    std::size_t self = 0;
    while (m_vWorkers[self].get() != &thief)
        ++self;
    const bool inOrder = m_Settings.m_pSink != nullptr;
    // With a sink, the best victim so far stays locked, so that its frame
    // and the records above it stay as they were; only tried locks are
    // taken while it is held.
    Worker* best = nullptr;
    std::size_t bestAt = 0;
    std::unique_lock<std::mutex> bestLock;
    for (std::size_t k = 1; k < count; ++k) {
        Worker& victim = *m_vWorkers[(self + k) % count];
        std::unique_lock lock(victim.m_Lock, std::try_to_lock);
        if (!lock.owns_lock())
            continue; // busy: another time
        std::size_t at = 0;
        if (!FindStealable(victim, at))
            continue;
        if (!inOrder)
            return TakeFrom(thief, victim, lock, at);
        const Frame& frame = victim.m_vFrames[at];
        const Frame* held = best != nullptr ? &best->m_vFrames[bestAt] : nullptr;
        if (held == nullptr || frame.m_nDepth < held->m_nDepth ||
            (frame.m_nDepth == held->m_nDepth && Precedes(frame, *held))) {
            best = &victim;
            bestAt = at;
            bestLock = std::move(lock); // the one before is unlocked
        }
    }
    return best != nullptr && TakeFrom(thief, *best, bestLock, bestAt);
}

// The shallowest frame of `victim` with subfolders a thief may take, under
// its lock.
bool CParallelWalk::FindStealable(Worker& victim, std::size_t& at) {
    for (at = victim.m_nStealFrom; at < victim.m_vFrames.size(); ++at) {
        const Frame& frame = victim.m_vFrames[at];
        if (frame.m_nFolder == CFileSystem::NO_FOLDER || frame.m_nNext == frame.m_nEnd) {
            // Lost for good: a frame only gets work (or its descriptor)
            // back when it is the top, which lowers m_nStealFrom again.
            if (at + 1 < victim.m_vFrames.size() && at == victim.m_nStealFrom)
                ++victim.m_nStealFrom;
            continue;
        }
        // The last subfolder of the victim's deepest folder is its very
        // next step: taking it would only move a chain from thread to thread.
        if (&frame == &victim.m_vFrames.back() && frame.m_nEnd - frame.m_nNext < 2)
            continue;
        return true;
    }
    return false;
}

// Whether what is left of frame `a` comes before what is left of `b` in the
// walk's order, for frames equally deep. Both are locked by the caller:
// their records and those above them are alive. Deep folders are climbed
// only so far; beyond that either order does.
bool CParallelWalk::Precedes(const Frame& a, const Frame& b) const {
    constexpr std::uint32_t kMostLevels = 128;
    const Record* left = a.m_pRecord;
    const Record* right = b.m_pRecord;
    std::uint32_t leftSlot = a.m_nNext;
    std::uint32_t rightSlot = b.m_nNext;
    for (std::uint32_t levels = 0; left != right; ++levels) {
        if (levels == kMostLevels)
            return false;
        leftSlot = left->m_nSlot;
        left = left->m_pParent;
        rightSlot = right->m_nSlot;
        right = right->m_pParent;
    }
    return leftSlot < rightSlot;
}

// Takes half of what is left of `victim`'s frame `at`, which `lock` holds.
bool CParallelWalk::TakeFrom(Worker& thief, Worker& victim, std::unique_lock<std::mutex>& lock,
                             std::size_t at) {
    Frame& frame = victim.m_vFrames[at];
    const bool sameTable = !thief.m_bOwnTable && !victim.m_bOwnTable;
    int folder = CFileSystem::NO_FOLDER;
    if (sameTable) {
        // No waiting for descriptors here: the victim goes on by itself.
        folder = m_FileSystem.OpenSubfolder(frame.m_nFolder, ".");
        if (folder < 0)
            return false;
    }
    const std::uint32_t take = (frame.m_nEnd - frame.m_nNext + 1) / 2;
    Frame stolen{frame.m_pRecord,     frame.m_Identity, folder,
                 frame.m_nEnd - take, frame.m_nEnd,     frame.m_nDepth};
    frame.m_nEnd -= take;
    m_nActive.fetch_add(1); // before the victim can count itself out
    lock.unlock();
    // The stolen slots keep the record alive while the thief opens it.
    if (!sameTable &&
        (stolen.m_nFolder = OpenFromRoot(thief, stolen.m_pRecord)) == CFileSystem::NO_FOLDER) {
        // Moved or swapped since it was listed: what was taken stays
        // counted, unwalked, as when a worker's own folder goes.
        for (std::uint32_t slot = stolen.m_nNext; slot < stolen.m_nEnd; ++slot)
            MarkUnwalked(thief, stolen.m_pRecord, slot, UnwalkedReason::Changed, 0);
        m_nActive.fetch_sub(1);
        return true;
    }
    std::lock_guard guard(thief.m_Lock);
    thief.m_vFrames.push_back(stolen);
    thief.m_nStealFrom = 0;
    thief.m_nOpen = 1;
    return true;
}
