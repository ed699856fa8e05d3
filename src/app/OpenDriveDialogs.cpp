#include "app/OpenDriveDialogs.h"

#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "dialogs/ScanProgressDlg.h"
#include "dialogs/SelectDriveDlg.h"

bool CModalOpenDriveDialogs::SelectDrive(std::string& drive) {
    CSelectDriveDlg dialog(theApp.GetMainWnd());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    drive = dialog.m_strDrive;
    return true;
}

bool CModalOpenDriveDialogs::ScanDrive(const std::string& drive, CSortableTree* tree) {
    CScanProgressDlg dialog(theApp.GetMainWnd());
    dialog.m_strRoot = drive;
    dialog.m_pTree = tree;
    return dialog.exec() != QDialog::Rejected;
}
