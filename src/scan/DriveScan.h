#pragma once

#include "model/Tree.h"
#include "platform/fs/FileSystem.h"
#include "scan/EntrySink.h"
#include "scan/ParallelWalk.h"
#include "scan/ProgressJob.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

// Walks every folder below a root into an empty tree, either on its own
// thread (Start) or directly on the caller's (Run).
//
// Threads: while Run works, only the walk touches the tree and the walk's
// state; the owner may read GetProgress and GetCurrentFolder at any time and
// cancels through Cancel or Stop. The tree is complete, or empty after a
// cancel or a failure, before the finished notification is posted.
//
// Figures: "Size" counts lengths, "Used Size" the space allocated; a file with
// several hard links counts once, at its first entry in the walk's order.
// Progress is the used size seen so far over the volume's bytes in use
// (df's Used, VolumeFigures::m_nUsed), so a scan of a whole volume ends near
// 100 %; a root below its volume's top folder has no such total.
//
// The folders are listed by a CParallelWalk with the scan's number of
// workers, one included: it stays on the root's volume, never follows a
// symbolic link, marks the subfolders it does not walk, and holds a bounded
// number of descriptors (see ParallelWalk.h). When descriptors run short
// while several workers hold some, the walk starts again with one worker.
class CDriveScan final : public CProgressJob, private CWalkListener {
public:
    // `fileSystem` is borrowed; without one the scan reads the real file
    // system. `threads` 0 takes DefaultScanThreads; 1 walks on
    // the thread that runs the job alone. A file system given with `threads`
    // other than 1 must be safe to call from several threads.
    CDriveScan(std::string root, CSortableTree* tree, CFileSystem* fileSystem = nullptr,
               std::size_t threads = 0);
    ~CDriveScan() override;

    // Before Run: the walk also hands every entry to `sink` (borrowed) in
    // pre-order (a folder's files before its subfolders), from one thread at a
    // time. With several threads, a walk that runs short of descriptors
    // fails (EMFILE) instead of starting again with one worker, since the sink
    // has had entries already; folders listed ahead of that order wait in
    // memory up to `heldBytes`, the rest in a temporary file in
    // `spillFolder` (empty: the system's temporary folder). What is left
    // when the walk ends is gathered in pieces of about `tailPiece` bytes.
    void SetEntrySink(CEntrySink* sink, std::string spillFolder = {},
                      std::size_t heldBytes = kHeldBytes, std::size_t tailPiece = kTailPiece) {
        m_pSink = sink;
        m_strSpillFolder = std::move(spillFolder);
        m_nHeldBytes = heldBytes;
        m_nTailPiece = tailPiece;
    }
    static constexpr std::size_t kHeldBytes = 4u << 20;
    static constexpr std::size_t kTailPiece = 128u << 10;
    // Before Run: whether the tree keeps each folder's files
    // (FolderInfo::GetFiles); it does unless told otherwise.
    void SetKeepFiles(bool keep) { m_bKeepFiles = keep; }
    // Before Run: whether the tree keeps the folders below the root; without
    // them the root alone holds the totals (and no files), for a scan that
    // is wanted for its sink.
    void SetKeepFolders(bool keep) { m_bKeepFolders = keep; }

    int Run() override;
    // The folder last reported by a progress notification.
    std::string GetCurrentFolder() const override;
    // 0 after a complete (or cancelled) scan; else the errno of what ended it
    // early (ENOMEM, EMFILE), and the tree is empty.
    int GetError() const override { return m_nError.load(); }
    // Folders, files and used size counted so far, for a progress display;
    // any thread may read them while the walk updates them.
    std::uint64_t GetFoldersCounted() const override { return m_nFoldersCounted.load(kRelaxed); }
    std::uint64_t GetFilesCounted() const override { return m_nFilesCounted.load(kRelaxed); }
    std::uint64_t GetUsedCounted() const override { return m_nUsedCounted.load(kRelaxed); }
    bool HasProgressTotal() const override { return m_bHasProgressTotal.load(kRelaxed); }

private:
    void FolderStarted(const FolderInfo& info) override;
    void FolderListed(const FolderInfo& info, std::uint64_t linkedUsed) override;

    void Walk();
    int WalkFrom(int root, const FolderIdentity& identity, const FolderInfo& rootInfo);
    void ResetCounts();
    void ReportTotals();
    void UpdateProgress();
    void ReportProgress();
    bool ShouldStop() const {
        return m_bCancel.load(std::memory_order_relaxed) || m_nError.load() != 0;
    }

    std::unique_ptr<CFileSystem> m_pOwnFileSystem;
    CFileSystem* m_pFileSystem; // m_pOwnFileSystem or the caller's

    std::string m_strRoot;
    CSortableTree* m_pTree;          // borrowed
    std::uint64_t m_nVolumeUsed = 0; // the volume's bytes in use; 0: no total (below its top)
    std::atomic<bool> m_bHasProgressTotal{true};
    std::uint64_t m_nScannedUsed = 0;
    std::atomic<int> m_nError{0};
    // The path of the folder last reported.
    std::string m_strCurrentFolder;
    mutable std::mutex m_mtxCurrentFolder;
    static constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
    std::atomic<std::uint64_t> m_nFoldersCounted{0}, m_nFilesCounted{0}, m_nUsedCounted{0};
    std::size_t m_nThreads;

    // Progress of the walk: summed by every worker, reported by one at a time
    // and at most every kReportInterval.
    std::atomic<std::uint64_t> m_nParallelScanned{0};
    std::mutex m_mtxReport;
    std::chrono::steady_clock::time_point m_tNextReport; // under m_mtxReport

    CEntrySink* m_pSink = nullptr; // borrowed
    bool m_bKeepFiles = true;
    bool m_bKeepFolders = true;
    std::string m_strSpillFolder;
    std::size_t m_nHeldBytes = kHeldBytes;
    std::size_t m_nTailPiece = kTailPiece;
    FolderIdentity m_HomeIdentity;
    bool m_bHasHome = false;
    // Frees what the last walk with a sink left while the caller finishes
    // the file; joined before the next walk and at the end.
    std::thread m_Freeing;
};
