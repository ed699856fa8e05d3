#include "scan/DriveScan.h"

#include "model/PathSeparator.h"
#include "model/Saturating.h"
#include "platform/fs/ScanThreads.h"
#include "platform/fs/SystemFileSystem.h"
#include "scan/KeptFiles.h"
#include "scan/UnwalkedFolder.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <new>
#include <utility>

namespace {

// Folder descriptors the walk may hold at once: a quarter of the process's
// limit, so the rest of the program keeps room, and never more than it needs
// to walk deep trees in linear time.
constexpr std::size_t kMaxOpenFolders = 128;
// The least: the folder being walked, the one it opens, and one to climb from.
constexpr std::size_t kMinOpenFolders = 3;
// How often the workers of a parallel walk report a folder at most.
constexpr std::chrono::milliseconds kReportInterval{20};

std::size_t FolderBudget(std::size_t limit) {
    return std::clamp(limit / 4, kMinOpenFolders, kMaxOpenFolders);
}

void AppendName(std::string& path, const char* name) {
    if (path.empty() || path.back() != kPathSeparator)
        path += kPathSeparator;
    path += name;
}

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
    ReleaseAll();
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
        m_nScannedUsed = 0;
        m_nParallelScanned = 0;
        m_bHasHome = m_pFileSystem->GetHomeIdentity(m_HomeIdentity);
        if (m_nThreads == 0)
            m_nThreads = DefaultScanThreads(m_strRoot);
        m_nFolderBudget = FolderBudget(m_pFileSystem->GetDescriptorLimit());
        // Counted once at the end: counting as folders come in costs each
        // folder its depth, which a deep chain makes quadratic.
        m_pTree->DeferBranchCounts();
        Walk(m_strRoot);
        m_pTree->CountBranches();
    } catch (const std::bad_alloc&) {
        // Out of memory is a failed scan, not a crash: what was built goes,
        // which gives the memory back.
        m_nError = ENOMEM;
    }
    ReleaseAll();
    m_HardLinks.Clear();
    m_strNames = {};
    m_vFiles = {};
    m_Listing = {};
    if (ShouldStop())
        m_pTree->Clear();
    m_nProgress = 100;
    Notify(0, 0);
    return m_nError != 0 ? 1 : 0;
}

std::string CDriveScan::GetCurrentFolder() const {
    std::lock_guard guard(m_csCurrentFolder);
    return m_szCurrentFolder;
}

void CDriveScan::Walk(const std::string& path) {
    ReleaseAll();
    m_strNames.clear();
    m_HardLinks.Clear();

    CFolderHandle folder(
        *m_pFileSystem,
        Open(CFileSystem::NO_FOLDER, [&] { return m_pFileSystem->OpenFolder(path); }),
        &m_nOpenFolders);
    if (!folder || !m_pFileSystem->GetIdentity(folder.Get(), m_RootIdentity))
        return;

    m_NewFolder.SetPath(path);
    const IconKind icon = m_pFileSystem->GetRootIconKind(folder.Get());
    if (m_nThreads > 1) {
        if (WalkInParallel(std::move(folder), icon))
            return;
        // Descriptors ran short while every worker held some: the one-thread
        // walk, which can give back all but the one it lists, starts again.
        m_nThreads = 1;
        m_nFoldersCounted = 0;
        m_nFilesCounted = 0;
        m_nUsedCounted = 0;
        Walk(path);
        return;
    }
    if (!EnterFolder(std::move(folder), m_RootIdentity, icon, m_pTree->Begin(), 0))
        return;

    while (!m_vFrames.empty() && !ShouldStop()) {
        const WalkFrame& top = m_vFrames.back();
        if (top.m_nNextName == top.m_nNamesEnd)
            LeaveFolder();
        else
            WalkNextSubfolder();
    }
}

