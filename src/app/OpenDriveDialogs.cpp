/*
 * Puts each modal step of the application's commands on screen as a dialog over the main window
 * and turns its outcome into a bool and filled-in arguments. The application asks for a drive,
 * folder or file first, then runs the scan or job behind the progress dialog, then reports a
 * failure or result. No state is kept between calls. Paths travel as raw byte strings and become
 * QString only for display, through TextOfName and NameOfText.
 */
#include "app/OpenDriveDialogs.h"

#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "dialogs/ScanProgressDlg.h"
#include "dialogs/SelectDriveDlg.h"
#include "views/NameText.h"
#include "views/PlainText.h"
#include "views/ScanSummary.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

bool CModalOpenDriveDialogs::SelectDrive(std::string& drive) {
    CSelectDriveDlg dialog(theApp.GetMainWnd());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // Written only after acceptance, so a cancel leaves the caller's string as it was.
    drive = dialog.m_strDrive;
    return true;
}

bool CModalOpenDriveDialogs::SelectFolder(std::string& folder) {
    const QString start = folder.empty() ? QDir::homePath() : TextOfName(folder);
    const QString chosen = QFileDialog::getExistingDirectory(
        theApp.GetMainWnd(), QObject::tr("Open Folder"), start, QFileDialog::ShowDirsOnly);
    // Qt returns an empty string when the user cancels.
    if (chosen.isEmpty())
        return false;
    folder = NameOfText(chosen);
    return true;
}

bool CModalOpenDriveDialogs::ScanDrive(const std::string& drive, CSortableTree* tree, int& error) {
    CScanProgressDlg dialog(theApp.GetMainWnd());
    dialog.m_strRoot = drive;
    // The tree stays the caller's: the dialog only borrows it, and after a false return the caller
    // discards whatever it holds.
    dialog.m_pTree = tree;
    dialog.m_nThreads = theApp.GetScanThreads();
    const bool completed = dialog.exec() != QDialog::Rejected;
    // Copied on success too; after a false return, 0 means a cancel and the application then
    // reports nothing.
    error = dialog.m_nScanError;
    return completed;
}

void CModalOpenDriveDialogs::ReportScanFailure(const std::string& root, int error) {
    ShowPlainWarning(theApp.GetMainWnd(), QCoreApplication::applicationName(),
                     QString::fromStdString(ScanFailureText(root, error)));
}

namespace {

// The folder the file dialogs start in: that of `path`, or the home folder.
QString StartFolder(const std::string& path) {
    const QFileInfo info(TextOfName(path));
    // Only the folder has to exist, not the file: "/data/old/scan.json" starts in "/data/old" even
    // if scan.json is gone.
    return path.empty() || !info.dir().exists() ? QDir::homePath() : info.dir().path();
}

const QString kScanFileFilter = QObject::tr("Scan files (*.json);;All files (*)");

} // namespace

bool CModalOpenDriveDialogs::SelectScanFile(std::string& file) {
    const QString chosen = QFileDialog::getOpenFileName(
        theApp.GetMainWnd(), QObject::tr("Open Scan File"), StartFolder(file), kScanFileFilter);
    if (chosen.isEmpty())
        return false;
    file = NameOfText(chosen);
    return true;
}

bool CModalOpenDriveDialogs::SelectSaveFile(const std::string& root, std::string& file) {
    // Offered: the root's last name with .json, in the home folder.
    QString name = QFileInfo(TextOfName(root)).fileName();
    // A root of "/" has no last name, so "root.json" is offered; "/srv/data" gives "data.json".
    if (name.isEmpty())
        name = QStringLiteral("root");
    const QString suggested = QDir(QDir::homePath()).filePath(name + QStringLiteral(".json"));
    const QString chosen = QFileDialog::getSaveFileName(
        theApp.GetMainWnd(), QObject::tr("Save Scan"), suggested, kScanFileFilter);
    if (chosen.isEmpty())
        return false;
    file = NameOfText(chosen);
    return true;
}

bool CModalOpenDriveDialogs::RunJob(CProgressJob& job, const std::string& title,
                                    const std::string& explanation) {
    CScanProgressDlg dialog(theApp.GetMainWnd());
    dialog.SetJob(&job, QString::fromStdString(title), QString::fromStdString(explanation));
    // False does not tell a cancel from a failure; callers ask the job itself, which outlives this
    // dialog.
    return dialog.exec() != QDialog::Rejected;
}

void CModalOpenDriveDialogs::ReportFileFailure(const std::string& text) {
    // The text holds file names: raw bytes, shown as the file dialogs show them.
    ShowPlainWarning(theApp.GetMainWnd(), QCoreApplication::applicationName(), TextOfName(text));
}

bool CModalOpenDriveDialogs::ConfirmCleanup(const std::string& text, bool permanent) {
    // The names are raw bytes, shown as the file dialogs show them.
    QMessageBox box(permanent ? QMessageBox::Warning : QMessageBox::Question,
                    QCoreApplication::applicationName(), TextOfName(text), QMessageBox::NoButton,
                    theApp.GetMainWnd());
    box.setTextFormat(Qt::PlainText); // a name that looks like markup shows as it is
    QPushButton* go =
        box.addButton(permanent ? QObject::tr("Delete Permanently") : QObject::tr("Move to Trash"),
                      QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(QMessageBox::Cancel);
    box.setDefaultButton(cancel);
    // Escape or closing the box counts as Cancel, so neither can start a removal.
    box.setEscapeButton(cancel);
    box.exec();
    // The removal button is a custom one, so the clicked button is compared rather than the result
    // of exec().
    return box.clickedButton() == go;
}

void CModalOpenDriveDialogs::ReportCleanup(const std::string& text, bool failures) {
    // Items refused beforehand count as failures too, so a clean-up that removed nothing can still
    // show the warning icon.
    QMessageBox box(failures ? QMessageBox::Warning : QMessageBox::Information,
                    QCoreApplication::applicationName(), TextOfName(text), QMessageBox::Ok,
                    theApp.GetMainWnd());
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
