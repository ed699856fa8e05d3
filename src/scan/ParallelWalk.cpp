#include "scan/ParallelWalk.h"

#include "model/Arena.h"
#include "model/Saturating.h"
#include "scan/TreeBuilder.h"
#include "scan/UnwalkedFolder.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <unordered_map>
#include <utility>

namespace {

// One more round with nothing to do: look again soon, less often the longer
// it lasts, so that idle threads do not crowd the locks of the busy ones.
void WaitAWhile(unsigned& idle) {
    ++idle;
    if (idle < 16)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::min(1u << std::min(idle - 16, 10u), 1000u)));
}

// How long a worker waits for descriptors that other workers hold before the
// walk gives up with EMFILE; its owner may then walk with one thread, which
// needs fewer. A lack of descriptors never passes for a folder without entries.
constexpr auto kDescriptorPatience = std::chrono::milliseconds(100);

} // namespace

struct CParallelWalk::Record {
    struct Child {
        const char* m_pName;
        // Null until walked, and for a child that is not walked; with a sink,
        // a record of no node marks a child that is not walked.
        std::atomic<Record*> m_pRecord;
    };

    // Owned by the record until its parent completes and adopts it.
    CSortableTreeNode* m_pNode;
    Record* m_pParent;
    const char* m_pName; // in the parent's child names; null for the root
    FolderIdentity m_Identity;
    Child* m_pChildren;
    std::uint32_t m_nChildren;
    // Parts not settled yet: the folder's own listing and each child slot.
    // The part that settles last completes the record (Settle).
    std::atomic<std::uint32_t> m_nPending;
    Listing* m_pListing; // in the arena, with a sink only, until handed on
};

// What the sink gets of one folder, kept from its listing until handed on.
struct CParallelWalk::Listing {
    std::unique_ptr<char[]> m_pPrepared;         // what the sink prepared, unless spilled
    CSpillFile::Extent m_Spilled;                // its size; where it lies when spilled
    std::atomic<std::size_t>* m_pHeld = nullptr; // its lister's count of bytes held
    std::uint64_t m_nFilesAllocated = 0;         // for an unwalked folder: its device, if known
    std::uint32_t m_nFiles = 0;
    bool m_bUnwalked = false; // a subfolder counted but not walked, for m_nReason
    UnwalkedReason m_nReason = UnwalkedReason::Unreadable;
};

// A listed folder whose subfolders one worker is walking: the range
// [m_nNext, m_nEnd) of its child slots is still to be opened.
struct CParallelWalk::Frame {
    Record* m_pRecord;
    FolderIdentity m_Identity; // the record's, here for a quick ancestor check
    int m_nFolder;             // open descriptor, or NO_FOLDER once released
    std::uint32_t m_nNext;
    std::uint32_t m_nEnd;
};

struct CParallelWalk::Worker {
    std::mutex m_Lock;            // guards m_vFrames and m_nStealFrom against thieves
    std::vector<Frame> m_vFrames; // a path of folders, shallowest first
    // Frames below this one have nothing a thief may take, so that a deep
    // stack is not searched again at every attempt.
    std::size_t m_nStealFrom = 0;
    std::size_t m_nOpen = 0; // descriptors in m_vFrames (owner only)
    // With a sink, records and their slots and names, and the listings, all
    // kept until the walk ends; without one, records are blocks of their own.
    CArena m_Arena;
    CArena m_FileArena;              // the files this worker listed, for the tree to take over
    std::vector<Record*> m_vRecords; // with a sink: every record this worker listed
    std::vector<CTreeBuilder::LinkedFile> m_vLinked; // for the first-entry pass
    std::vector<FileFigures> m_vFiles;
    std::string m_strNames;
    ListingDetails m_Details;
    std::vector<int> m_vDone;
    std::string m_strPrepared;
    CSpillFile::Cursor m_SpillCursor;
    // Bytes of this worker's listings held in memory ahead of the frontier.
    std::atomic<std::size_t> m_nHeld{0};
    std::thread m_Thread;
};

CParallelWalk::CParallelWalk(CFileSystem& fileSystem, const std::atomic<bool>& cancel,
                             CWalkListener& listener, const WalkSettings& settings)
    : m_FileSystem(fileSystem), m_bCancel(cancel), m_Listener(listener), m_Settings(settings) {}

CParallelWalk::~CParallelWalk() {
    for (auto& worker : m_vWorkers)
        if (worker->m_Thread.joinable())
            worker->m_Thread.join();
    FreeRecords();
}

