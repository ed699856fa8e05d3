#pragma once

#include "model/Tree.h"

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
};

// The real dialogs, over the main window.
class CModalOpenDriveDialogs : public COpenDriveDialogs {
public:
    bool SelectDrive(std::string& drive) override;
    bool SelectFolder(std::string& folder) override;
    bool ScanDrive(const std::string& drive, CSortableTree* tree, int& error) override;
    void ReportScanFailure(const std::string& root, int error) override;
};
