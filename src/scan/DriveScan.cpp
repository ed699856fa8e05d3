#include "scan/DriveScan.h"

#include "platform/PosixFileSystem.h"
#include "platform/ScanThreads.h"

#include <climits>
#include <cstring>
#include <utility>

namespace {

// Rounding unit when the volume reports no block size and the root no I/O size.
constexpr std::uint64_t kDefaultClusterSize = 4096;
// Descriptors kept open for folders that still have subfolders to walk; deeper
// ones are closed and opened again from their nearest open ancestor.
constexpr std::size_t kMaxOpenFolders = 128;
// How often the workers of a parallel walk report a folder at most.
constexpr std::chrono::milliseconds kReportInterval{20};

std::uint64_t RoundUp(std::uint64_t size, std::uint64_t cluster) {
    return (size / cluster + (size % cluster != 0 ? 1 : 0)) * cluster;
}

} // namespace

CDriveScan::CDriveScan(std::string root, CSortableTree* tree, CFileSystem* fileSystem,
                       std::size_t threads)
    : m_pFileSystem(fileSystem), m_strRoot(std::move(root)), m_pTree(tree), m_nThreads(threads) {
    if (m_pFileSystem == nullptr) {
        m_pOwnFileSystem = std::make_unique<CPosixFileSystem>();
        m_pFileSystem = m_pOwnFileSystem.get();
    }
}

CDriveScan::~CDriveScan() {
    // The thread may still be walking; it must end before the walk's state goes.
    if (!IsStopped())
        Stop();
    ReleaseAll();
}

int CDriveScan::Run() {
    const VolumeFigures volume = m_pFileSystem->GetVolumeFigures(m_strRoot);
    m_nClusterSize = volume.m_bValid ? volume.m_nClusterSize : 0; // 0: decided at the root
    m_nVolumeUsed = volume.m_bValid && volume.m_nTotal > volume.m_nFreeAvailable
                        ? volume.m_nTotal - volume.m_nFreeAvailable
                        : 0;
    m_nScannedUsed = 0;
    m_nParallelScanned = 0;
    m_bHasHome = m_pFileSystem->GetHomeIdentity(m_HomeIdentity);
    if (m_nThreads == 0)
        m_nThreads = DefaultScanThreads(m_strRoot);

    ScanFolder(m_strRoot, m_pTree, m_pTree->Begin());

    if (IsCancelled())
        m_pTree->Clear();
    m_nProgress = 100;
    Notify(0, 0);
    return 0;
}

std::string CDriveScan::GetCurrentFolder() const {
    std::lock_guard guard(m_csCurrentFolder);
    return m_szCurrentFolder;
}

FolderTotals CDriveScan::ScanFolder(const std::string& path, CSortableTree* tree,
                                    const CTreeIterator& parent) {
    ReleaseAll();
    m_strNames.clear();
    m_RootTotals = {};

    const int folder = m_pFileSystem->OpenFolder(path);
    if (folder == CFileSystem::NO_FOLDER)
        return {};
    ++m_nOpenFolders;
    if (!m_pFileSystem->GetIdentity(folder, m_RootIdentity)) {
        m_pFileSystem->CloseFolder(folder);
        --m_nOpenFolders;
        return {};
    }
    if (m_nClusterSize == 0)
        m_nClusterSize =
            m_RootIdentity.m_nBlockSize != 0 ? m_RootIdentity.m_nBlockSize : kDefaultClusterSize;

    m_NewFolder.m_strPath = path;
    const IconKind icon = m_pFileSystem->GetRootIconKind(folder);
    if (m_nThreads > 1) {
        WalkSettings settings;
        settings.m_nClusterSize = m_nClusterSize;
        settings.m_nThreads = m_nThreads;
        settings.m_nDescriptors = FolderDescriptorBudget();
        settings.m_bHasHome = m_bHasHome;
        settings.m_HomeIdentity = m_HomeIdentity;
        m_NewFolder.m_nIconIndex = icon;
        m_tNextReport = {};
        CParallelWalk walk(*m_pFileSystem, m_bCancel, *this, settings);
        const FolderInfo* root = walk.Walk(folder, m_RootIdentity, m_NewFolder, tree, parent);
        if (root == nullptr)
            return {};
        m_RootTotals = {root->m_nSize, root->m_nUsedSize};
        return m_RootTotals;
    }
    if (!EnterFolder(folder, m_RootIdentity, icon, tree, parent, 0))
        return {};

    while (!m_vFrames.empty()) {
        if (IsCancelled()) {
            ReleaseAll();
            return {};
        }
        const WalkFrame& top = m_vFrames.back();
        if (top.m_nNextName == top.m_nNamesEnd)
            LeaveFolder();
        else
            WalkNextSubfolder(tree);
    }
    return m_RootTotals;
}