// Reads a folder that has just been opened, inserts its node, counts its
// files and keeps it on the stack to walk its subfolders. Returns false (and
// closes the folder) when it cannot be listed. The record's name and parent
// are in m_NewFolder already.
bool CDriveScan::EnterFolder(CFolderHandle folder, const FolderIdentity& identity, IconKind icon,
                             const CTreeIterator& parent, std::size_t ownName) {
    const std::size_t namesBegin = m_strNames.size();
    m_vFiles.clear();
    const bool details = m_pSink != nullptr || m_bKeepFiles;
    if (details)
        m_Listing.Clear();
    errno = 0;
    if (!m_pFileSystem->ReadFolder(folder.Get(), m_vFiles, m_strNames, m_bCancel,
                                   details ? &m_Listing : nullptr)) {
        const int error = errno;
        m_strNames.resize(namesBegin);
        if (!m_vFrames.empty())
            AddUnwalked(parent, m_NewFolder.m_strName.c_str(), UnwalkedReason::Unreadable, error,
                        0);
        return false;
    }

    m_NewFolder.m_nIconIndex = icon;
    m_NewFolder.m_nDevice = identity.m_nDevice;
    m_NewFolder.m_nInode = identity.m_nInode;
    const CTreeIterator node = m_pTree->InsertChild(parent, m_NewFolder);
    FolderInfo& info = *node.GetData();
    info.m_nLastChange = NewestChange(identity.m_nMtime, m_vFiles);
    FileRecord* kept = nullptr;
    if (m_bKeepFiles) {
        kept = KeepFiles(m_pTree->GetFileArena(), m_vFiles, m_Listing.m_strFileNames);
        info.m_pFiles = kept;
    }
    std::size_t pathEnd;
    {
        std::lock_guard guard(m_csCurrentFolder);
        if (m_vFrames.empty())
            m_szCurrentFolder.assign(info.m_strName);
        else {
            m_szCurrentFolder.resize(m_vFrames.back().m_nPathEnd);
            AppendName(m_szCurrentFolder, info.m_strName.c_str());
        }
        pathEnd = m_szCurrentFolder.size();
    }
    ReportProgress();

    CountFiles(info, kept);
    if (m_pSink != nullptr)
        SinkFolder(info, identity);
    m_nScannedUsed = SaturatingAdd(m_nScannedUsed, info.m_nFilesUsedSize);
    m_nFoldersCounted.fetch_add(1, kRelaxed);
    m_nFilesCounted.fetch_add(info.m_nFileCount, kRelaxed);
    m_nUsedCounted.store(m_nScannedUsed, kRelaxed);
    UpdateProgress();
    // Same folder as the first report: the text in m_szCurrentFolder stands.
    ReportProgress();

    const std::size_t depth = m_vFrames.size();
    const bool hasSubfolders = namesBegin != m_strNames.size();
    m_vFrames.push_back(WalkFrame{node, identity, CFolderHandle(), ownName, namesBegin,
                                  m_strNames.size(), namesBegin, pathEnd});
    m_setOpenInodes.insert(identity.m_nInode);
    if (hasSubfolders)
        m_vFrames.back().m_Folder = std::move(folder);
    else
        KeepAsAnchor(std::move(folder), depth); // no subfolder will be opened from it
    return true;
}

// The folder just listed and its files, to the sink.
void CDriveScan::SinkFolder(const FolderInfo& info, const FolderIdentity& identity) {
    m_pSink->BeginFolder(info.m_strName,
                         FolderEntry{m_Listing.m_nFolderSize, m_Listing.m_nFolderAllocated,
                                     identity.m_nDevice, m_Listing.m_bIncomplete});
    m_pSink->AddFiles(m_vFiles, m_Listing.m_strFileNames);
}

void CDriveScan::CountFiles(FolderInfo& info, FileRecord* kept) {
    for (std::size_t i = 0; i < m_vFiles.size(); ++i) {
        const FileFigures& file = m_vFiles[i];
        const bool counted =
            !file.m_bLinked || m_HardLinks.FirstEntry(file.m_nDevice, file.m_nInode);
        AddFile(info, file, counted);
        if (kept != nullptr)
            kept[i].m_bCounted = counted;
        if (ShouldStop())
            return;
    }
}

