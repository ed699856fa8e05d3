#include "app/SpacewardenApp.h"

#include "app/CommandIds.h"
#include "app/MainFrame.h"
#include "dialogs/AboutDlg.h"

#include <algorithm>
#include <utility>

CSpacewardenApp theApp;

CSpacewardenApp::~CSpacewardenApp() = default;

bool CSpacewardenApp::InitInstance() {
    return true;
}

int CSpacewardenApp::ExitInstance() {
    // Windows must go while the QApplication still exists.
    m_pMainWnd.reset();
    if (m_pTree) {
        NotifyTreeReplacing();
        m_pTree.reset();
    }
    return 0;
}

void CSpacewardenApp::ReplaceTree(std::unique_ptr<CSortableTree> tree) {
    NotifyTreeReplacing();
    m_pTree = std::move(tree);
}

void CSpacewardenApp::AddTreeObserver(CTreeObserver* observer) {
    if (std::find(m_vTreeObservers.begin(), m_vTreeObservers.end(), observer) ==
        m_vTreeObservers.end())
        m_vTreeObservers.push_back(observer);
}

void CSpacewardenApp::RemoveTreeObserver(CTreeObserver* observer) {
    std::erase(m_vTreeObservers, observer);
}

void CSpacewardenApp::NotifyTreeReplacing() {
    // A copy: an observer may remove itself while it is told.
    const std::vector<CTreeObserver*> observers = m_vTreeObservers;
    for (CTreeObserver* observer : observers)
        observer->OnTreeReplacing();
}

void CSpacewardenApp::OnOpenDrive() {}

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
    default:
        return false;
    }
}

bool CSpacewardenApp::OnUpdateCmdUI(CCmdUI& ui) {
    return ui.m_nID == ID_FILE_OPEN || ui.m_nID == ID_APP_ABOUT;
}
