#pragma once

#include "model/Tree.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/SpillFile.h"
#include "scan/EntrySink.h"
#include "scan/ListedFolders.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

// Told about each folder as a worker starts listing it; called on any worker
// thread, several at once, so it must be thread-safe and quick. A worker may
// have a descriptor table of its own (see Descriptors below): a descriptor
// that a call uses, to wake another thread say, must have been open before
// the walk started.
class CWalkListener {
public:
    virtual ~CWalkListener() = default;
    // `info` is the folder's record, its path set, valid during the call.
    virtual void FolderStarted(const FolderInfo& info) = 0;
    // The folder's own files are counted into `info`, but for those with
    // several links, whose used space `linkedUsed` is counted once the walk
    // has seen every link; a progress display may count it at once. (On
    // Windows, whose listings give no link count, that is every file.)
    virtual void FolderListed(const FolderInfo& info, std::uint64_t linkedUsed) = 0;
};

// What the walk needs to know besides the file system.
struct WalkSettings {
    std::size_t m_nThreads = 1;      // workers, the calling thread included
    std::size_t m_nDescriptors = 64; // folder descriptors the walk may hold at once
    bool m_bHasHome = false;
    FolderIdentity m_HomeIdentity;
    // Borrowed; when set, the walk hands it every entry in pre-order while it
    // runs, from one thread at a time (a thread of its own, then the caller's).
    CEntrySink* m_pSink = nullptr;
    // With a sink: what the folders listed ahead of that order may hold in
    // memory; more goes to a temporary file in this folder (empty: the
    // system's temporary folder).
    std::size_t m_nHeldBytes = 4u << 20;
    std::string m_strSpillFolder;
    // With a sink: about how many bytes of what the frontier has not passed
    // when the walk ends are gathered at once, on several threads.
    std::size_t m_nTailPiece = 128u << 10;
    bool m_bKeepFiles = true; // the tree keeps each folder's files (FolderInfo::GetFiles)
    // Whether the tree keeps the folders below the root; without them (for
    // a walk whose sink is all that is wanted of it) each folder's node goes
    // once its totals are added to its parent's, the root keeps the totals,
    // and no files are kept.
    bool m_bKeepFolders = true;
};

// Walks a folder tree on any number of workers, one included, and fills a
// tree that is node for node and figure for figure the same at any number.
//
// Order: each listed folder becomes a record whose child slots are reserved
// in listing order by the worker that lists it; any worker may fill any slot
// later, but a slot's place never changes. A record counts the parts still
// to settle (its listing, each slot); whoever settles the last one links the
// walked children's nodes below the record's node in slot order, leaves that
// node in the parent's slot and frees the record (with a sink, once the
// frontier has passed it too, and then only what it keeps: records with a
// sink lie in their lister's arena until the walk ends). The tree's order
// thus depends on the listings alone, never on which thread finished first;
// after the join, one pass in pre-order counts files with several links at
// their first entry.
//
// Entries: with a sink, each record also keeps its folder's listing, as the
// sink prepared it on the worker (PrepareFolder), until it has been handed
// on. While the workers walk, a thread of its own (the calling thread's
// worker, between its steps, when that thread cannot be created) follows the
// pre-order frontier through the slots and hands on every folder up to the
// first slot not filled yet; after the join, the rest is gathered in
// pieces on threads of their own and the calling thread hands them on in
// order. Only the listings of folders listed ahead of the frontier are held,
// at most m_nHeldBytes of them in memory and the rest in a spill file, and
// the sink sees the walk's pre-order.
//
// Descriptors: the workers that the walk starts take descriptor tables of
// their own where the file system lets them (CFileSystem::OwnDescriptors),
// and a worker then uses no descriptor that another opened but a second one
// of the root, opened before they start: a thief opens what it takes down
// from there, by name, each level checked to be the folder listed. The spill
// file is made before they start too, so that each has it in its table.
//
// Threads: the workers share only their frame stacks (each under its own
// mutex, for stealing), the records they publish through them (written once
// before publication, then only read, except the slot each child's lister
// or completer fills, the counts of parts and holders, and the node that the
// completing worker links, after the count has told it every other part is
// done) and a few atomics.
// The tree is touched by the calling thread alone, after the workers have
// been joined.
class CParallelWalk {
public:
    // `fileSystem` must be safe to call from several threads at once.
    CParallelWalk(CFileSystem& fileSystem, const std::atomic<bool>& cancel, CWalkListener& listener,
                  const WalkSettings& settings);
    virtual ~CParallelWalk();
    CParallelWalk(const CParallelWalk&) = delete;
    CParallelWalk& operator=(const CParallelWalk&) = delete;

    // Walks the open folder `root` (its descriptor passes to the walk) whose
    // record is `rootInfo`, and appends its tree below `parent` of `tree`.
    // Returns the root's record in the tree; null when the root cannot be
    // listed or the walk was cancelled before the tree got every node. After
    // a cancel the nodes left are freed on as many threads as walked, so that
    // Ctrl-C in a scan of a million folders ends within about 100 ms.
    const FolderInfo* Walk(int root, const FolderIdentity& identity, FolderInfo rootInfo,
                           CSortableTree* tree, const CTreeIterator& parent);

    // Frees, on a thread of its own, what the last walk kept to its end and
    // has no more use for: its workers' records and buffers, and the spill
    // file, whose cached pages alone take an export of 200,000 folders over
    // 10 ms to give back. The caller joins the thread once it has done what
    // it could meanwhile. Without a thread they go now; not called, they go
    // with the walk.
    std::thread FreeLeftovers();

