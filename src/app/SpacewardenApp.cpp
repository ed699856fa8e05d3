#include "app/SpacewardenApp.h"

#include "app/MainFrame.h"
#include "commands/CommandIds.h"
#include "dialogs/AboutDlg.h"

#include <QCoreApplication>
#include <QTimer>
#include <utility>

CSpacewardenApp theApp;

CSpacewardenApp::CSpacewardenApp()
    : m_pOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>()) {}

CSpacewardenApp::~CSpacewardenApp() = default;

bool CSpacewardenApp::InitInstance() {
    // The settings root the program is registered under; nothing is ever
    // stored there.
    QCoreApplication::setOrganizationName(QStringLiteral("Local AppWizard-Generated Applications"));
    m_pMainWnd = std::make_unique<CMainFrame>();
    m_pMainWnd->show();
    // From the event loop, so the window is on screen before the drive dialog
    // opens over it. Whatever that command ends with, the program runs on.
    QTimer::singleShot(0, m_pMainWnd.get(), [this] { OnOpenDrive(); });
    return true;
}

int CSpacewardenApp::ExitInstance() {
    // Windows must go while the QApplication still exists.
    m_pMainWnd.reset();
    if (GetTree() != nullptr)
        ReplaceTree(nullptr);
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
    m_bOpeningDrive = true;
    auto tree = std::make_unique<CSortableTree>();
    std::string drive;
    const bool completed = m_pOpenDriveDialogs->SelectDrive(drive) &&
                           m_pOpenDriveDialogs->ScanDrive(drive, tree.get());
    m_bOpeningDrive = false;
    // Without a window manager nothing gives the activation back to the
    // frame when a dialog closes; the frame then hands the focus to the view.
    if (m_pMainWnd && m_pMainWnd->isVisible())
        m_pMainWnd->activateWindow();
    if (!completed)
        return; // the new tree goes; the current one stays

    // Unsorted: the view puts a new tree in its own order on first use. A
    // second sort would reorder equal folders (the heap sort is not stable),
    // away from what spacewarden-scan shows for the same folders.
    ReplaceTree(std::move(tree));
    if (m_pMainWnd)
        m_pMainWnd->SendCommand(ID_VIEW_REFRESH);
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
    return ui.m_nID == ID_FILE_OPEN || ui.m_nID == ID_APP_ABOUT || ui.m_nID == ID_APP_EXIT;
}