// A subfolder that is counted but not walked: a node of its own, marked and
// without figures, and the sink's entry.
void CDriveScan::AddUnwalked(const CTreeIterator& parent, const char* name, UnwalkedReason reason,
                             int error, std::uint64_t device) {
    FolderInfo mark;
    mark.m_strName.assign(name);
    mark.m_pParent = parent.GetData();
    mark.m_nIconIndex = ICON_FOLDER;
    mark.m_nUnwalked = reason;
    if (reason == UnwalkedReason::Unreadable && error > 0 && error <= UINT16_MAX)
        mark.m_nUnwalkedError = static_cast<std::uint16_t>(error);
    m_pTree->InsertChild(parent, mark);
    if (m_pSink != nullptr)
        m_pSink->AddUnwalkedFolder(name, reason, device);
}

// Takes the next subfolder name of the top frame, counts it, and walks into
// it when it can be opened, lies on the root's volume and is not an ancestor.
void CDriveScan::WalkNextSubfolder() {
    const std::size_t index = m_vFrames.size() - 1;
    const int parent = EnsureOpen(index);
    WalkFrame& top = m_vFrames[index];
    FolderInfo& info = *top.m_itNode.GetData();
    if (parent == CFileSystem::NO_FOLDER) {
        // The folder went away under the walk, or is no longer the one that
        // was listed: its remaining subfolders are counted like subfolders
        // that cannot be listed.
        for (std::size_t at = top.m_nNextName; at < top.m_nNamesEnd;
             at += std::strlen(m_strNames.data() + at) + 1) {
            ++info.m_nFolderCount;
            AddUnwalked(top.m_itNode, m_strNames.data() + at, UnwalkedReason::Changed, 0, 0);
        }
        top.m_nNextName = top.m_nNamesEnd;
        return;
    }

    const std::size_t nameOffset = top.m_nNextName;
    const char* name = m_strNames.data() + nameOffset;
    top.m_nNextName += std::strlen(name) + 1;
    ++info.m_nFolderCount;

    MakeRoomForOne(index);
    errno = 0;
    CFolderHandle child(*m_pFileSystem,
                        Open(parent, [&] { return m_pFileSystem->OpenSubfolder(parent, name); }),
                        &m_nOpenFolders);
    const int openError = errno;
    if (top.m_nNextName == top.m_nNamesEnd)
        KeepAsAnchor(std::move(top.m_Folder), index); // only needed to climb back up
    const CTreeIterator parentNode = top.m_itNode;    // `top` dies when the stack grows
    FolderIdentity identity;
    if (!child) {
        if (m_nError.load() == 0)
            AddUnwalked(parentNode, m_strNames.data() + nameOffset, ReasonOfFailedOpen(openError),
                        openError, 0);
        return;
    }
    if (!m_pFileSystem->GetIdentity(child.Get(), identity)) {
        const int error = errno;
        AddUnwalked(parentNode, m_strNames.data() + nameOffset, UnwalkedReason::Unreadable, error,
                    0);
        return;
    }
    if (identity.m_nDevice != m_RootIdentity.m_nDevice || IsAncestor(identity)) {
        const bool otherVolume = identity.m_nDevice != m_RootIdentity.m_nDevice;
        AddUnwalked(parentNode, m_strNames.data() + nameOffset,
                    otherVolume ? UnwalkedReason::OtherVolume : UnwalkedReason::Loop, 0,
                    otherVolume ? identity.m_nDevice : 0);
        return;
    }

    m_NewFolder.m_strName.assign(name);
    m_NewFolder.m_pParent = &info;
    const IconKind icon =
        m_bHasHome && identity.SameFolder(m_HomeIdentity) ? ICON_HOME_FOLDER : ICON_FOLDER;
    EnterFolder(std::move(child), identity, icon, parentNode, nameOffset);
}

