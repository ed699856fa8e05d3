#include "app/OpenDriveDialogs.h"

#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "dialogs/ScanProgressDlg.h"
#include "dialogs/SelectDriveDlg.h"
#include "views/ScanSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QMessageBox>

bool CModalOpenDriveDialogs::SelectDrive(std::string& drive) {
    CSelectDriveDlg dialog(theApp.GetMainWnd());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    drive = dialog.m_strDrive;
    return true;
}

bool CModalOpenDriveDialogs::SelectFolder(std::string& folder) {
    const QString start = folder.empty() ? QDir::homePath() : QFile::decodeName(folder.c_str());
    const QString chosen = QFileDialog::getExistingDirectory(
        theApp.GetMainWnd(), QObject::tr("Open Folder"), start, QFileDialog::ShowDirsOnly);
    if (chosen.isEmpty())
        return false;
    folder = QFile::encodeName(chosen).toStdString();
    return true;
}

bool CModalOpenDriveDialogs::ScanDrive(const std::string& drive, CSortableTree* tree, int& error) {
    CScanProgressDlg dialog(theApp.GetMainWnd());
    dialog.m_strRoot = drive;
    dialog.m_pTree = tree;
    const bool completed = dialog.exec() != QDialog::Rejected;
    error = dialog.m_nScanError;
    return completed;
}

void CModalOpenDriveDialogs::ReportScanFailure(const std::string& root, int error) {
    QMessageBox::warning(theApp.GetMainWnd(), QCoreApplication::applicationName(),
                         QString::fromStdString(ScanFailureText(root, error)));
}
