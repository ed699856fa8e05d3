#include "app/SpacewardenApp.h"

#include "Version.h"
#include "app/FrameSettings.h"
#include "app/MainFrame.h"
#include "commands/CommandIds.h"
#include "dialogs/AboutDlg.h"
#include "exchange/ScanFileJobs.h"
#include "views/FolderView.h"
#include "views/NameText.h"
#include "views/ScanSummary.h"

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QMessageBox>
#include <QTimer>
#include <chrono>
#include <utility>

CSpacewardenApp theApp;

CSpacewardenApp::CSpacewardenApp()
    : m_pOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>()) {}

CSpacewardenApp::~CSpacewardenApp() = default;

bool CSpacewardenApp::InitInstance(const std::string& root) {
    // The settings root the program is registered under: the window's
    // settings are kept there.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    m_pMainWnd = std::make_unique<CMainFrame>();
    m_pMainWnd->ApplySettings(LoadFrameSettings());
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
    if (m_pMainWnd)
        SaveFrameSettings(m_pMainWnd->GetSettings());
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

    // Unsorted: the view puts a new tree in its own order on first use. A
    // second sort would reorder equal folders (the heap sort is not stable),
    // away from what spacewarden-scan shows for the same folders.
    const ScanFigures figures = CountScanFigures(*tree);
    ReplaceTree(std::move(tree));
    m_strRoot = root;
    m_nScanTime = elapsed;
    m_strScanFile.clear();
    if (m_pMainWnd) {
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
        QMessageBox::warning(m_pMainWnd.get(), QStringLiteral(SPACEWARDEN_NAME),
                             QObject::tr("%1 cannot be read; its figures are left as they were.")
                                 .arg(TextOfName(path)));
        return;
    }
    ReplaceSubtree(node, fresh);
    if (m_pMainWnd) {
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
        m_pMainWnd->View()->SelectFolder(folder);
        m_pMainWnd->ShowScanSummary(m_strRoot, CountScanFigures(*tree), m_nScanTime);
    }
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
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
        m_pMainWnd->ShowOpenedScan(file, m_strRoot, figures, elapsed);
    }
}

void CSpacewardenApp::OnSaveScan() {
    if (m_bOpeningDrive || m_strRoot.empty() || !m_strScanFile.empty())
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
    if (m_bOpeningDrive || m_strRoot.empty() || !m_strScanFile.empty())
        return;
    m_bOpeningDrive = true;
    const CSortableTree* shown = GetTree();
    const std::uint64_t used =
        shown == nullptr || shown->IsEmpty() ? 0 : shown->Begin().GetData()->m_nUsedSize;
    std::string failure;
    bool completed;
    {
        CExportJob job(m_strRoot, file, used);
        completed = m_pOpenDriveDialogs->RunJob(
            job, "Saving scan",
            "The folders size check program is checking each folder of the shown drive "
            "again and writing it to the scan file.");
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
    case ID_FILE_SAVE_SCAN:
        // A scan read from a file may come from another machine: its root
        // here, if there is one, is not the folder it describes. It is
        // saved already.
        ui.Enable(!m_strRoot.empty() && m_strScanFile.empty());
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