// Pops the top frame and adds its totals to its parent's node.
void CDriveScan::LeaveFolder() {
    const std::size_t index = m_vFrames.size() - 1;
    WalkFrame& top = m_vFrames[index];
    if (top.m_Folder)
        KeepAsAnchor(std::move(top.m_Folder), index);
    const FolderInfo& info = *top.m_itNode.GetData();
    const FolderTotals totals{info.m_nSize, info.m_nUsedSize};
    const std::int64_t lastChange = info.m_nLastChange;
    m_strNames.resize(top.m_nNamesBegin);
    m_setOpenInodes.erase(top.m_Identity.m_nInode);
    m_vFrames.pop_back();
    if (m_pSink != nullptr)
        m_pSink->EndFolder();
    m_nKeptFrom = std::min(m_nKeptFrom, m_vFrames.size());
    if (m_vFrames.empty()) {
        m_Anchor.Close();
        return;
    }
    m_nAnchorTop = std::min(m_nAnchorTop, m_vFrames.size() - 1);
    FolderInfo& parent = *m_vFrames.back().m_itNode.GetData();
    parent.m_nSize = SaturatingAdd(parent.m_nSize, totals.m_nSize);
    parent.m_nUsedSize = SaturatingAdd(parent.m_nUsedSize, totals.m_nUsedSize);
    parent.m_nLastChange = std::max(parent.m_nLastChange, lastChange);
}

// The descriptor of frame `index` (the top), opened again when it was given
// up; NO_FOLDER when the folder is gone or is no longer the one listed.
int CDriveScan::EnsureOpen(std::size_t index) {
    WalkFrame& frame = m_vFrames[index];
    if (!frame.m_Folder && !ClimbTo(index) && !ReopenByName(index))
        return CFileSystem::NO_FOLDER;
    m_nKeptFrom = std::min(m_nKeptFrom, index);
    return frame.m_Folder.Get();
}

// Climbs from the anchor, a folder below frame `index`, with "..": one step
// per level the walk has come back up, so a deep tree costs no more than a
// shallow one. The folder reached must be the one listed.
bool CDriveScan::ClimbTo(std::size_t index) {
    if (!m_Anchor || index > m_nAnchorTop || m_nAnchorDepth < index)
        return false;
    CFolderHandle folder = std::move(m_Anchor);
    for (std::size_t depth = m_nAnchorDepth; depth > index; --depth) {
        const int from = folder.Get();
        folder = CFolderHandle(*m_pFileSystem,
                               Open(from, [&] { return m_pFileSystem->OpenParent(from); }),
                               &m_nOpenFolders);
        if (!folder)
            return false;
    }
    FolderIdentity identity;
    if (!m_pFileSystem->GetIdentity(folder.Get(), identity) ||
        !identity.SameFolder(m_vFrames[index].m_Identity))
        return false;
    m_vFrames[index].m_Folder = std::move(folder);
    return true;
}

// Opens frame `index` again by name from its nearest open ancestor (or the
// root's path), checking at each level that it is the folder that was listed.
bool CDriveScan::ReopenByName(std::size_t index) {
    std::size_t first = index;
    while (first > 0 && !m_vFrames[first - 1].m_Folder)
        --first;
    CFolderHandle folder;
    for (std::size_t at = first; at <= index; ++at) {
        const int above = at == first
                              ? (at > 0 ? m_vFrames[at - 1].m_Folder.Get() : CFileSystem::NO_FOLDER)
                              : folder.Get();
        const char* name = m_strNames.data() + m_vFrames[at].m_nOwnName;
        const int opened = Open(above, [&] {
            return at == 0 ? m_pFileSystem->OpenFolder(m_strRoot)
                           : m_pFileSystem->OpenSubfolder(above, name);
        });
        // An ancestor opened only to reach this one closes here.
        folder = CFolderHandle(*m_pFileSystem, opened, &m_nOpenFolders);
        FolderIdentity identity;
        if (!folder || !m_pFileSystem->GetIdentity(folder.Get(), identity) ||
            !identity.SameFolder(m_vFrames[at].m_Identity))
            return false;
    }
    m_vFrames[index].m_Folder = std::move(folder);
    return true;
}

void CDriveScan::KeepAsAnchor(CFolderHandle folder, std::size_t depth) {
    if (!folder)
        return;
    m_Anchor = std::move(folder); // the former anchor closes
    m_nAnchorDepth = depth;
    m_nAnchorTop = depth;
}

// Gives up descriptors, the shallowest frames' first, until one more fits in
// the budget; the top frame's stays, it is about to be used.
void CDriveScan::MakeRoomForOne(std::size_t top) {
    while (m_nOpenFolders + 1 > m_nFolderBudget) {
        while (m_nKeptFrom < top && !m_vFrames[m_nKeptFrom].m_Folder)
            ++m_nKeptFrom;
        if (m_nKeptFrom < top)
            m_vFrames[m_nKeptFrom].m_Folder.Close();
        else if (m_Anchor)
            m_Anchor.Close();
        else
            return;
    }
}

