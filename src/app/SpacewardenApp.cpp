#include "app/SpacewardenApp.h"

#include "app/CommandIds.h"
#include "app/MainFrame.h"

#include <utility>

CSpacewardenApp theApp;

CSpacewardenApp::~CSpacewardenApp() = default;

bool CSpacewardenApp::InitInstance() {
    return true;
}

int CSpacewardenApp::ExitInstance() {
    // Windows must go while the QApplication still exists.
    m_pMainWnd.reset();
    m_pTree.reset();
    return 0;
}

void CSpacewardenApp::ReplaceTree(std::unique_ptr<CSortableTree> tree) {
    m_pTree = std::move(tree);
}

void CSpacewardenApp::OnOpenDrive() {}

void CSpacewardenApp::OnHelpAbout() {}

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