    // Threads that took part in the last walk (fewer than asked for when some
    // could not be created).
    std::size_t GetThreadsUsed() const { return m_nThreadsUsed; }
    // 0, or the errno of what ended the last walk early: ENOMEM, or EMFILE
    // when the workers ran short of descriptors (fewer threads need fewer).
    int GetError() const { return m_nError.load(); }

protected:
    // Starts one more worker; throws std::system_error when it cannot.
    virtual std::thread StartThread(std::function<void()> body);

private:
    struct Record;
    struct Frame;
    struct Worker;
    struct Listing;
    struct Emitted {
        Record* m_pRecord;
        std::uint32_t m_nNext;
    };

    // The walk itself (ParallelWalk.cpp): one folder's step and its checks.
    bool Step(Worker& worker);
    bool IsAncestor(const Worker& worker, const FolderIdentity& identity) const;
    bool IsFolder(const Record* record, const FolderIdentity& identity) const;
    void Fail(int error);
    // Work sharing (walk/WorkSharing.cpp).
    void RunWorker(Worker& worker);
    bool Steal(Worker& thief);
    bool FindStealable(Worker& victim, std::size_t& at);
    bool Precedes(const Frame& a, const Frame& b) const;
    bool TakeFrom(Worker& thief, Worker& victim, std::unique_lock<std::mutex>& lock,
                  std::size_t at);
    // The descriptor budget and reopening (walk/Descriptors.cpp).
    int Open(Worker& worker, const std::function<int()>& open);
    bool ReleaseOne(Worker& worker);
    void Resume(Worker& worker);
    int Reopen(Worker& worker, std::size_t index, int from, std::size_t levels);
    int OpenFromRoot(Worker& worker, const Record* target);
    int OpenDown(Worker& worker, int from, std::span<const Record* const> path);
    // Records, from listing to completion (walk/Records.cpp).
    Record* List(Worker& worker, int folder, const FolderIdentity& identity, Record* parent,
                 std::uint32_t slot, const char* name, FolderInfo info);
    void MarkUnwalked(Worker& worker, Record* parent, std::uint32_t slot, UnwalkedReason reason,
                      std::uint64_t device, int error = 0);
    void Settle(Record* record);
    void Complete(Record* record);
    void Retire(Record* record);
    void DropRecords(Record* root);
    std::uint32_t Holders() const { return m_Settings.m_pSink != nullptr ? 2 : 1; }
    std::size_t ListingRoom() const; // in a record's block, after the record
    void* RecordRoom(Worker& worker, std::size_t size);
    bool KeepsFiles() const { return m_Settings.m_bKeepFiles && m_Settings.m_bKeepFolders; }
    void Release(Record* record);
    // The export frontier and the spill file (walk/ExportFrontier.cpp).
    void RunEmitter();
    void ReleaseFrontier();
    void Prepare(Worker& worker, Listing& listing, const char* name, const FolderEntry& folder);
    void BeginEmitting(Worker& worker, Record* root);
    bool Emit();
    CSpillFile::ReadResult PreparedOf(const Listing& listing, std::string_view& prepared);
    void EmitFolder(Record* record, std::string_view prepared);
    // What the frontier has not passed when the walk ends (walk/ExportTail.cpp).
    struct TailStep;
    enum class TailKind : std::uint8_t;
    struct TailEntry;
    struct TailPiece;
    void EmitRest();
    std::vector<TailStep> CutRest();
    void GatherPiece(TailPiece& piece, const std::vector<TailStep>& steps,
                     std::vector<Emitted>& stack, CSpillFile::Ahead& ahead);
    void GatherFolder(TailPiece& piece, Record* record, CSpillFile::Ahead& ahead);
    void GatherUnwalked(TailPiece& piece, Record* mark, const char* name);
    TailEntry& AddTailEntry(TailPiece& piece, TailKind kind, const char* name);
    // The hard-link pass and the tree's adoption (walk/HardLinkPass.cpp).
    void AdoptTree(Record* root, CSortableTree* tree, const CTreeIterator& parent);
    bool ShouldStop() const {
        return m_bCancel.load(std::memory_order_relaxed) || m_bStop.load(std::memory_order_relaxed);
    }

    CFileSystem& m_FileSystem;
    const std::atomic<bool>& m_bCancel;
    CWalkListener& m_Listener;
    WalkSettings m_Settings;
    std::uint64_t m_nDevice = 0;
    std::size_t m_nWindow = 3; // descriptors per worker
    // The root once more, opened before any worker takes a descriptor table
    // of its own, so that it is valid in every table; NO_FOLDER when the
    // workers keep the process's table.
    int m_nSharedRoot = CFileSystem::NO_FOLDER;
    std::unique_ptr<CListedFolders> m_pListed; // for the ancestor check
    std::vector<std::unique_ptr<Worker>> m_vWorkers;
    std::atomic<std::size_t> m_nActive{0};  // workers that hold frames
    std::atomic<std::size_t> m_nWalking{0}; // workers that have not ended their walk
    std::atomic<int> m_nError{0};
    std::atomic<bool> m_bStop{false}; // set with m_nError
    std::size_t m_nThreadsUsed = 0;
    std::vector<Emitted> m_vEmitting; // the sink's path down to the frontier, one thread at a time
    std::unique_ptr<CSpillFile> m_pSpill;
    bool m_bOwnEmitter = false; // set before the workers start
};