// Runs `open`; when the process is out of descriptors, gives up every one
// the walk can open again (all but `keep`) and tries once more. A lack of
// descriptors never passes for a folder that cannot be listed: when none can
// be had, the scan fails.
int CDriveScan::Open(int keep, const std::function<int()>& open) {
    int folder = open();
    if (folder != CFileSystem::NO_DESCRIPTOR)
        return folder;
    m_Anchor.Close();
    for (WalkFrame& frame : m_vFrames)
        if (frame.m_Folder.Get() != keep)
            frame.m_Folder.Close();
    folder = open();
    if (folder == CFileSystem::NO_DESCRIPTOR) {
        m_nError = EMFILE;
        return CFileSystem::NO_FOLDER;
    }
    return folder;
}

void CDriveScan::ReleaseAll() {
    m_vFrames.clear();
    m_setOpenInodes.clear();
    m_Anchor.Close();
    m_nKeptFrom = 0;
}

bool CDriveScan::IsAncestor(const FolderIdentity& identity) const {
    return identity.m_nDevice == m_RootIdentity.m_nDevice &&
           m_setOpenInodes.count(identity.m_nInode) != 0;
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
    // Never down, also when a parallel walk that ran short of descriptors
    // makes way for the one-thread walk.
    m_nProgress = std::max(m_nProgress.load(), value);
}

void CDriveScan::ReportProgress() {
    Notify(reinterpret_cast<std::uintptr_t>(&m_szCurrentFolder), 0);
}

bool CDriveScan::WalkInParallel(CFolderHandle folder, IconKind icon) {
    WalkSettings settings;
    settings.m_nThreads = m_nThreads;
    settings.m_nDescriptors = FolderDescriptorBudget();
    settings.m_bHasHome = m_bHasHome;
    settings.m_HomeIdentity = m_HomeIdentity;
    settings.m_pSink = m_pSink;
    settings.m_nHeldBytes = m_nHeldBytes;
    settings.m_strSpillFolder = m_strSpillFolder;
    settings.m_bKeepFiles = m_bKeepFiles;
    m_NewFolder.m_nIconIndex = icon;
    m_tNextReport = {};
    // The walk takes the root's descriptor over.
    const int root = folder.Release();
    CParallelWalk walk(*m_pFileSystem, m_bCancel, *this, settings);
    walk.Walk(root, m_RootIdentity, m_NewFolder, m_pTree, m_pTree->Begin());
    // Links seen more than once were counted each time while the walk ran.
    if (!m_pTree->IsEmpty())
        m_nUsedCounted.store(m_pTree->Begin().GetData()->m_nUsedSize, kRelaxed);
    const int error = walk.GetError();
    // A sink has had entries already: the walk cannot start again for it.
    if (error == EMFILE && m_pSink == nullptr)
        return false;
    if (error != 0)
        m_nError = error;
    return true;
}

void CDriveScan::FolderStarted(const FolderInfo& info) {
    std::unique_lock report(m_csReport, std::try_to_lock);
    if (!report.owns_lock())
        return; // another worker is reporting
    const auto now = std::chrono::steady_clock::now();
    if (now < m_tNextReport)
        return;
    m_tNextReport = now + kReportInterval;
    // Under m_csReport alone, so the percentage never goes down.
    m_nScannedUsed = m_nParallelScanned.load(std::memory_order_relaxed);
    UpdateProgress();
    {
        std::lock_guard guard(m_csCurrentFolder);
        m_szCurrentFolder = info.GetPath();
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
    // The running counts of a progress display, as the one-thread walk keeps them.
    m_nFoldersCounted.fetch_add(1, kRelaxed);
    m_nFilesCounted.fetch_add(info.m_nFileCount, kRelaxed);
    std::uint64_t used = m_nUsedCounted.load(kRelaxed);
    while (!m_nUsedCounted.compare_exchange_weak(used, SaturatingAdd(used, listed), kRelaxed)) {
    }
}
