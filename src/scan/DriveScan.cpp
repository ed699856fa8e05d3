#include "scan/DriveScan.h"

#include "model/Saturating.h"
#include "platform/fs/ScanThreads.h"
#include "platform/fs/SystemFileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <new>
#include <utility>

namespace {

// How often the walk's workers report a folder at most.
constexpr std::chrono::milliseconds kReportInterval{20};
// The least descriptors a walk holds: a worker's bottom and top folders and
// the one it opens.
constexpr std::size_t kMinOpenFolders = 3;

} // namespace

CDriveScan::CDriveScan(std::string root, CSortableTree* tree, CFileSystem* fileSystem,
                       std::size_t threads)
    : m_pFileSystem(fileSystem), m_strRoot(std::move(root)), m_pTree(tree), m_nThreads(threads) {
    if (m_pFileSystem == nullptr) {
        m_pOwnFileSystem = MakeSystemFileSystem();
        m_pFileSystem = m_pOwnFileSystem.get();
    }
}

CDriveScan::~CDriveScan() {
    // The thread may still be walking; it must end before the walk's state goes.
    Stop();
    if (m_Freeing.joinable())
        m_Freeing.join();
}

int CDriveScan::Run() {
    m_nError = 0;
    m_nProgress = 0;
    try {
        const VolumeFigures volume = m_pFileSystem->GetVolumeFigures(m_strRoot);
        // A folder below its volume's top has no total to measure against:
        // its progress is the counts alone.
        m_nVolumeUsed = volume.m_bValid && volume.m_bIsVolumeTop ? volume.m_nUsed : 0;
        m_bHasProgressTotal = m_nVolumeUsed != 0;
        m_bHasHome = m_pFileSystem->GetHomeIdentity(m_HomeIdentity);
        if (m_nThreads == 0)
            m_nThreads = DefaultScanThreads();
        Walk();
    } catch (const std::bad_alloc&) {
        // Out of memory is a failed scan, not a crash: what was built goes,
        // which gives the memory back.
        m_nError = ENOMEM;
    }
    if (ShouldStop())
        m_pTree->Clear();
    m_nProgress = 100;
    NotifyFinished();
    return m_nError != 0 ? 1 : 0;
}

std::string CDriveScan::GetCurrentFolder() const {
    std::lock_guard guard(m_mtxCurrentFolder);
    return m_strCurrentFolder;
}

void CDriveScan::Walk() {
    for (;;) {
        ResetCounts();
        const int root = m_pFileSystem->OpenFolder(m_strRoot);
        if (root == CFileSystem::NO_DESCRIPTOR) {
            m_nError = EMFILE;
            return;
        }
        if (root == CFileSystem::NO_FOLDER)
            return;
        FolderIdentity identity;
        if (!m_pFileSystem->GetIdentity(root, identity)) {
            m_pFileSystem->CloseFolder(root);
            return;
        }
        FolderInfo rootInfo;
        rootInfo.SetPath(m_strRoot);
        rootInfo.m_nIconIndex = m_pFileSystem->GetRootIconKind(root);
        const int error = WalkFrom(root, identity, rootInfo);
        // Descriptors ran short while every worker held some: one worker,
        // which needs the fewest, starts again. A sink has had entries
        // already: the walk cannot start again for it.
        if (error == EMFILE && m_pSink == nullptr && m_nThreads > 1 && !ShouldStop()) {
            m_pTree->Clear();
            m_nThreads = 1;
            continue;
        }
        if (error != 0)
            m_nError = error;
        else if (!ShouldStop() && !m_pTree->IsEmpty())
            ReportTotals();
        return;
    }
}

// The walk's last report: what it found, whatever the interval let through.
void CDriveScan::ReportTotals() {
    std::lock_guard report(m_mtxReport);
    m_nScannedUsed = m_nParallelScanned.load(std::memory_order_relaxed);
    UpdateProgress();
    ReportProgress();
}

// A walk that starts again begins its counts at zero; the percentage shown
// stays where it was until the new walk passes it.
void CDriveScan::ResetCounts() {
    m_nScannedUsed = 0;
    m_nParallelScanned = 0;
    m_nFoldersCounted = 0;
    m_nFilesCounted = 0;
    m_nUsedCounted = 0;
}

