#include "app/SpacewardenApp.h"

#include "Version.h"
#include "app/FrameSettings.h"
#include "app/MainFrame.h"
#include "cleanup/CleanupJob.h"
#include "cleanup/CleanupPlan.h"
#include "commands/CommandIds.h"
#include "dialogs/AboutDlg.h"
#include "exchange/ScanFileJobs.h"
#include "platform/fs/FolderWalkDown.h"
#include "platform/fs/SystemFileSystem.h"
#include "views/FilesPane.h"
#include "views/FolderView.h"
#include "views/NameText.h"
#include "views/PlainText.h"
#include "views/ScanSummary.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <cerrno>
#include <chrono>
#include <utility>

CSpacewardenApp theApp;

CSpacewardenApp::CSpacewardenApp()
    : m_pOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>()) {}

CSpacewardenApp::~CSpacewardenApp() = default;

bool CSpacewardenApp::InitInstance(const std::string& root, bool readOnly) {
    // The settings root the program is registered under: the window's
    // settings are kept there.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    m_pMainWnd = std::make_unique<CMainFrame>();
    const FrameSettings settings = LoadFrameSettings();
    m_bReadOnly = settings.m_bReadOnly;
    m_nScanThreads = settings.m_nScanThreads;
    m_bForcedReadOnly = readOnly;
    m_pMainWnd->ApplySettings(settings);
    m_pMainWnd->show();
    // From the event loop, so the window is on screen before a dialog opens
    // over it. Whatever that command ends with, the program runs on.
    if (root.empty())
        QTimer::singleShot(0, m_pMainWnd.get(), [this] { OnOpenDrive(); });
    else
        QTimer::singleShot(0, m_pMainWnd.get(), [this, root] { ScanRoot(root); });
    return true;
}

int CSpacewardenApp::ExitInstance() {
    if (m_pMainWnd) {
        FrameSettings settings = m_pMainWnd->GetSettings();
        settings.m_bReadOnly = m_bReadOnly;
        settings.m_nScanThreads = m_nScanThreads;
        SaveFrameSettings(settings);
    }
    // Windows must go while the QApplication still exists.
    m_pMainWnd.reset();
    if (GetTree() != nullptr)
        ReplaceTree(nullptr);
    m_strRoot.clear();
    return 0;
}

void CSpacewardenApp::SetOpenDriveDialogs(std::unique_ptr<COpenDriveDialogs> dialogs) {
    m_pOpenDriveDialogs = std::move(dialogs);
}

void CSpacewardenApp::OnOpenDrive() {
    // The dialogs are modal, but a toolbar click queued before one opened
    // must not start a second command inside the first.
    if (m_bOpeningDrive)
        return;
    std::string drive;
    m_bOpeningDrive = true;
    const bool chosen = m_pOpenDriveDialogs->SelectDrive(drive);
    m_bOpeningDrive = false;
    if (chosen)
        ScanRoot(drive);
    else
        ActivateMainWnd();
}

void CSpacewardenApp::OnOpenFolder() {
    if (m_bOpeningDrive)
        return;
    // The dialog starts in the folder on screen, or the home folder.
    std::string folder = m_strRoot;
    m_bOpeningDrive = true;
    const bool chosen = m_pOpenDriveDialogs->SelectFolder(folder);
    m_bOpeningDrive = false;
    if (chosen)
        ScanRoot(folder);
    else
        ActivateMainWnd();
}

void CSpacewardenApp::OnRescan() {
    if (!m_strRoot.empty() && m_strScanFile.empty())
        ScanRoot(std::string(m_strRoot)); // a copy: a completed scan sets m_strRoot
}