// Reads a folder that has just been opened, inserts its node, counts its
// files and, when it has subfolders, keeps it on the stack to walk them.
// Returns false (and closes the folder) when it cannot be listed.
bool CDriveScan::EnterFolder(int folder, const FolderIdentity& identity, IconKind icon,
                             CSortableTree* tree, const CTreeIterator& parent,
                             std::size_t ownName) {
    const std::size_t namesBegin = m_strNames.size();
    m_vFileSizes.clear();
    const std::size_t entries =
        m_pFileSystem->ReadFolder(folder, m_vFileSizes, m_strNames, m_bCancel);
    if (entries == 0) {
        m_pFileSystem->CloseFolder(folder);
        --m_nOpenFolders;
        m_strNames.resize(namesBegin);
        return false;
    }

    m_NewFolder.m_nIconIndex = icon;
    const CTreeIterator node = tree->InsertChild(parent, m_NewFolder);
    FolderInfo& info = *node.GetData();
    ReportProgress(info.GetPath());

    CountFiles(info);
    m_nScannedUsed += info.m_nFilesUsedSize;
    UpdateProgress();
    // Same folder as the first report: the text in m_szCurrentFolder stands.
    Notify(reinterpret_cast<std::uintptr_t>(&m_szCurrentFolder), 0);

    WalkFrame frame{node, identity, folder, ownName, namesBegin, m_strNames.size(), namesBegin};
    if (frame.m_nNamesBegin == frame.m_nNamesEnd)
        ReleaseFolder(frame); // no subfolder will be opened from it
    m_vFrames.push_back(frame);
    return true;
}

void CDriveScan::CountFiles(FolderInfo& info) {
    const std::uint64_t cluster = m_nClusterSize;
    for (const std::uint64_t size : m_vFileSizes) {
        const std::uint64_t used = RoundUp(size, cluster);
        info.m_nSize += size;
        info.m_nFilesSize += size;
        info.m_nFilesUsedSize += used;
        info.m_nUsedSize += used;
        ++info.m_nFileCount;
        if (IsCancelled())
            return;
    }
}

// Takes the next subfolder name of the top frame, counts it, and walks into
// it when it can be opened, lies on the root's volume and is not an ancestor.
void CDriveScan::WalkNextSubfolder(CSortableTree* tree) {
    const std::size_t index = m_vFrames.size() - 1;
    WalkFrame& top = m_vFrames[index];
    FolderInfo& info = *top.m_itNode.GetData();

    const int parent = ReopenFolder(index);
    if (parent == CFileSystem::NO_FOLDER) {
        // The folder went away under the walk: its remaining subfolders are
        // counted like subfolders that cannot be listed.
        for (std::size_t at = top.m_nNextName; at < top.m_nNamesEnd;
             at += std::strlen(m_strNames.data() + at) + 1)
            ++info.m_nFolderCount;
        top.m_nNextName = top.m_nNamesEnd;
        return;
    }

    const std::size_t nameOffset = top.m_nNextName;
    const char* name = m_strNames.data() + nameOffset;
    top.m_nNextName += std::strlen(name) + 1;
    ++info.m_nFolderCount;

    const int child = m_pFileSystem->OpenSubfolder(parent, name);
    if (top.m_nNextName == top.m_nNamesEnd || m_nOpenFolders >= kMaxOpenFolders)
        ReleaseFolder(top);
    if (child == CFileSystem::NO_FOLDER)
        return;
    ++m_nOpenFolders;

    FolderIdentity identity;
    if (!m_pFileSystem->GetIdentity(child, identity) ||
        identity.m_nDevice != m_RootIdentity.m_nDevice || IsAncestor(identity)) {
        m_pFileSystem->CloseFolder(child);
        --m_nOpenFolders;
        return;
    }

    ComposeChildPath(info.GetPath(), name);
    const IconKind icon =
        m_bHasHome && identity.SameFolder(m_HomeIdentity) ? ICON_HOME_FOLDER : ICON_FOLDER;
    const CTreeIterator parentNode = top.m_itNode; // `top` dies when the stack grows
    EnterFolder(child, identity, icon, tree, parentNode, nameOffset);
}