// The allocated sizes seen so far over the volume's bytes in use. Not clamped
// at 100 (metadata and files outside the walk make both sides differ), only
// kept within int.
void CDriveScan::UpdateProgress() {
    if (m_nVolumeUsed == 0) {
        m_nProgress = 0;
        return;
    }
    const double percent =
        static_cast<double>(m_nScannedUsed) / static_cast<double>(m_nVolumeUsed) * 100.0;
    const int value = percent >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(percent);
    // Never down, also when a walk that ran short of descriptors starts
    // again with one worker.
    m_nProgress = std::max(m_nProgress.load(), value);
}

void CDriveScan::ReportProgress() {
    NotifyProgress();
}

int CDriveScan::WalkFrom(int root, const FolderIdentity& identity, const FolderInfo& rootInfo) {
    WalkSettings settings;
    settings.m_nThreads = m_nThreads;
    // Within the process's room for descriptors, and a quarter of the file
    // system's limit, so that the rest of the program keeps some.
    settings.m_nDescriptors =
        std::min(FolderDescriptorBudget(),
                 std::max(kMinOpenFolders, m_pFileSystem->GetDescriptorLimit() / 4));
    settings.m_bHasHome = m_bHasHome;
    settings.m_HomeIdentity = m_HomeIdentity;
    settings.m_pSink = m_pSink;
    settings.m_nHeldBytes = m_nHeldBytes;
    settings.m_nTailPiece = m_nTailPiece;
    settings.m_strSpillFolder = m_strSpillFolder;
    settings.m_bKeepFiles = m_bKeepFiles;
    settings.m_bKeepFolders = m_bKeepFolders;
    m_tNextReport = {};
    if (m_Freeing.joinable())
        m_Freeing.join(); // what an earlier walk left
    // The walk takes the root's descriptor over.
    CParallelWalk walk(*m_pFileSystem, m_bCancel, *this, settings);
    walk.Walk(root, identity, rootInfo, m_pTree, m_pTree->Begin());
    // An export's walk leaves the most: its records and the spill file.
    if (m_pSink != nullptr)
        m_Freeing = walk.FreeLeftovers();
    // Links seen more than once were counted each time while the walk ran.
    if (!m_pTree->IsEmpty())
        m_nUsedCounted.store(m_pTree->Begin().GetData()->m_nUsedSize, kRelaxed);
    return walk.GetError();
}

void CDriveScan::FolderStarted(const FolderInfo& info) {
    std::unique_lock report(m_mtxReport, std::try_to_lock);
    if (!report.owns_lock())
        return; // another worker is reporting
    const auto now = std::chrono::steady_clock::now();
    if (now < m_tNextReport)
        return;
    m_tNextReport = now + kReportInterval;
    // Under m_mtxReport alone, so the percentage never goes down.
    m_nScannedUsed = m_nParallelScanned.load(std::memory_order_relaxed);
    UpdateProgress();
    {
        std::lock_guard guard(m_mtxCurrentFolder);
        m_strCurrentFolder = info.GetPath();
    }
    ReportProgress();
}

void CDriveScan::FolderListed(const FolderInfo& info, std::uint64_t linkedUsed) {
    // Files with several links count at once here, each link in full: the
    // progress moves on a tree whose every file may be linked (Windows), and
    // the figures are set to the tree's once the walk has ended.
    const std::uint64_t listed = SaturatingAdd(info.m_nFilesUsedSize, linkedUsed);
    // Relaxed: only the sum matters, read when a report is made.
    std::uint64_t scanned = m_nParallelScanned.load(std::memory_order_relaxed);
    while (!m_nParallelScanned.compare_exchange_weak(scanned, SaturatingAdd(scanned, listed),
                                                     std::memory_order_relaxed)) {
    }
    // The running counts of a progress display.
    m_nFoldersCounted.fetch_add(1, kRelaxed);
    m_nFilesCounted.fetch_add(info.m_nFileCount, kRelaxed);
    std::uint64_t used = m_nUsedCounted.load(kRelaxed);
    while (!m_nUsedCounted.compare_exchange_weak(used, SaturatingAdd(used, listed), kRelaxed)) {
    }
}
