#pragma once

#include "model/Tree.h"
#include "scan/DriveScan.h"
#include "scan/NotifyTarget.h"

#include <QDialog>
#include <QElapsedTimer>
#include <chrono>
#include <memory>
#include <string>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// The modal dialog that runs a drive scan (or another job of the kind, such
// as reading a scan file): it starts the job when it opens,
// shows the folder being read, the percentage and what it has counted so far
// with the time it took, closes itself with
// Accepted when the job has finished, and stops the job and closes with
// Rejected on Cancel, Esc or the close box.
//
// The job's thread only calls NotifyProgress and NotifyFinished, which queue
// a call of OnJobProgress or OnJobFinished on the dialog's thread and
// return; everything else here runs on the user-interface thread. The tree
// is filled by the job's thread and must not be touched until exec() has
// returned.
class CScanProgressDlg : public QDialog, public CNotifyTarget {
    Q_OBJECT

public:
    explicit CScanProgressDlg(QWidget* parent = nullptr);
    ~CScanProgressDlg() override;

    // Creates and starts the job; runs once, when the dialog is first shown.
    bool OnInitDialog();
    // Runs `job` instead of a scan of m_strRoot, with `title` and
    // `explanation` in place of the scan's texts; call before exec(). The
    // job is borrowed, so its owner reads the outcome after exec().
    void SetJob(CProgressJob* job, const QString& title, const QString& explanation);

    void NotifyProgress() override;
    void NotifyFinished() override;
    // The job waits this long between two progress notifications: the
    // label and the bar change no faster than that.
    std::chrono::milliseconds ProgressInterval() const override;

    QProgressBar* ProgressBar() const { return m_progress; }
    QLabel* FolderLabel() const { return m_pFolderLabel; }
    QLabel* CountsLabel() const { return m_pCountsLabel; }
    QPushButton* CancelButton() const { return m_pCancel; }
    bool IsScanning() const { return m_pScan != nullptr; }

    std::string m_strFolder;              // the folder being read (the label may elide it)
    std::string m_strRoot;                // set before exec()
    CSortableTree* m_pTree = nullptr;     // set before exec(); borrowed
    CFileSystem* m_pFileSystem = nullptr; // set before exec(), borrowed; none: the real one
    std::size_t m_nThreads = 0;           // set before exec(); 0: DefaultScanThreads
    // After exec(): 0, or the errno of what made the scan fail (ENOMEM, EMFILE).
    // A failed scan ends the dialog as rejected, with an empty tree.
    int m_nScanError = 0;

protected:
    void showEvent(QShowEvent* event) override;
    void reject() override;

private:
    void OnJobProgress();
    void OnJobFinished();
    // Acknowledges the waiting notification, then shows the job's folder,
    // percentage and counts.
    void ShowProgress();
    void OnCancel();
    void ShowFolder();
    // Folders, files and used size counted so far, and the time since the start.
    void ShowCounts();
    // Lets go of the job once its thread has ended; deletes the dialog's own scan.
    void EndJob();

    QProgressBar* m_progress;
    QLabel* m_pFolderLabel;
    QPushButton* m_pCancel;
    QLabel* m_pCountsLabel;
    // The elapsed time moves on, and the folder and the bar catch up with
    // the last notification the interval held back, while one folder takes long.
    QTimer* m_pClock;
    QElapsedTimer m_elapsed;
    std::unique_ptr<CDriveScan> m_pOwnScan; // the scan of m_strRoot, without SetJob
    CProgressJob* m_pScan = nullptr;        // the running job: m_pOwnScan or the given one
    CProgressJob* m_pGivenJob = nullptr;
    QLabel* m_pExplanation;
    bool m_bInitialized = false;
    bool m_bEnded = false;
};
