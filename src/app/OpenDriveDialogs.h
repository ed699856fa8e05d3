#pragma once

#include "model/Tree.h"
#include "scan/ProgressJob.h"

#include <string>

class QWidget;

// The modal steps of the open commands: choosing a drive or a folder, and
// scanning it. The application runs them through this interface so that
// tests can give the outcome without a modal loop.
class COpenDriveDialogs {
public:
    virtual ~COpenDriveDialogs() = default;
    // Lets the user choose a drive; false when cancelled.
    virtual bool SelectDrive(std::string& drive) = 0;
    // Lets the user choose any folder, starting in `folder` (the home folder
    // when it is empty); false when cancelled.
    virtual bool SelectFolder(std::string& folder) = 0;
    // Scans `drive` into the empty `tree`; false when cancelled or failed, in
    // which case the tree is to be discarded and `error` is the errno of the
    // failure (0 after a cancel).
    virtual bool ScanDrive(const std::string& drive, CSortableTree* tree, int& error) = 0;
    // Tells the user that the scan of `root` failed with `error`.
    virtual void ReportScanFailure(const std::string& root, int error) = 0;

    // The scan-file commands. The defaults cancel, for dialogs that offer
    // only the scan.
    // Lets the user choose a scan file to open; false when cancelled.
    virtual bool SelectScanFile(std::string& /*file*/) { return false; }
    // Lets the user choose where to save the scan of `root` (the file may
    // exist: the dialog asks before it is replaced); false when cancelled.
    virtual bool SelectSaveFile(const std::string& /*root*/, std::string& /*file*/) {
        return false;
    }
    // Runs `job` behind the progress dialog, titled `title` and explained by
    // `explanation`; false when it was cancelled or failed.
    virtual bool RunJob(CProgressJob& /*job*/, const std::string& /*title*/,
                        const std::string& /*explanation*/) {
        return false;
    }
    // Tells the user that opening or saving a scan file failed, and why.
    virtual void ReportFileFailure(const std::string& /*text*/) {}

    // The clean-up's questions. Asks to go ahead with what `text` lists
    // (Cancel is the default); false when declined.
    virtual bool ConfirmCleanup(const std::string& /*text*/, bool /*permanent*/) { return false; }
    // Tells how a clean-up ended: what went, what failed and why.
    virtual void ReportCleanup(const std::string& /*text*/, bool /*failures*/) {}
};

// The real dialogs, over the main window.
class CModalOpenDriveDialogs : public COpenDriveDialogs {
public:
    bool SelectDrive(std::string& drive) override;
    bool SelectFolder(std::string& folder) override;
    bool ScanDrive(const std::string& drive, CSortableTree* tree, int& error) override;
    void ReportScanFailure(const std::string& root, int error) override;
    bool SelectScanFile(std::string& file) override;
    bool SelectSaveFile(const std::string& root, std::string& file) override;
    bool RunJob(CProgressJob& job, const std::string& title,
                const std::string& explanation) override;
    void ReportFileFailure(const std::string& text) override;
    bool ConfirmCleanup(const std::string& text, bool permanent) override;
    void ReportCleanup(const std::string& text, bool failures) override;
};