void CSpacewardenApp::ScanRoot(const std::string& root) {
    if (m_bOpeningDrive)
        return;
    m_bOpeningDrive = true;
    auto tree = std::make_unique<CSortableTree>();
    const auto start = std::chrono::steady_clock::now();
    int error = 0;
    const bool completed = m_pOpenDriveDialogs->ScanDrive(root, tree.get(), error);
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    m_bOpeningDrive = false;
    ActivateMainWnd();
    if (!completed) {
        // The new tree goes; the current one stays, and a failure is said.
        if (error != 0)
            m_pOpenDriveDialogs->ReportScanFailure(root, error);
        return;
    }
    if (tree->IsEmpty()) {
        // The root could not be listed: unreadable, or gone since it was
        // chosen. A finished scan of nothing would pass for an empty folder.
        const int reason = MakeSystemFileSystem()->ProbeFolder(root);
        m_pOpenDriveDialogs->ReportScanFailure(root, reason != 0 ? reason : EIO);
        return;
    }

    // Unsorted: the view puts a new tree in its own order on first use. A
    // second sort would reorder equal folders (the heap sort is not stable),
    // away from what spacewarden-scan shows for the same folders.
    const ScanFigures figures = CountScanFigures(*tree);
    ReplaceTree(std::move(tree));
    m_strRoot = root;
    m_nScanTime = elapsed;
    m_strScanFile.clear();
    if (m_pMainWnd) {
        m_pMainWnd->ShowFilling(root);
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
        m_pMainWnd->ShowScanSummary(root, figures, elapsed);
    }
}

void CSpacewardenApp::RescanFolder(const FolderInfo* folder) {
    CSortableTree* tree = GetTree();
    // A tree read from a file may describe folders of another machine.
    if (m_bOpeningDrive || tree == nullptr || folder == nullptr || !m_strScanFile.empty())
        return;
    const CTreeIterator node = tree->FindNode(folder);
    if (node.GetNode() == nullptr)
        return;
    if (node == tree->Begin()) {
        OnRescan();
        return;
    }
    // The folder's own scan, by the rules of any scan: it stays on the
    // folder's volume and counts each hard-linked file once within it.
    const std::string path = folder->GetPath();
    // Reopened from the scan's root down, no level through a link, each the
    // folder the scan saw: a folder moved away and replaced by a link (to
    // anywhere) or by another folder is no folder of this tree any more.
    if (const WalkDownResult found = WalkDownTo(*folder);
        !found && found.m_Failure != WalkDownFailure::NotScanned) {
        RefuseRescan(node, found.Describe());
        return;
    }
    CSortableTree fresh;
    m_bOpeningDrive = true;
    int error = 0;
    const bool completed = m_pOpenDriveDialogs->ScanDrive(path, &fresh, error);
    m_bOpeningDrive = false;
    ActivateMainWnd();
    if (!completed) {
        if (error != 0)
            m_pOpenDriveDialogs->ReportScanFailure(path, error);
        return;
    }
    if (fresh.IsEmpty()) {
        // Gone or unreadable now: what is shown stays, and the user is told.
        ShowPlainWarning(m_pMainWnd.get(), QStringLiteral(SPACEWARDEN_NAME),
                         QObject::tr("%1 cannot be read; its figures are left as they were.")
                             .arg(TextOfName(path)));
        return;
    }
    // The scan opened the path again: it must have met the same folder.
    const FolderInfo& met = *fresh.Begin().GetData();
    if (folder->m_nDevice != 0 &&
        (met.m_nDevice != folder->m_nDevice || met.m_nInode != folder->m_nInode)) {
        RefuseRescan(node, path + ": is no longer the folder that was scanned");
        return;
    }
    ReplaceSubtree(node, fresh);
    if (m_pMainWnd) {
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
        m_pMainWnd->View()->SelectFolder(folder);
        m_pMainWnd->ShowScanSummary(m_strRoot, CountScanFigures(*tree), m_nScanTime);
    }
}

void CSpacewardenApp::RefuseRescan(const CTreeIterator& node, const std::string& why) {
    // Its figures are those of a folder that is not there any more: the row
    // shows it as changed, with none, as a scan shows a folder that changed
    // while it was walked.
    CSortableTree changed;
    FolderInfo mark;
    mark.SetPath(node.GetData()->GetPath());
    mark.m_nUnwalked = UnwalkedReason::Changed;
    changed.InsertChild(CTreeIterator(), mark);
    ReplaceSubtree(node, changed);
    if (m_pMainWnd) {
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
        m_pMainWnd->View()->SelectFolder(node.GetData());
        m_pMainWnd->ShowScanSummary(m_strRoot, CountScanFigures(*GetTree()), m_nScanTime);
    }
    m_pOpenDriveDialogs->ReportFileFailure(
        "The folder was not scanned again: " + why +
        ". Rescan Folder never follows a link or scans another folder in its place; "
        "its row is marked as changed, and Rescan (F5) scans the whole tree again.");
}

