#pragma once

#include "model/TreeSource.h"
#include "views/FileFigures.h"
#include "views/ReportView.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QLabel>
#include <atomic>
#include <cstdint>
#include <optional>
#include <string>
#include <thread>
#include <vector>

// The rows of the Largest Files list: full path, sizes, last change and
// kind, sortable by every column.
class CLargestFilesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        COLUMN_PATH,
        COLUMN_SIZE,
        COLUMN_USED_SIZE,
        COLUMN_LAST_CHANGE,
        COLUMN_TYPE,
        COLUMN_COUNT
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    // Rows in LargerFile's order; empty for none.
    void SetFiles(std::vector<FileRef> files);
    const FileRef& FileOfRow(int row) const { return m_vFiles[static_cast<std::size_t>(row)]; }

private:
    std::vector<FileRef> m_vFiles; // borrowed from the current tree
};

// Largest Files: the 1,000 largest files of the shown scan, or of one
// extension. They are found on a thread of the dialog's own, over a copy of
// the tree's flat list, so the window never waits for a pass over millions
// of files; the tree's owner is told to wait for that thread (the dialog
// observes the tree) before it changes or drops the tree, and a shown list
// is made again of the tree that follows. Enter or a double
// click on a row tells which file was chosen (FileChosen).
class CLargestFilesDlg : public QDialog, private CTreeObserver {
    Q_OBJECT

public:
    static constexpr std::size_t kFileCount = 1000;

    // `source` is borrowed and must outlive the dialog.
    explicit CLargestFilesDlg(CTreeSource& source, QWidget* parent = nullptr);
    ~CLargestFilesDlg() override;

    // Finds the largest files of the current tree (of `extension` only, when
    // given) and shows them once found.
    void Fill(std::optional<std::string> extension = std::nullopt);
    // The search under way is done (for tests).
    bool IsFilled() const { return !m_worker.joinable() || m_bDone; }

    CLargestFilesModel& GetModel() { return m_model; }
    CReportTableView& GetTable() { return m_table; }

signals:
    // A row was chosen: the file at `index` among `folder`'s files.
    void FileChosen(const FolderInfo* folder, std::uint32_t index);
    // The rows are shown.
    void Filled();

private:
    void OnTreeReplacing() override;
    void Stop();
    void OnFound(std::vector<FileRef> files, std::uint64_t generation);

    CTreeSource& m_source;
    CLargestFilesModel m_model;
    CReportTableView m_table;
    QLabel* m_pStatus;
    std::jthread m_worker;
    std::vector<const FolderInfo*> m_vFolders; // the worker's copy of the flat list
    std::optional<std::string> m_extension;
    std::uint64_t m_nGeneration = 0;
    std::atomic<bool> m_bDone = true;
};
