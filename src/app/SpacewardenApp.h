#pragma once

#include "app/OpenDriveDialogs.h"
#include "commands/CmdTarget.h"
#include "model/TreeSource.h"
#include "platform/fs/posix/Remover.h"

#include <chrono>
#include <memory>
#include <string>
#include <vector>

class CMainFrame;

// The application object: owns the current folder tree (the result of the
// last scan that ran to its end) and the main window, and handles the
// commands that no window handles. Used on the user-interface thread only.
// The views get the tree through its tree-source side, never through theApp.
class CSpacewardenApp : public CCmdTarget, public CTreeHolder {
public:
    CSpacewardenApp();
    ~CSpacewardenApp() override;

    // Creates the main window with the kept settings and shows it, then asks
    // for a drive at once, or scans `root` at once when one is given.
    // `readOnly` (--read-only) turns clean-up off for the run.
    bool InitInstance(const std::string& root = {}, bool readOnly = false);
    // Keeps the main window's settings, closes it and deletes the current
    // tree; returns the exit code.
    int ExitInstance();

    // The current tree (GetTree) is null before the first completed scan.

    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }

    // Chooses a drive, scans it and shows it; a cancel at either step
    // leaves the current tree and the view as they were.
    void OnOpenDrive();
    // The same with a folder chosen in a folder dialog.
    void OnOpenFolder();
    // Scans the current tree's root again.
    void OnRescan();
    // Scans `root` and, when the scan completes, shows it in place of the
    // current tree.
    void ScanRoot(const std::string& root);
    // Scans `folder`, a record of the current tree, again and puts the result
    // in place of its subtree (the whole tree for the root); a cancelled or
    // failed scan leaves the tree as it was.
    void RescanFolder(const FolderInfo* folder);
    // The root of the current tree; empty before the first completed scan.
    const std::string& GetRoot() const { return m_strRoot; }

    // Chooses a scan file and shows it like a finished scan.
    void OnOpenScanFile();
    // Reads `file` behind the progress dialog and, when it is read whole,
    // shows it in place of the current tree; a cancel or a damaged file
    // leaves the current tree (a failure is said).
    void OpenScanFile(const std::string& file);
    // Chooses a file and saves the shown scan into it.
    void OnSaveScan();
    // Writes the current tree, as shown (a scan with its files, or a tree
    // read from a scan file), into `file` behind the progress dialog, without
    // reading the disk again. The view stays as it is; a cancel or a failure
    // leaves no file behind, nor changes one that was there.
    void SaveScan(const std::string& file);
    // The scan file the current tree was read from; empty for a scan.
    const std::string& GetScanFile() const { return m_strScanFile; }
    // Replaces the dialogs of the open-drive command (tests give outcomes).
    void SetOpenDriveDialogs(std::unique_ptr<COpenDriveDialogs> dialogs);
    void OnHelpAbout();

    // Clean-up. Moves `items` (folders of the current tree, or files of its
    // folders) to the trash or deletes them for good: confirmed first, done
    // behind the progress dialog, then the tree loses what went and the views
    // and the status bar follow; an item removed in part is scanned again in
    // place. Items whose volume has no trash may then be deleted for good
    // (asked again). Does nothing while clean-up is off, or for a scan read
    // from a file. The files pane calls this for its files.
    void Cleanup(CRemover::Mode mode, const std::vector<RemovalItem>& items);
    // The same for the folders selected in the view, or for the files
    // selected in the files pane while it has the focus.
    void CleanupSelection(CRemover::Mode mode);
    // The same for the files selected in the files pane.
    void CleanupFiles(CRemover::Mode mode);
    // Clean-up is off when the setting says so or the command line asked
    // for --read-only (then the setting cannot turn it on for this run).
    void SetReadOnly(bool readOnly, bool forced = false);
    bool IsReadOnly() const { return m_bReadOnly || m_bForcedReadOnly; }
    // The setting alone, as it is kept.
    bool GetReadOnlySetting() const { return m_bReadOnly; }
    bool IsCleanupAllowed() const;
    // Workers of a scan, from the settings file; 0: one per core.
    std::size_t GetScanThreads() const { return static_cast<std::size_t>(m_nScanThreads); }
    // The trash folder of the home volume; tests put it in a folder of theirs.
    void SetHomeTrash(std::string trash) { m_strHomeTrash = std::move(trash); }

    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

private:
    void ActivateMainWnd();
    // Marks the folder at `node` as changed (no figures) and tells the user
    // why it was not scanned again.
    void RefuseRescan(const CTreeIterator& node, const std::string& why);

    std::unique_ptr<CMainFrame> m_pMainWnd;
    std::unique_ptr<COpenDriveDialogs> m_pOpenDriveDialogs;
    std::string m_strRoot;
    std::chrono::milliseconds m_nScanTime{0}; // of the last completed scan of the root
    std::string m_strScanFile;
    bool m_bOpeningDrive = false;
    bool m_bReadOnly = false;
    bool m_bForcedReadOnly = false;
    int m_nScanThreads = 0;
    std::string m_strHomeTrash;
};

extern CSpacewardenApp theApp;
