#pragma once

#include "platform/fs/DriveList.h"

#include <QDialog>
#include <future>
#include <memory>
#include <string>
#include <vector>

class QLabel;
class QPushButton;
class QTimer;
class QTreeWidget;
class QTreeWidgetItem;

// The modal dialog in which the user picks the drive to scan: every fixed and
// network volume with its size, free space and percentage of free space.
// After Accepted, m_strDrive is the chosen mount point.
class CSelectDriveDlg : public QDialog {
    Q_OBJECT

public:
    explicit CSelectDriveDlg(QWidget* parent = nullptr,
                             std::shared_ptr<const CDriveSource> drives = SystemDriveSource());
    ~CSelectDriveDlg() override;

    // Fills the list; runs once, when the dialog is first shown.
    bool OnInitDialog();

    QTreeWidget* DriveList() const { return m_pDriveList; }
    QPushButton* OkButton() const { return m_pOk; }

    std::string m_strDrive;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Figures of one row, read on a thread of their own: a network volume that
    // went away can block for minutes, and the dialog must not.
    struct PendingFigures {
        QTreeWidgetItem* m_pItem;
        std::future<VolumeFigures> m_figures;
    };

    void OnItemChangedDriveList();
    void OnDblClkDriveList();
    void OnClickedOK();
    void FillReadyFigures();
    // Widens the columns so that no heading and no figure is cut.
    void FitColumns();
    static void SetFigures(QTreeWidgetItem* item, const VolumeFigures& figures);

    QTreeWidget* m_pDriveList;
    QPushButton* m_pOk;
    QPushButton* m_pCancel;
    QTimer* m_pLateFigures;
    std::shared_ptr<const CDriveSource> m_pDrives;
    std::vector<PendingFigures> m_vPending;
    bool m_bInitialized = false;
};
