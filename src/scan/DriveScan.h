#pragma once

#include "model/Tree.h"
#include "platform/FileSystem.h"
#include "scan/ParallelWalk.h"
#include "scan/WorkerThread.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// Message number of the scan's notifications to the progress dialog. A
// progress notification carries a non-zero wParam; (0, 0) means finished.
constexpr std::uint32_t WM_SCAN_PROGRESS = 1524;

// Size and used size of a walked folder, returned to its parent's walk.
struct FolderTotals {
    std::uint64_t m_nSize = 0;
    std::uint64_t m_nUsedSize = 0;
};

// Walks every folder below a root into an empty tree, either on its own
// thread (Start) or directly on the caller's (Run).
//
// Threads: while Run works, only the thread running it touches the tree and
// the walk's state; the owner may read GetProgress and GetCurrentFolder at any
// time and sets the cancel flag through Stop. The tree is complete, or empty
// after a cancel, before the finished notification is posted.
//
// The walk stays on the root's volume: a subfolder on another device, a
// symbolic link and a folder that is one of its own ancestors (a bind mount
// loop) are counted as subfolders but not walked. It keeps its own stack, so
// any depth is walked without deep recursion, and opens each subfolder
// relative to its parent, so paths of any length work.
//
// With more than one thread the folders are listed by a CParallelWalk, which
// builds the same tree; its workers report progress through the listener.
class CDriveScan : public CWorkerThread, private CWalkListener {
public:
    // `fileSystem` is borrowed; without one the scan reads the real file
    // system, which is safe for several threads. `threads` 0 takes
    // DefaultScanThreads for the root; 1 walks on the calling thread alone.
    // A file system given with `threads` other than 1 must be thread-safe.
    CDriveScan(std::string root, CSortableTree* tree, CFileSystem* fileSystem = nullptr,
               std::size_t threads = 0);
    ~CDriveScan() override;

    int Run() override;
    // The folder last reported by a progress notification.
    std::string GetCurrentFolder() const;

protected:
    // Walks the folder at `path` and everything below it into `tree`, its node
    // under `parent`. Returns its totals, or zeros when it cannot be listed or
    // the scan was cancelled.
    FolderTotals ScanFolder(const std::string& path, CSortableTree* tree,
                            const CTreeIterator& parent);

private:
    void FolderStarted(const FolderInfo& info) override;
    void FolderListed(const FolderInfo& info) override;

    // One folder of the walk whose subfolders are not all walked yet.
    struct WalkFrame {
        CTreeIterator m_itNode;
        FolderIdentity m_Identity;
        int m_nFolder;             // open descriptor, or NO_FOLDER once released
        std::size_t m_nOwnName;    // offset of this folder's name in m_strNames
        std::size_t m_nNamesBegin; // this folder's subfolder names in m_strNames
        std::size_t m_nNamesEnd;
        std::size_t m_nNextName; // the next subfolder to walk
    };

    bool EnterFolder(int folder, const FolderIdentity& identity, IconKind icon, CSortableTree* tree,
                     const CTreeIterator& parent, std::size_t ownName);
    void WalkNextSubfolder(CSortableTree* tree);
    FolderTotals LeaveFolder();
    int ReopenFolder(std::size_t index);
    void ReleaseFolder(WalkFrame& frame);
    void ReleaseAll();
    bool IsAncestor(const FolderIdentity& identity) const;
    void ComposeChildPath(const std::string& parentPath, const char* name);
    void CountFiles(FolderInfo& info);
    void UpdateProgress();
    void ReportProgress(const std::string& path);
    bool IsCancelled() const { return m_bCancel.load(std::memory_order_relaxed); }

    std::unique_ptr<CFileSystem> m_pOwnFileSystem;
    CFileSystem* m_pFileSystem; // m_pOwnFileSystem or the caller's

    std::string m_strRoot;
    CSortableTree* m_pTree; // borrowed
    std::uint64_t m_nClusterSize = 0;
    std::uint64_t m_nVolumeUsed = 0;
    std::uint64_t m_nScannedUsed = 0;
    std::string m_szCurrentFolder;
    mutable std::mutex m_csCurrentFolder;
    std::size_t m_nThreads;

    // Progress of a parallel walk: summed by every worker, reported by one at
    // a time and at most every kReportInterval.
    std::atomic<std::uint64_t> m_nParallelScanned{0};
    std::mutex m_csReport;
    std::chrono::steady_clock::time_point m_tNextReport; // under m_csReport

    // State of the walk, kept between folders so that it allocates little.
    std::vector<WalkFrame> m_vFrames;
    std::string m_strNames;                  // subfolder names of the frames, each NUL-ended
    std::vector<std::uint64_t> m_vFileSizes; // sizes of the folder being listed
    FolderInfo m_NewFolder;                  // record of the next node to insert
    FolderIdentity m_RootIdentity;
    FolderIdentity m_HomeIdentity;
    bool m_bHasHome = false;
    std::size_t m_nOpenFolders = 0;
    FolderTotals m_RootTotals;
};
