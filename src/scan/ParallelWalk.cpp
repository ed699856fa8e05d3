#include "scan/ParallelWalk.h"

#include "scan/walk/WalkState.h"

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

CParallelWalk::CParallelWalk(CFileSystem& fileSystem, const std::atomic<bool>& cancel,
                             CWalkListener& listener, const WalkSettings& settings)
    : m_FileSystem(fileSystem), m_bCancel(cancel), m_Listener(listener), m_Settings(settings) {}

CParallelWalk::~CParallelWalk() {
    for (auto& worker : m_vWorkers)
        if (worker->m_Thread.joinable())
            worker->m_Thread.join();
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
    const bool ownTables = m_Settings.m_nThreads > 1 &&
                           m_Settings.m_nDescriptors > kLeastWindow + kTransient &&
                           m_FileSystem.CanOwnDescriptors();
    const std::size_t descriptors = m_Settings.m_nDescriptors - (ownTables ? 1 : 0);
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
    m_vWorkers.clear();
    m_vEmitting.clear();
    if (m_Settings.m_pSink != nullptr) {
        m_pSpill = std::make_unique<CSpillFile>(m_Settings.m_strSpillFolder);
        // Workers with tables of their own write it through the copies they
        // take of the process's descriptors, the frontier through the
        // original. Not made, it is no file at all: listings stay in memory.
        if (ownTables)
            m_pSpill->Open();
    }
    for (std::size_t i = 0; i < threads; ++i)
        m_vWorkers.push_back(std::make_unique<Worker>());

    Worker& first = *m_vWorkers[0];
    Record* rootRecord = nullptr;
    try {
        rootRecord = List(first, root, identity, nullptr, 0, nullptr, rootInfo);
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
        first.m_vFrames.push_back({rootRecord, identity, root, 0, rootRecord->m_nChildren, 0});
        first.m_nOpen = 1;
        m_nActive = 1;
    } else {
        m_FileSystem.CloseFolder(root);
        m_nActive = 0;
    }
    Settle(rootRecord); // its listing is done

    m_nThreadsUsed = 1;
    const std::size_t started = rootRecord->m_nChildren > 0 ? threads : 1;
    m_nSharedRoot =
        ownTables && started > 1 ? m_FileSystem.OpenSubfolder(root, ".") : CFileSystem::NO_FOLDER;
    if (m_nSharedRoot < 0)
        m_nSharedRoot = CFileSystem::NO_FOLDER; // the workers share the process's table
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
    m_FileSystem.CloseFolder(std::exchange(m_nSharedRoot, CFileSystem::NO_FOLDER));

    if (m_Settings.m_pSink != nullptr && !ShouldStop())
        EmitRest();
    const bool linked = !ShouldStop();
    if (linked)
        AdoptTree(rootRecord, tree, parent);
    if (m_Settings.m_pSink != nullptr)
        ReleaseFrontier();
    DropRecords(rootRecord);
    return linked ? rootInTree : nullptr;
}

std::thread CParallelWalk::FreeLeftovers() {
    auto free = [workers = std::move(m_vWorkers), spill = std::move(m_pSpill)]() mutable {
        workers.clear();
        spill.reset();
    };
    m_vWorkers.clear();
    try {
        return std::thread(std::move(free));
    } catch (const std::system_error&) {
        free(); // when the thread's own copy has not freed them already
        return {};
    }
}

std::thread CParallelWalk::StartThread(std::function<void()> body) {
    return std::thread(std::move(body));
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
        record = List(worker, folder, identity, parent, slot, child.m_pName, info);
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
        worker.m_vFrames.push_back(
            {record, identity, folder, 0, record->m_nChildren, above.m_nDepth + 1});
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
        if (IsFolder(record, identity))
            return true;
    return false;
}

bool CParallelWalk::IsFolder(const Record* record, const FolderIdentity& identity) const {
    return identity.m_nDevice == m_nDevice && identity.m_nInode == record->m_nInode;
}