const FolderInfo* CParallelWalk::Walk(int root, const FolderIdentity& identity, FolderInfo rootInfo,
                                      CSortableTree* tree, const CTreeIterator& parent) {
    m_nDevice = identity.m_nDevice;
    m_nError = 0;
    m_bStop = false;
    // A worker holds at most its window and, for a moment, two more (a child
    // being opened, the way back up); the least window is its bottom and top
    // folder and one between. Fewer workers when descriptors are scarce.
    constexpr std::size_t kLeastWindow = 3;
    constexpr std::size_t kTransient = 2;
    const std::size_t descriptors = m_Settings.m_nDescriptors;
    std::size_t threads = std::max<std::size_t>(1, m_Settings.m_nThreads);
    threads =
        std::min(threads, std::max<std::size_t>(1, descriptors / (kLeastWindow + kTransient)));
    // A window beyond a few dozen gains nothing but held descriptors: deep
    // trees come back up by ".." from the folder just left.
    constexpr std::size_t kMostWindow = 128;
    m_nWindow = std::clamp(descriptors / threads - std::min(descriptors / threads, kTransient),
                           kLeastWindow, kMostWindow);
    m_pListed = std::make_unique<CListedFolders>();
    m_pListed->Add(identity.m_nInode);
    FreeRecords();
    m_vEmitting.clear();
    if (m_Settings.m_pSink != nullptr)
        m_pSpill = std::make_unique<CSpillFile>(m_Settings.m_strSpillFolder);
    for (std::size_t i = 0; i < threads; ++i)
        m_vWorkers.push_back(std::make_unique<Worker>());

    Worker& first = *m_vWorkers[0];
    Record* rootRecord = nullptr;
    try {
        rootRecord = List(first, root, identity, nullptr, nullptr, rootInfo);
    } catch (...) {
        m_FileSystem.CloseFolder(root);
        throw;
    }
    if (rootRecord == nullptr) {
        m_FileSystem.CloseFolder(root);
        return nullptr;
    }
    const FolderInfo* rootInTree = &rootRecord->m_pNode->m_Info;
    if (m_Settings.m_pSink != nullptr)
        BeginEmitting(first, rootRecord);
    if (rootRecord->m_nChildren > 0) {
        first.m_vFrames.push_back({rootRecord, identity, root, 0, rootRecord->m_nChildren});
        first.m_nOpen = 1;
        m_nActive = 1;
    } else {
        m_FileSystem.CloseFolder(root);
        m_nActive = 0;
    }
    Settle(rootRecord); // its listing is done

    m_nThreadsUsed = 1;
    const std::size_t started = rootRecord->m_nChildren > 0 ? threads : 1;
    m_nWalking = started;
    // With a sink, a thread of its own follows the frontier while the workers
    // walk, so that writing the entries overlaps the walk; without one, the
    // calling thread's worker does it between its steps.
    std::thread emitter;
    m_bOwnEmitter = false;
    if (m_Settings.m_pSink != nullptr && started > 1) {
        try {
            emitter = StartThread([this] { RunEmitter(); });
            m_bOwnEmitter = true;
        } catch (const std::exception&) {
        }
    }
    for (std::size_t i = 1; i < started; ++i) {
        try {
            Worker& worker = *m_vWorkers[i];
            worker.m_Thread = StartThread([this, &worker] { RunWorker(worker); });
            ++m_nThreadsUsed;
        } catch (const std::exception&) { // no thread, or no memory for one
            m_nWalking -= started - i;
            break; // the walk goes on with the threads it has
        }
    }
    RunWorker(first);
    for (auto& worker : m_vWorkers)
        if (worker->m_Thread.joinable())
            worker->m_Thread.join();
    if (emitter.joinable())
        emitter.join();

    if (m_Settings.m_pSink != nullptr && !ShouldStop())
        Emit(true);
    const bool linked = !ShouldStop();
    if (linked)
        Link(rootRecord, tree, parent);
    if (m_Settings.m_pSink == nullptr)
        DropRecords(rootRecord);
    FreeRecords();
    m_pSpill.reset();
    return linked ? rootInTree : nullptr;
}

