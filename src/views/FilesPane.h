#pragma once

#include "model/TreeSource.h"
#include "views/FilesModel.h"
#include "views/ReportView.h"

#include <QWidget>
#include <cstdint>
#include <functional>
#include <vector>

struct FolderInfo;

// The pane under the folder list: the files directly in the selected folder
// (CFilesModel), sortable by a click on any heading. The folder is borrowed
// from the source's tree and let go before the tree changes. Its context
// menu and the Delete keys ask for clean-up of the selected files
// (CleanupRequested); the application takes them from GetSelectedFiles.
class CFilesPane : public QWidget, private CTreeObserver {
    Q_OBJECT

public:
    // `source` is borrowed and must outlive the pane.
    explicit CFilesPane(CTreeSource& source, QWidget* parent = nullptr);
    ~CFilesPane() override;

    // Shows the files of `folder`, a record of the current tree; null: none.
    void SetFolder(const FolderInfo* folder);
    const FolderInfo* GetFolder() const { return m_model.GetFolder(); }
    // Shows `folder`'s files and selects the one at `index` among them.
    void SelectFile(const FolderInfo* folder, std::uint32_t index);
    // The selected files' indexes among the folder's files, in row order.
    std::vector<std::uint32_t> GetSelectedFiles() const;
    // Shows the folder's files again, after they changed.
    void Refresh();

    // Asked before the context menu shows whether its clean-up commands are on.
    std::function<bool()> m_fnCleanupAllowed;

    CReportTableView& GetTable() { return m_table; }
    CFilesModel& GetModel() { return m_model; }

signals:
    // Move to Trash (false) or Delete Permanently (true) of the selected files.
    void CleanupRequested(bool permanent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnTreeReplacing() override;

    CTreeSource& m_source;
    CFilesModel m_model;
    CReportTableView m_table;
    int m_nSortColumn = CFilesModel::COLUMN_USED_SIZE;
    Qt::SortOrder m_nSortOrder = Qt::DescendingOrder;
};
