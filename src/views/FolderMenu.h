#pragma once

#include "model/FolderInfo.h"
#include "platform/desktop/FolderLauncher.h"

#include <QObject>
#include <QString>
#include <memory>
#include <string>

class QAction;
class QMenu;
class QWidget;

// The context menu of a folder row: Copy Path, Open in File Manager, Open
// Terminal Here, Rescan Folder, Move to Trash and Delete Permanently (the
// last two act on every selected row, through the view's owner). The menu keeps the folder it was
// opened on until an action runs or Forget is called (before the tree goes).
//
// The file manager and the terminal start on a thread of their own (the
// launcher may wait for them to fail early); the result comes back on the
// user-interface thread, and a failure is reported in a message box. While
// one start is pending, those two actions are disabled.
class CFolderMenu : public QObject {
    Q_OBJECT

public:
    explicit CFolderMenu(QWidget* parent);
    ~CFolderMenu() override;

    // Shows the menu for `folder` at `globalPos`, without waiting for it.
    void Popup(const FolderInfo& folder, const QPoint& globalPos);
    // Closes the menu and lets go of its folder.
    void Forget();

    void CopyPath();
    void OpenInFileManager();
    void OpenTerminal();
    void RescanFolder();
    // Enables or disables Move to Trash and Delete Permanently.
    void SetCleanupEnabled(bool enabled);

    // Replaces the launcher (tests give one with a fake runner).
    void SetLauncher(std::unique_ptr<CFolderLauncher> launcher);
    QMenu& GetMenu() { return *m_pMenu; }
    bool IsLaunchPending() const { return m_bLaunchPending; }
    // The text of the last failure reported, empty when none was.
    const QString& GetLastFailure() const { return m_strLastFailure; }

signals:
    // Rescan Folder on `folder`, a record of the current tree.
    void RescanRequested(const FolderInfo* folder);
    // Move to Trash (false) or Delete Permanently (true) on the selected rows.
    void CleanupRequested(bool permanent);

private:
    enum class Program { FILE_MANAGER, TERMINAL };
    void Launch(Program program);
    void OnLaunchFinished(Program program, const std::string& path, const std::string& terminal,
                          int result);
    void UpdateActions();

    QWidget* m_pParent;
    std::unique_ptr<QMenu> m_pMenu;
    QAction* m_pCopyPath;
    QAction* m_pMoveToTrash;
    QAction* m_pDeletePermanently;
    QAction* m_pOpenFileManager;
    QAction* m_pOpenTerminal;
    QAction* m_pRescan;
    const FolderInfo* m_pFolder = nullptr; // borrowed from the current tree
    std::shared_ptr<CFolderLauncher> m_pLauncher;
    bool m_bLaunchPending = false;
    QString m_strLastFailure;
};