// Without a sink, what is left after the walk: a record lives until its
// parent completes, so these are the root and, below each record not
// complete, its children's records. A node not adopted by its parent's goes
// with its record, and a complete one with the subtree it has adopted.
void CParallelWalk::DropRecords(Record* root) {
    std::vector<CSortableTreeNode*> nodes;
    std::vector<Record*> pending{root};
    while (!pending.empty()) {
        Record* record = pending.back();
        pending.pop_back();
        if (record->m_nPending.load(std::memory_order_acquire) != 0)
            for (std::uint32_t i = 0; i < record->m_nChildren; ++i)
                if (Record* child =
                        record->m_pChildren[i].m_pRecord.load(std::memory_order_acquire))
                    pending.push_back(child);
        if (record->m_pNode != nullptr)
            nodes.push_back(record->m_pNode);
        FreeRecord(record);
    }
    // A large partial tree takes long to free node by node: its subtrees go
    // on as many threads as walked, each taking the next.
    std::atomic<std::size_t> next{0};
    const auto drop = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < nodes.size();)
            delete nodes[i];
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = std::min(m_nThreadsUsed, 1 + nodes.size() / 16);
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.push_back(StartThread(drop));
        } catch (const std::exception&) {
            break; // this thread does the rest
        }
    }
    drop();
    for (std::thread& helper : helpers)
        helper.join();
}

void CParallelWalk::FreeRecord(Record* record) {
    if (m_Settings.m_pSink != nullptr)
        return; // in the arena
    std::destroy_at(record);
    ::operator delete(static_cast<void*>(record));
}

// With a sink, whatever no node adopted goes, and the arenas in blocks.
void CParallelWalk::FreeRecords() {
    for (auto& worker : m_vWorkers)
        for (Record* record : worker->m_vRecords) {
            delete record->m_pNode;
            if (record->m_pListing != nullptr)
                std::destroy_at(record->m_pListing);
        }
    m_vWorkers.clear();
}

std::thread CParallelWalk::StartThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