// Pops the top frame and adds its totals to its parent's node.
FolderTotals CDriveScan::LeaveFolder() {
    WalkFrame& top = m_vFrames.back();
    ReleaseFolder(top);
    const FolderInfo& info = *top.m_itNode.GetData();
    const FolderTotals totals{info.m_nSize, info.m_nUsedSize};
    m_strNames.resize(top.m_nNamesBegin);
    m_vFrames.pop_back();
    if (m_vFrames.empty()) {
        m_RootTotals = totals;
    } else {
        FolderInfo& parent = *m_vFrames.back().m_itNode.GetData();
        parent.m_nSize += totals.m_nSize;
        parent.m_nUsedSize += totals.m_nUsedSize;
    }
    return totals;
}

// The descriptor of frame `index`, opened again from its nearest open
// ancestor when it was released; NO_FOLDER when the folder is gone or is no
// longer the one that was listed.
int CDriveScan::ReopenFolder(std::size_t index) {
    if (m_vFrames[index].m_nFolder != CFileSystem::NO_FOLDER)
        return m_vFrames[index].m_nFolder;

    std::size_t first = index;
    while (first > 0 && m_vFrames[first - 1].m_nFolder == CFileSystem::NO_FOLDER)
        --first;
    int folder = CFileSystem::NO_FOLDER;
    for (std::size_t at = first; at <= index; ++at) {
        const int above = at > 0 ? m_vFrames[at - 1].m_nFolder : CFileSystem::NO_FOLDER;
        const int opened =
            at == 0 ? m_pFileSystem->OpenFolder(m_vFrames[0].m_itNode.GetData()->GetPath())
                    : m_pFileSystem->OpenSubfolder(above == CFileSystem::NO_FOLDER ? folder : above,
                                                   m_strNames.data() + m_vFrames[at].m_nOwnName);
        if (at > first)
            m_pFileSystem->CloseFolder(folder); // an ancestor opened only to reach this one
        folder = opened;
        FolderIdentity identity;
        if (folder == CFileSystem::NO_FOLDER)
            return CFileSystem::NO_FOLDER;
        if (!m_pFileSystem->GetIdentity(folder, identity) ||
            !identity.SameFolder(m_vFrames[at].m_Identity)) {
            m_pFileSystem->CloseFolder(folder);
            return CFileSystem::NO_FOLDER;
        }
    }
    m_vFrames[index].m_nFolder = folder;
    ++m_nOpenFolders;
    return folder;
}

void CDriveScan::ReleaseFolder(WalkFrame& frame) {
    if (frame.m_nFolder == CFileSystem::NO_FOLDER)
        return;
    m_pFileSystem->CloseFolder(frame.m_nFolder);
    frame.m_nFolder = CFileSystem::NO_FOLDER;
    --m_nOpenFolders;
}

void CDriveScan::ReleaseAll() {
    for (WalkFrame& frame : m_vFrames)
        ReleaseFolder(frame);
    m_vFrames.clear();
}

bool CDriveScan::IsAncestor(const FolderIdentity& identity) const {
    for (const WalkFrame& frame : m_vFrames)
        if (frame.m_Identity.SameFolder(identity))
            return true;
    return false;
}

// The child's path goes into the record of the next node; one separator, also
// when the parent's path already ends with one (the root "/").
void CDriveScan::ComposeChildPath(const std::string& parentPath, const char* name) {
    std::string& path = m_NewFolder.m_strPath;
    path.assign(parentPath);
    if (path.empty() || path.back() != '/')
        path += '/';
    path += name;
}

// The rounded sizes seen so far over the volume's bytes in use. Not clamped
// at 100 (hard links and metadata make both sides differ), only kept within int.
void CDriveScan::UpdateProgress() {
    if (m_nVolumeUsed == 0) {
        m_nProgress = 0;
        return;
    }
    const double percent =
        static_cast<double>(m_nScannedUsed) / static_cast<double>(m_nVolumeUsed) * 100.0;
    m_nProgress = percent >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(percent);
}

void CDriveScan::ReportProgress(const std::string& path) {
    {
        std::lock_guard guard(m_csCurrentFolder);
        m_szCurrentFolder.assign(path);
    }
    Notify(reinterpret_cast<std::uintptr_t>(&m_szCurrentFolder), 0);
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
    ReportProgress(info.GetPath());
}

void CDriveScan::FolderListed(const FolderInfo& info) {
    m_nParallelScanned.fetch_add(info.m_nFilesUsedSize, std::memory_order_relaxed);
}
