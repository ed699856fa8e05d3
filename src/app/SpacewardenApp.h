#pragma once

#include "app/OpenDriveDialogs.h"
#include "commands/CmdTarget.h"
#include "model/TreeSource.h"

#include <memory>

class CMainFrame;

// The application object: owns the current folder tree (the result of the
// last scan that ran to its end) and the main window, and handles the
// commands that no window handles. Used on the user-interface thread only.
// The views get the tree through its tree-source side, never through theApp.
class CSpacewardenApp : public CCmdTarget, public CTreeHolder {
public:
    CSpacewardenApp();
    ~CSpacewardenApp() override;

    // Creates and shows the main window, then asks for a drive at once.
    bool InitInstance();
    // Deletes the current tree; returns the exit code.
    int ExitInstance();

    // The current tree (GetTree) is null before the first completed scan.

    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }

    // Chooses a drive, scans it and shows it; a cancel at either step
    // leaves the current tree and the view as they were.
    void OnOpenDrive();
    // Replaces the dialogs of the open-drive command (tests give outcomes).
    void SetOpenDriveDialogs(std::unique_ptr<COpenDriveDialogs> dialogs);
    void OnHelpAbout();

    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

private:
    std::unique_ptr<CMainFrame> m_pMainWnd;
    std::unique_ptr<COpenDriveDialogs> m_pOpenDriveDialogs;
    bool m_bOpeningDrive = false;
};

extern CSpacewardenApp theApp;