void CParallelWalk::RunWorker(Worker& worker) {
    try {
        unsigned idle = 0;
        const bool emits =
            m_Settings.m_pSink != nullptr && !m_bOwnEmitter && &worker == m_vWorkers[0].get();
        while (!ShouldStop()) {
            if (emits)
                Emit(false);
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
        m_pSpill->Flush(worker.m_SpillCursor);
    m_nWalking.fetch_sub(1);
    // A stopped walk's workers leave together, once none walks any more.
    // (Threads that ended while others still walked, with the descriptors
    // all taken, made the sanitized build report a broken thread state
    // about one run in three; the cause is not known.)
    while (ShouldStop() && m_nWalking.load() != 0)
        std::this_thread::yield();
}

void CParallelWalk::RunEmitter() {
    try {
        unsigned idle = 0;
        while (!ShouldStop() && m_nWalking.load() != 0) {
            if (Emit(false)) {
                idle = 0;
                continue;
            }
            // The frontier waits for a folder being listed: as idle workers do.
            WaitAWhile(idle);
        }
    } catch (const std::bad_alloc&) {
        Fail(ENOMEM);
    } catch (const std::exception&) {
        Fail(EIO);
    }
}

void CParallelWalk::Fail(int error) {
    int none = 0;
    m_nError.compare_exchange_strong(none, error);
    m_bStop = true;
}

// One step of the worker's own walk: opens and lists the next subfolder of
// its deepest folder, or leaves the folders that have none left. False when
// the worker holds no folder.
bool CParallelWalk::Step(Worker& worker) {
    std::unique_lock lock(worker.m_Lock);
    if (worker.m_vFrames.empty())
        return false;
    Frame& top = worker.m_vFrames.back();
    if (top.m_nNext == top.m_nEnd) {
        lock.unlock();
        Resume(worker);
        return true;
    }
    const std::uint32_t slot = top.m_nNext++;
    Record* parent = top.m_pRecord;
    const int parentFolder = top.m_nFolder; // the top frame always holds its descriptor
    lock.unlock();

    Record::Child& child = parent->m_pChildren[slot];
    errno = 0;
    const int folder =
        Open(worker, [&] { return m_FileSystem.OpenSubfolder(parentFolder, child.m_pName); });
    if (folder == CFileSystem::NO_FOLDER) {
        const int error = errno;
        MarkUnwalked(worker, parent, slot, ReasonOfFailedOpen(error), 0, error);
        return true;
    }
    FolderIdentity identity;
    const bool known = m_FileSystem.GetIdentity(folder, identity);
    if (!known || identity.m_nDevice != m_nDevice || IsAncestor(worker, identity)) {
        const int error = errno;
        m_FileSystem.CloseFolder(folder);
        if (!known)
            MarkUnwalked(worker, parent, slot, UnwalkedReason::Unreadable, 0, error);
        else if (identity.m_nDevice != m_nDevice)
            MarkUnwalked(worker, parent, slot, UnwalkedReason::OtherVolume, identity.m_nDevice);
        else
            MarkUnwalked(worker, parent, slot, UnwalkedReason::Loop, 0);
        return true;
    }

    m_pListed->Add(identity.m_nInode);
    FolderInfo info;
    info.m_strName.assign(child.m_pName);
    info.m_pParent = &parent->m_pNode->m_Info;
    info.m_nIconIndex = m_Settings.m_bHasHome && identity.SameFolder(m_Settings.m_HomeIdentity)
                            ? ICON_HOME_FOLDER
                            : ICON_FOLDER;
    Record* record = nullptr;
    errno = 0;
    try {
        record = List(worker, folder, identity, parent, child.m_pName, info);
    } catch (...) {
        m_FileSystem.CloseFolder(folder);
        throw;
    }
    const int listError = errno;
    if (record == nullptr || record->m_nChildren == 0) {
        m_FileSystem.CloseFolder(folder);
    } else {
        std::lock_guard guard(worker.m_Lock);
        // A folder with nothing left to open needs no descriptor below the
        // top (the bottom keeps its own, to reopen others by name): the way
        // back up climbs by ".." from the folder just left.
        Frame& above = worker.m_vFrames.back();
        if (above.m_nNext == above.m_nEnd && worker.m_vFrames.size() > 1 &&
            above.m_nFolder != CFileSystem::NO_FOLDER) {
            m_FileSystem.CloseFolder(std::exchange(above.m_nFolder, CFileSystem::NO_FOLDER));
            --worker.m_nOpen;
        }
        worker.m_vFrames.push_back({record, identity, folder, 0, record->m_nChildren});
        ++worker.m_nOpen;
    }
    if (record != nullptr) {
        child.m_pRecord.store(record, std::memory_order_release);
        Settle(record); // its listing is done; `record` may be gone after this
    } else {
        MarkUnwalked(worker, parent, slot, UnwalkedReason::Unreadable, 0, listError);
    }
    if (worker.m_nOpen > m_nWindow)
        ReleaseOne(worker);
    return true;
}

// Leaves the deepest folders that have no subfolder left. When the folder
// that is then deepest still has subfolders but gave its descriptor up, it is
// opened again by going up from the folder just left, checked to be the same
// folder, so a deep tree costs one reopen per level it comes back up.
void CParallelWalk::Resume(Worker& worker) {
    std::vector<int>& done = worker.m_vDone;
    done.clear();
    std::size_t levels = 0;
    std::unique_lock lock(worker.m_Lock);
    const int from = worker.m_vFrames.back().m_nFolder;
    while (!worker.m_vFrames.empty() &&
           worker.m_vFrames.back().m_nNext == worker.m_vFrames.back().m_nEnd) {
        if (worker.m_vFrames.back().m_nFolder != CFileSystem::NO_FOLDER)
            done.push_back(worker.m_vFrames.back().m_nFolder);
        worker.m_vFrames.pop_back();
        ++levels;
    }
    worker.m_nStealFrom = std::min(worker.m_nStealFrom, worker.m_vFrames.size());
    const bool empty = worker.m_vFrames.empty();
    const bool reopen = !empty && worker.m_vFrames.back().m_nFolder == CFileSystem::NO_FOLDER;
    const std::size_t index = worker.m_vFrames.size() - 1;
    lock.unlock();

    // What was left goes before the way back up is opened, all but the folder
    // the climb starts from, which the climb closes: a reopen needs no more
    // descriptors than a step down.
    int climbFrom = CFileSystem::NO_FOLDER;
    for (const int folder : done) {
        if (reopen && folder == from)
            climbFrom = folder;
        else
            m_FileSystem.CloseFolder(folder);
    }
    worker.m_nOpen -= done.size();
    // Nobody steals from a frame without a descriptor, so it stays as it is.
    const int reopened = reopen ? Reopen(worker, index, climbFrom, levels) : CFileSystem::NO_FOLDER;
    if (empty) {
        m_nActive.fetch_sub(1);
        return;
    }
    if (!reopen)
        return;
    std::lock_guard guard(worker.m_Lock);
    Frame& frame = worker.m_vFrames[index];
    if (reopened == CFileSystem::NO_FOLDER) {
        // The folder went away: its remaining subfolders stay counted, unwalked.
        for (std::uint32_t slot = frame.m_nNext; slot < frame.m_nEnd; ++slot)
            MarkUnwalked(worker, frame.m_pRecord, slot, UnwalkedReason::Changed, 0);
        frame.m_nNext = frame.m_nEnd;
    } else {
        frame.m_nFolder = reopened;
        ++worker.m_nOpen;
        worker.m_nStealFrom = std::min(worker.m_nStealFrom, index);
    }
}

// Frame `index` again, from `from` (a folder `levels` below it, or none; it is
// closed here) with "..", else by name down from the nearest frame that holds
// its descriptor;
// each folder reached is checked to be the one that was listed.
int CParallelWalk::Reopen(Worker& worker, std::size_t index, int from, std::size_t levels) {
    const Record* target = worker.m_vFrames[index].m_pRecord;
    FolderIdentity identity;
    int at = from;
    if (levels == 0) {
        m_FileSystem.CloseFolder(from);
        at = CFileSystem::NO_FOLDER;
    }
    for (std::size_t left = levels; left > 0 && at != CFileSystem::NO_FOLDER; --left) {
        const int above = at;
        const int next = Open(worker, [&] { return m_FileSystem.OpenParent(above); });
        m_FileSystem.CloseFolder(above);
        at = next;
    }
    if (at != CFileSystem::NO_FOLDER) {
        if (m_FileSystem.GetIdentity(at, identity) && identity.SameFolder(target->m_Identity))
            return at;
        m_FileSystem.CloseFolder(at);
    }
    // Moved or swapped meanwhile: down again by name.
    std::size_t base = index;
    while (worker.m_vFrames[base].m_nFolder == CFileSystem::NO_FOLDER)
        --base; // the bottom frame always holds one
    int folder = worker.m_vFrames[base].m_nFolder;
    for (std::size_t k = base + 1; k <= index && folder != CFileSystem::NO_FOLDER; ++k) {
        const Record* record = worker.m_vFrames[k].m_pRecord;
        const int above = folder;
        const int next =
            Open(worker, [&] { return m_FileSystem.OpenSubfolder(above, record->m_pName); });
        if (k > base + 1)
            m_FileSystem.CloseFolder(above);
        folder = next;
        if (folder != CFileSystem::NO_FOLDER && (!m_FileSystem.GetIdentity(folder, identity) ||
                                                 !identity.SameFolder(record->m_Identity))) {
            m_FileSystem.CloseFolder(folder);
            folder = CFileSystem::NO_FOLDER;
        }
    }
    return folder == worker.m_vFrames[base].m_nFolder ? CFileSystem::NO_FOLDER : folder;
}

// Takes half of the remaining subfolders of the shallowest folder another
// worker holds open, with a descriptor of its own for that folder.
bool CParallelWalk::Steal(Worker& thief) {
    const std::size_t count = m_vWorkers.size();
    std::size_t self = 0;
    while (m_vWorkers[self].get() != &thief)
        ++self;
    for (std::size_t k = 1; k < count; ++k) {
        Worker& victim = *m_vWorkers[(self + k) % count];
        std::unique_lock lock(victim.m_Lock, std::try_to_lock);
        if (!lock.owns_lock())
            continue; // busy: another time
        for (std::size_t at = victim.m_nStealFrom; at < victim.m_vFrames.size(); ++at) {
            Frame& frame = victim.m_vFrames[at];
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
            // No waiting for descriptors here: the victim goes on by itself.
            const int folder = m_FileSystem.OpenSubfolder(frame.m_nFolder, ".");
            if (folder < 0)
                return false;
            const std::uint32_t take = (frame.m_nEnd - frame.m_nNext + 1) / 2;
            const Frame stolen{frame.m_pRecord, frame.m_Identity, folder, frame.m_nEnd - take,
                               frame.m_nEnd};
            frame.m_nEnd -= take;
            m_nActive.fetch_add(1); // before the victim can count itself out
            lock.unlock();
            std::lock_guard guard(thief.m_Lock);
            thief.m_vFrames.push_back(stolen);
            thief.m_nStealFrom = 0;
            thief.m_nOpen = 1;
            return true;
        }
    }
    return false;
}

// Gives up the descriptor of the deepest folder between the bottom and the
// top; false when there is none.
bool CParallelWalk::ReleaseOne(Worker& worker) {
    int folder = CFileSystem::NO_FOLDER;
    {
        std::lock_guard guard(worker.m_Lock);
        for (std::size_t k = worker.m_vFrames.size(); k-- > 1;) {
            if (k + 1 == worker.m_vFrames.size())
                continue;
            if (worker.m_vFrames[k].m_nFolder != CFileSystem::NO_FOLDER) {
                folder = std::exchange(worker.m_vFrames[k].m_nFolder, CFileSystem::NO_FOLDER);
                break;
            }
        }
    }
    if (folder == CFileSystem::NO_FOLDER)
        return false;
    m_FileSystem.CloseFolder(folder);
    --worker.m_nOpen;
    return true;
}

// Runs `open`; when the process is out of descriptors, gives up those this
// worker can spare and tries again, then waits for the other workers to give
// theirs back. When none comes for a while, the walk fails with EMFILE.
int CParallelWalk::Open(Worker& worker, const std::function<int()>& open) {
    auto giveUp = std::chrono::steady_clock::time_point::max();
    for (;;) {
        const int folder = open();
        if (folder != CFileSystem::NO_DESCRIPTOR)
            return folder;
        if (ReleaseOne(worker))
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (giveUp == std::chrono::steady_clock::time_point::max())
            giveUp = now + kDescriptorPatience;
        if (ShouldStop())
            return CFileSystem::NO_FOLDER;
        // Alone, nobody else will give one back.
        if (now >= giveUp || m_nWalking.load() <= 1) {
            Fail(EMFILE);
            return CFileSystem::NO_FOLDER;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

CParallelWalk::Record* CParallelWalk::List(Worker& worker, int folder,
                                           const FolderIdentity& identity, Record* parent,
                                           const char* name, FolderInfo info) {
    info.m_nDevice = identity.m_nDevice;
    info.m_nInode = identity.m_nInode;
    // The root is told once it is listed: a root that cannot be is no progress.
    if (parent != nullptr)
        m_Listener.FolderStarted(info);
    worker.m_vFiles.clear();
    worker.m_strNames.clear();
    ListingDetails* details = nullptr;
    if (m_Settings.m_pSink != nullptr || m_Settings.m_bKeepFiles) {
        worker.m_Details.Clear();
        details = &worker.m_Details;
    }
    if (!m_FileSystem.ReadFolder(folder, worker.m_vFiles, worker.m_strNames, m_bCancel, details))
        return nullptr;
    if (parent == nullptr)
        m_Listener.FolderStarted(info);

    const std::size_t linkedBefore = worker.m_vLinked.size();
    const FolderEntry own = details != nullptr
                                ? FolderEntry{details->m_nFolderSize, details->m_nFolderAllocated,
                                              identity.m_nDevice, details->m_bIncomplete}
                                : FolderEntry{};
    std::unique_ptr<CSortableTreeNode> node = CTreeBuilder::MakeFolder(
        info, own, worker.m_vFiles, worker.m_Details.m_strFileNames, identity.m_nMtime,
        m_Settings.m_bKeepFiles ? &worker.m_FileArena : nullptr, worker.m_vLinked);
    std::uint64_t linkedUsed = 0;
    for (std::size_t i = linkedBefore; i < worker.m_vLinked.size(); ++i)
        linkedUsed = SaturatingAdd(linkedUsed, worker.m_vLinked[i].m_File.m_nAllocated);
    const std::string& names = worker.m_strNames;
    const auto children = static_cast<std::uint32_t>(std::count(names.begin(), names.end(), '\0'));
    node->m_Info.m_nFolderCount = children;

    // The record, its child slots and their names in one piece.
    const std::size_t size = sizeof(Record) + sizeof(Record::Child) * children + names.size();
    void* block = m_Settings.m_pSink != nullptr ? worker.m_Arena.Allocate(size, alignof(Record))
                                                : ::operator new(size);
    auto* record = new (block)
        Record{nullptr, parent, name, identity, nullptr, children, {children + 1}, nullptr};
    if (children > 0) {
        record->m_pChildren = reinterpret_cast<Record::Child*>(record + 1);
        auto* text = reinterpret_cast<char*>(record->m_pChildren + children);
        std::memcpy(text, names.data(), names.size());
        for (std::uint32_t i = 0; i < children; ++i) {
            new (&record->m_pChildren[i]) Record::Child{text, nullptr};
            text += std::strlen(text) + 1;
        }
    }
    if (m_Settings.m_pSink != nullptr)
        worker.m_vRecords.push_back(record);
    record->m_pNode = node.release();
    // The root is handed on at once, from the worker's own buffers.
    if (m_Settings.m_pSink != nullptr && parent != nullptr) {
        record->m_pListing = NewListing(worker);
        Prepare(worker, *record->m_pListing, name, own);
    }
    m_Listener.FolderListed(record->m_pNode->m_Info, linkedUsed);
    return record;
}

// Fills the slot of a subfolder that is not walked with a record whose node
// says why, without figures; with a sink, the record's listing marks it for
// the frontier to pass.
void CParallelWalk::MarkUnwalked(Worker& worker, Record* parent, std::uint32_t slot,
                                 UnwalkedReason reason, std::uint64_t device, int error) {
    Record::Child& child = parent->m_pChildren[slot];
    std::unique_ptr<CSortableTreeNode> node =
        CTreeBuilder::MakeUnwalked(child.m_pName, parent->m_pNode->m_Info, reason, error, device,
                                   m_Settings.m_bKeepFiles ? &worker.m_FileArena : nullptr);
    const bool sink = m_Settings.m_pSink != nullptr;
    void* block = sink ? worker.m_Arena.Allocate(sizeof(Record), alignof(Record))
                       : ::operator new(sizeof(Record));
    auto* mark =
        new (block) Record{node.release(), parent, child.m_pName, {}, nullptr, 0, {0}, nullptr};
    if (sink) {
        worker.m_vRecords.push_back(mark);
        mark->m_pListing = NewListing(worker);
        mark->m_pListing->m_bUnwalked = true;
        mark->m_pListing->m_nReason = reason;
        mark->m_pListing->m_nFilesAllocated = device;
    }
    child.m_pRecord.store(mark, std::memory_order_release);
    Settle(parent);
}

CParallelWalk::Listing* CParallelWalk::NewListing(Worker& worker) {
    return new (worker.m_Arena.Allocate(sizeof(Listing), alignof(Listing))) Listing{};
}

// The sink's form of a folder listed ahead of the frontier: in memory while
// the held listings stay under their bound, else in the spill file (in
// memory again when that cannot take it).
void CParallelWalk::Prepare(Worker& worker, Listing& listing, const char* name,
                            const FolderEntry& folder) {
    std::string& prepared = worker.m_strPrepared;
    prepared.clear();
    m_Settings.m_pSink->PrepareFolder(prepared, name, folder, worker.m_vFiles,
                                      worker.m_Details.m_strFileNames);
    listing.m_nFiles = static_cast<std::uint32_t>(worker.m_vFiles.size());
    listing.m_Spilled.m_nSize = prepared.size();
    for (const FileFigures& file : worker.m_vFiles)
        listing.m_nFilesAllocated = SaturatingAdd(listing.m_nFilesAllocated, file.m_nAllocated);
    // Each worker has its share of the bound: the frontier soon takes what
    // the worker at the frontier lists, so that stays in memory, while what
    // workers far ahead list goes to the file first.
    const std::size_t share = m_Settings.m_nHeldBytes / m_vWorkers.size();
    if (worker.m_nHeld.load(std::memory_order_relaxed) + prepared.size() > share &&
        m_pSpill->Write(worker.m_SpillCursor, prepared, listing.m_Spilled))
        return;
    listing.m_pPrepared = std::make_unique_for_overwrite<char[]>(prepared.size());
    std::memcpy(listing.m_pPrepared.get(), prepared.data(), prepared.size());
    listing.m_pHeld = &worker.m_nHeld;
    worker.m_nHeld.fetch_add(prepared.size(), std::memory_order_relaxed);
}

// The root, just listed by `worker`, goes to the sink at once: it is where
// the frontier starts.
void CParallelWalk::BeginEmitting(Worker& worker, Record* root) {
    CEntrySink& sink = *m_Settings.m_pSink;
    const ListingDetails& details = worker.m_Details;
    sink.BeginFolder(root->m_pNode->m_Info.m_strName,
                     {details.m_nFolderSize, details.m_nFolderAllocated, root->m_Identity.m_nDevice,
                      details.m_bIncomplete});
    sink.AddFiles(worker.m_vFiles, details.m_strFileNames);
    m_vEmitting.push_back({root, 0});
}

// Hands the sink every entry up to the first slot not filled yet; once the
// walk has `finished`, every slot is filled and the rest goes. True when it
// handed anything on.
bool CParallelWalk::Emit(bool finished) {
    CEntrySink& sink = *m_Settings.m_pSink;
    bool handed = false;
    while (!m_vEmitting.empty()) {
        Emitted& at = m_vEmitting.back();
        Record* const record = at.m_pRecord;
        if (at.m_nNext == record->m_nChildren) {
            sink.EndFolder();
            m_vEmitting.pop_back();
            continue;
        }
        Record::Child& child = record->m_pChildren[at.m_nNext];
        Record* const next = child.m_pRecord.load(std::memory_order_acquire);
        if (next == nullptr && !finished)
            return handed; // not listed yet
        std::string_view prepared;
        if (next != nullptr && !next->m_pListing->m_bUnwalked) {
            const CSpillFile::ReadResult read = PreparedOf(*next->m_pListing, prepared);
            if (read == CSpillFile::ReadResult::NotWritten && !finished)
                return handed; // its lister has not written it out yet
            if (read != CSpillFile::ReadResult::Done) {
                Fail(EIO); // a sink given a broken folder would write a wrong file
                return handed;
            }
        }
        ++at.m_nNext;
        handed = true;
        if (next == nullptr || next->m_pListing->m_bUnwalked) {
            const Listing* mark = next != nullptr ? next->m_pListing : nullptr;
            sink.AddUnwalkedFolder(child.m_pName,
                                   mark != nullptr ? mark->m_nReason : UnwalkedReason::Unreadable,
                                   mark != nullptr ? mark->m_nFilesAllocated : 0);
            if (next != nullptr)
                std::destroy_at(std::exchange(next->m_pListing, nullptr));
            continue;
        }
        EmitFolder(next, prepared);
        m_vEmitting.push_back({next, 0}); // `at` is not used after this
    }
    return handed;
}

// The bytes the sink prepared for a folder, from memory or the spill file.
CSpillFile::ReadResult CParallelWalk::PreparedOf(const Listing& listing,
                                                 std::string_view& prepared) {
    if (listing.m_pPrepared) {
        prepared = std::string_view(listing.m_pPrepared.get(), listing.m_Spilled.m_nSize);
        return CSpillFile::ReadResult::Done;
    }
    return m_pSpill->Read(listing.m_Spilled, prepared);
}

// A listed folder and its files to the sink; its listing goes.
void CParallelWalk::EmitFolder(Record* record, std::string_view prepared) {
    Listing* listing = record->m_pListing;
    m_Settings.m_pSink->AddPreparedFolder(
        {record->m_pName, prepared, listing->m_nFiles, listing->m_nFilesAllocated});
    if (listing->m_pHeld != nullptr)
        listing->m_pHeld->fetch_sub(listing->m_Spilled.m_nSize, std::memory_order_relaxed);
    std::destroy_at(std::exchange(record->m_pListing, nullptr));
}

// The worker's frames are the path down from its bottom folder, which it
// searches first (an array, quick at any depth); above the bottom come the
// records of the folders it was taken from.
bool CParallelWalk::IsAncestor(const Worker& worker, const FolderIdentity& identity) const {
    if (!m_pListed->MayHold(identity.m_nInode))
        return false;
    for (const Frame& frame : worker.m_vFrames)
        if (frame.m_Identity.SameFolder(identity))
            return true;
    const Record* bottom = worker.m_vFrames.front().m_pRecord;
    for (const Record* record = bottom->m_pParent; record != nullptr; record = record->m_pParent)
        if (record->m_Identity.SameFolder(identity))
            return true;
    return false;
}

// One more part of `record` is settled: its own listing, or one of its child
// slots (a subfolder complete, or one that is not walked). The part that
// settles last completes it, and its parent gets one part further, and so
// up: whole subtrees are linked as they finish, on whichever worker finishes
// them, and the records below them go.
void CParallelWalk::Settle(Record* record) {
    while (record != nullptr && record->m_nPending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Complete(record);
        record = record->m_pParent;
    }
}

// Links the nodes of the walked subfolders below the record's own, in
// listing order, and sums their figures into it (the sizes of files with
// several links aside: the link pass adds those). Without a sink, their
// records go: nothing reads them any more.
void CParallelWalk::Complete(Record* record) {
    CSortableTreeNode* node = record->m_pNode;
    try {
        node->m_vChildren.reserve(record->m_nChildren);
    } catch (...) {
        // Left incomplete, with its children's records, for DropRecords.
        record->m_nPending.store(1, std::memory_order_relaxed);
        throw;
    }
    for (std::uint32_t i = 0; i < record->m_nChildren; ++i) {
        Record* child = record->m_pChildren[i].m_pRecord.load(std::memory_order_acquire);
        if (child == nullptr || child->m_pNode == nullptr)
            continue;
        CTreeBuilder::AddSubfolder(*node, std::exchange(child->m_pNode, nullptr));
        FreeRecord(child);
    }
}

// After a complete walk the root's node holds the whole tree, its figures
// and branch counts summed as subtrees completed. The tree adopts it once the
// files with several links have been counted at their first entries.
void CParallelWalk::Link(Record* root, CSortableTree* tree, const CTreeIterator& parent) {
    std::unique_ptr<CSortableTreeNode> top(std::exchange(root->m_pNode, nullptr));
    std::vector<const std::vector<CTreeBuilder::LinkedFile>*> lists;
    for (const auto& worker : m_vWorkers)
        lists.push_back(&worker->m_vLinked);
    CTreeBuilder::CountLinkedFiles(*top, lists);
    for (auto& worker : m_vWorkers)
        tree->AdoptFileArena(std::move(worker->m_FileArena));
    tree->AdoptSubtree(parent, std::move(top));
}
