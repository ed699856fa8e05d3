#pragma once

#include "model/Tree.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/FolderHandle.h"
#include "scan/EntrySink.h"
#include "scan/HardLinks.h"
#include "scan/ParallelWalk.h"
#include "scan/ProgressJob.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_set>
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
// time and cancels through Cancel or Stop. The tree is complete, or empty
// after a cancel or a failure, before the finished notification is posted.
//
// Figures: "Size" counts lengths, "Used Size" the space allocated; a file with
// several hard links counts once, at its first entry in the walk's order.
//
// The walk stays on the root's volume: a subfolder on another device, a
// symbolic link and a folder that is one of its own ancestors (a bind mount
// loop) are counted as subfolders but not walked. It keeps its own stack, so
// any depth is walked without deep recursion, and opens each subfolder
// relative to its parent, so paths of any length work. It holds a bounded
// number of descriptors, sized from the process's limit; a folder whose
// descriptor was given up is opened again through ".." of the folder the walk
// comes back from, and by name only when that is not the same folder.
//
// With more than one thread the folders are listed by a CParallelWalk, which
// builds the same tree; its workers report progress through the listener.
class CDriveScan final : public CProgressJob, private CWalkListener {
public:
    // `fileSystem` is borrowed; without one the scan reads the real file
    // system. `threads` 0 takes DefaultScanThreads for the root; 1 is the
    // one-thread walk on the thread that runs the job. A file system given
    // with `threads` other than 1 must be safe to call from several threads.
    CDriveScan(std::string root, CSortableTree* tree, CFileSystem* fileSystem = nullptr,
               std::size_t threads = 0);
    ~CDriveScan() override;

    // Before Run: the walk also hands every entry to `sink` (borrowed) in
    // pre-order, as the one-thread walk meets them, from one thread at a
    // time. With several threads, a walk that runs short of descriptors
    // fails (EMFILE) instead of starting again on one thread, since the sink
    // has had entries already; folders listed ahead of that order wait in
    // memory up to `heldBytes`, the rest in a temporary file in
    // `spillFolder` (empty: the system's temporary folder).
    void SetEntrySink(CEntrySink* sink, std::string spillFolder = {},
                      std::size_t heldBytes = kHeldBytes) {
        m_pSink = sink;
        m_strSpillFolder = std::move(spillFolder);
        m_nHeldBytes = heldBytes;
    }
    static constexpr std::size_t kHeldBytes = 16u << 20;
    // Before Run: whether the tree keeps each folder's files
    // (FolderInfo::GetFiles); it does unless told otherwise.
    void SetKeepFiles(bool keep) { m_bKeepFiles = keep; }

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
    bool WalkInParallel(CFolderHandle folder, IconKind icon);

    // One folder of the walk whose subfolders are not all walked yet.
    struct WalkFrame {
        CTreeIterator m_itNode;
        FolderIdentity m_Identity;
        CFolderHandle m_Folder;    // empty once given up
        std::size_t m_nOwnName;    // offset of this folder's name in m_strNames
        std::size_t m_nNamesBegin; // this folder's subfolder names in m_strNames
        std::size_t m_nNamesEnd;
        std::size_t m_nNextName; // the next subfolder to walk
        std::size_t m_nPathEnd;  // length of this folder's path
    };

    void Walk(const std::string& path);
    bool EnterFolder(CFolderHandle folder, const FolderIdentity& identity, IconKind icon,
                     const CTreeIterator& parent, std::size_t ownName);
    void WalkNextSubfolder();
    void LeaveFolder();
    int EnsureOpen(std::size_t index);
    bool ClimbTo(std::size_t index);
    bool ReopenByName(std::size_t index);
    void KeepAsAnchor(CFolderHandle folder, std::size_t depth);
    void MakeRoomForOne(std::size_t top);
    int Open(int keep, const std::function<int()>& open);
    void ReleaseAll();
    bool IsAncestor(const FolderIdentity& identity) const;
    void CountFiles(FolderInfo& info, FileRecord* kept);
    void AddUnwalked(const CTreeIterator& parent, const char* name, UnwalkedReason reason,
                     int error, std::uint64_t device);
    void SinkFolder(const FolderInfo& info, const FolderIdentity& identity);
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
    // The path of the folder being walked, grown and cut as the walk moves,
    // so that reporting it costs nothing at any depth.
    std::string m_szCurrentFolder;
    mutable std::mutex m_csCurrentFolder;
    static constexpr std::memory_order kRelaxed = std::memory_order_relaxed;
    std::atomic<std::uint64_t> m_nFoldersCounted{0}, m_nFilesCounted{0}, m_nUsedCounted{0};
    std::size_t m_nThreads;

    // Progress of a parallel walk: summed by every worker, reported by one at
    // a time and at most every kReportInterval.
    std::atomic<std::uint64_t> m_nParallelScanned{0};
    std::mutex m_csReport;
    std::chrono::steady_clock::time_point m_tNextReport; // under m_csReport

    // State of the walk, kept between folders so that it allocates little.
    std::vector<WalkFrame> m_vFrames;
    std::string m_strNames;            // subfolder names of the frames, each NUL-ended
    std::vector<FileFigures> m_vFiles; // files of the folder being listed
    FolderInfo m_NewFolder;            // record of the next node to insert
    CHardLinks m_HardLinks;
    CEntrySink* m_pSink = nullptr; // borrowed
    bool m_bKeepFiles = true;
    std::string m_strSpillFolder;
    std::size_t m_nHeldBytes = kHeldBytes;
    ListingDetails m_Listing; // of the folder being listed, with a sink or kept files only
    // Inodes of the frames' folders, all on the root's device: the ancestor
    // check costs the same at any depth.
    std::unordered_set<std::uint64_t> m_setOpenInodes;
    FolderIdentity m_RootIdentity;
    FolderIdentity m_HomeIdentity;
    bool m_bHasHome = false;

    // Descriptors: every handle below counts itself in m_nOpenFolders.
    std::size_t m_nOpenFolders = 0;
    std::size_t m_nFolderBudget = 0;
    std::size_t m_nKeptFrom = 0; // frames below this index hold no descriptor
    // The last folder the walk gave up or came back from, kept open to climb
    // back up with "..". It lies below frame m_nAnchorTop, m_nAnchorDepth
    // levels under the root.
    CFolderHandle m_Anchor;
    std::size_t m_nAnchorDepth = 0;
    std::size_t m_nAnchorTop = 0;
};