void CSpacewardenApp::OnOpenScanFile() {
    if (m_bOpeningDrive)
        return;
    std::string file = m_strScanFile; // the dialog starts beside the last one
    m_bOpeningDrive = true;
    const bool chosen = m_pOpenDriveDialogs->SelectScanFile(file);
    m_bOpeningDrive = false;
    if (chosen)
        OpenScanFile(file);
    else
        ActivateMainWnd();
}

void CSpacewardenApp::OpenScanFile(const std::string& file) {
    if (m_bOpeningDrive)
        return;
    m_bOpeningDrive = true;
    auto tree = std::make_unique<CSortableTree>();
    const auto start = std::chrono::steady_clock::now();
    bool completed;
    std::string failure;
    {
        CImportJob job(file, tree.get());
        completed = m_pOpenDriveDialogs->RunJob(
            job, "Opening scan file",
            "The folders size check program is reading the size of each folder from the "
            "scan file.");
        failure = job.GetErrorText();
        completed = completed && failure.empty() && !job.WasCancelled();
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    m_bOpeningDrive = false;
    ActivateMainWnd();
    if (completed && tree->IsEmpty())
        failure = file + ": the scan holds no folder that was read";
    if (!completed || !failure.empty()) {
        if (!failure.empty())
            m_pOpenDriveDialogs->ReportFileFailure("The scan file could not be opened: " + failure);
        return;
    }

    // Unsorted, as after a scan: the view sorts a new tree once, its own way.
    const ScanFigures figures = CountScanFigures(*tree);
    std::string root = tree->Begin().GetData()->GetPath();
    ReplaceTree(std::move(tree));
    m_strRoot = std::move(root);
    m_strScanFile = file;
    if (m_pMainWnd) {
        m_pMainWnd->ShowFillingOpened(file, m_strRoot);
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
        m_pMainWnd->ShowOpenedScan(file, m_strRoot, figures, elapsed);
    }
}

void CSpacewardenApp::OnSaveScan() {
    if (m_bOpeningDrive || GetTree() == nullptr || GetTree()->IsEmpty())
        return;
    std::string file;
    m_bOpeningDrive = true;
    const bool chosen = m_pOpenDriveDialogs->SelectSaveFile(m_strRoot, file);
    m_bOpeningDrive = false;
    if (chosen)
        SaveScan(file);
    else
        ActivateMainWnd();
}

void CSpacewardenApp::SaveScan(const std::string& file) {
    const CSortableTree* shown = GetTree();
    if (m_bOpeningDrive || shown == nullptr || shown->IsEmpty())
        return;
    // No other command runs while the job reads the tree: nothing changes it.
    m_bOpeningDrive = true;
    std::string failure;
    bool completed;
    {
        CExportJob job(*shown, file);
        completed = m_pOpenDriveDialogs->RunJob(
            job, "Saving scan",
            "The folders size check program is writing each folder and file of the shown "
            "scan to the scan file.");
        failure = job.GetErrorText();
        completed = completed && failure.empty() && !job.WasCancelled();
    }
    m_bOpeningDrive = false;
    ActivateMainWnd();
    if (!failure.empty())
        m_pOpenDriveDialogs->ReportFileFailure("The scan could not be saved: " + failure);
    else if (completed && m_pMainWnd)
        m_pMainWnd->MessagePane()->setText(QStringLiteral("Saved %1").arg(TextOfName(file)));
}

bool CSpacewardenApp::IsCleanupAllowed() const {
    const CSortableTree* tree = GetTree();
    return !IsReadOnly() && tree != nullptr && !tree->IsEmpty() && m_strScanFile.empty() &&
           !m_bOpeningDrive;
}

void CSpacewardenApp::SetReadOnly(bool readOnly, bool forced) {
    if (forced)
        m_bForcedReadOnly = readOnly;
    else
        m_bReadOnly = readOnly;
}

void CSpacewardenApp::CleanupSelection(CRemover::Mode mode) {
    if (!m_pMainWnd)
        return;
    // Delete in the files pane means its files, never the folder they are in.
    if (m_pMainWnd->FilesPane()->GetTable().hasFocus()) {
        CleanupFiles(mode);
        return;
    }
    std::vector<RemovalItem> items;
    for (const FolderInfo* folder : m_pMainWnd->View()->GetSelectedFolders())
        items.push_back({folder, {}, 0, 0});
    Cleanup(mode, items);
}

void CSpacewardenApp::CleanupFiles(CRemover::Mode mode) {
    if (!m_pMainWnd)
        return;
    const CFilesPane& pane = *m_pMainWnd->FilesPane();
    const FolderInfo* folder = pane.GetFolder();
    if (folder == nullptr)
        return;
    std::vector<RemovalItem> items;
    for (std::uint32_t index : pane.GetSelectedFiles()) {
        const FileRecord& file = folder->GetFiles()[index];
        items.push_back({folder, std::string(file.GetName()), file.m_nSize, file.m_nUsedSize});
    }
    Cleanup(mode, items);
}

void CSpacewardenApp::Cleanup(CRemover::Mode mode, const std::vector<RemovalItem>& items) {
    CSortableTree* tree = GetTree();
    if (!IsCleanupAllowed() || tree == nullptr || items.empty())
        return;
    const CleanupPlan plan = MakeCleanupPlan(*tree, items, !m_strScanFile.empty());
    if (plan.m_vItems.empty()) {
        std::string text = "Nothing to remove.";
        for (const std::string& refused : plan.m_vRefused)
            text += "\n" + refused;
        m_pOpenDriveDialogs->ReportCleanup(text, !plan.m_vRefused.empty());
        return;
    }
    const bool permanent = mode == CRemover::Mode::Delete;
    m_bOpeningDrive = true;
    const bool confirmed =
        m_pOpenDriveDialogs->ConfirmCleanup(ConfirmationText(plan, mode), permanent);
    m_bOpeningDrive = false;
    if (!confirmed) {
        ActivateMainWnd();
        return;
    }

    std::size_t removed = 0;
    std::size_t failed = plan.m_vRefused.size();
    std::uint64_t freed = 0;
    std::uint64_t linkedKept = 0;
    bool cancelled = false;
    std::vector<RemovalError> errors;
    std::vector<RemovalItem> gone;
    std::vector<const FolderInfo*> partial;
    std::vector<RemovalItem> withoutTrash;
    {
        CCleanupJob job(mode, plan.m_vItems,
                        m_strHomeTrash.empty() ? HomeTrashPath() : m_strHomeTrash);
        m_bOpeningDrive = true;
        m_pOpenDriveDialogs->RunJob(
            job, permanent ? "Deleting" : "Moving to the trash",
            permanent ? "The folders size check program is deleting the picked items for good."
                      : "The folders size check program is moving the picked items to the trash.");
        m_bOpeningDrive = false;
        // The job has ended: the dialog waits for it, a cancel included.
        job.Stop();
        const std::vector<RemovalOutcome>& outcomes = job.GetOutcomes();
        for (std::size_t i = 0; i < outcomes.size(); ++i) {
            if (outcomes[i] == RemovalOutcome::Removed) {
                ++removed;
                gone.push_back(job.GetItems()[i]);
            } else {
                ++failed;
                if (outcomes[i] == RemovalOutcome::Partial)
                    partial.push_back(job.GetItems()[i].m_pFolder);
            }
        }
        if (outcomes.empty())
            failed += plan.m_vItems.size();
        freed = job.GetRemover().GetBytesFreed();
        linkedKept = job.GetRemover().GetLinkedKept();
        cancelled = job.WasCancelled();
        errors = job.TakeErrors();
        withoutTrash = job.GetItemsWithoutTrash();
    }

    // What went leaves the tree; the figures above it follow. Files first:
    // their folders may go too.
    std::vector<const FolderInfo*> records;
    for (const RemovalItem& item : gone)
        records.push_back(item.m_pFolder);
    const std::vector<CTreeIterator> nodes = tree->FindNodes(records);
    std::vector<CTreeIterator> folders;
    for (std::size_t at = 0; at < gone.size(); ++at) {
        if (gone[at].m_strFileName.empty())
            folders.push_back(nodes[at]);
        else
            RemoveFile(nodes[at], gone[at].m_strFileName, gone[at].m_nFileSize,
                       gone[at].m_nFileUsedSize);
    }
    RemoveSubtrees(folders);
    if (m_pMainWnd) {
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
        m_pMainWnd->ShowScanSummary(m_strRoot, CountScanFigures(*tree), m_nScanTime);
    }
    ActivateMainWnd();
    m_pOpenDriveDialogs->ReportCleanup(
        SummaryText(removed, failed, cancelled, freed, linkedKept, errors), failed > 0);
    // Removed in part: what is left is scanned again, in place.
    for (const FolderInfo* folder : partial)
        RescanFolder(folder);

    if (!withoutTrash.empty() && !permanent) {
        const CleanupPlan again = MakeCleanupPlan(*tree, withoutTrash, false);
        if (!again.m_vItems.empty())
            Cleanup(CRemover::Mode::Delete, again.m_vItems);
    }
}

void CSpacewardenApp::ActivateMainWnd() {
    // Without a window manager nothing gives the activation back to the
    // frame when a dialog closes; the frame then hands the focus to the view.
    if (m_pMainWnd && m_pMainWnd->isVisible())
        m_pMainWnd->activateWindow();
}

void CSpacewardenApp::OnHelpAbout() {
    // The main window as parent centres the box over it; the box is modal
    // and goes when the handler returns.
    CAboutDlg aboutDlg(m_pMainWnd.get());
    aboutDlg.exec();
}

bool CSpacewardenApp::OnCmdMsg(unsigned id) {
    switch (id) {
    case ID_FILE_OPEN:
        OnOpenDrive();
        return true;
    case ID_FILE_OPEN_FOLDER:
        OnOpenFolder();
        return true;
    case ID_FILE_RESCAN:
        OnRescan();
        return true;
    case ID_FILE_OPEN_SCAN:
        OnOpenScanFile();
        return true;
    case ID_FILE_SAVE_SCAN:
        OnSaveScan();
        return true;
    case ID_APP_ABOUT:
        OnHelpAbout();
        return true;
    case ID_EDIT_MOVE_TO_TRASH:
        CleanupSelection(CRemover::Mode::Trash);
        return true;
    case ID_EDIT_DELETE_PERMANENTLY:
        CleanupSelection(CRemover::Mode::Delete);
        return true;
    case ID_EDIT_READ_ONLY:
        if (!m_bForcedReadOnly)
            m_bReadOnly = !m_bReadOnly;
        return true;
    case ID_APP_EXIT:
        // Closing the main window ends the program.
        if (m_pMainWnd)
            m_pMainWnd->close();
        return true;
    default:
        return false;
    }
}

bool CSpacewardenApp::OnUpdateCmdUI(CCmdUI& ui) {
    switch (ui.m_nID) {
    case ID_FILE_RESCAN:
        // A scan read from a file may come from another machine: its root
        // here, if there is one, is not the folder it describes.
        ui.Enable(!m_strRoot.empty() && m_strScanFile.empty());
        return true;
    case ID_FILE_SAVE_SCAN:
        // What is shown is written as it is, a scan read from a file too.
        ui.Enable(GetTree() != nullptr && !GetTree()->IsEmpty());
        return true;
    case ID_EDIT_MOVE_TO_TRASH:
    case ID_EDIT_DELETE_PERMANENTLY:
        ui.Enable(IsCleanupAllowed());
        return true;
    case ID_EDIT_READ_ONLY:
        ui.Enable(!m_bForcedReadOnly);
        ui.SetCheck(IsReadOnly());
        return true;
    case ID_FILE_OPEN_SCAN:
    case ID_FILE_OPEN:
    case ID_FILE_OPEN_FOLDER:
    case ID_APP_ABOUT:
    case ID_APP_EXIT:
        return true;
    default:
        return false;
    }
}
