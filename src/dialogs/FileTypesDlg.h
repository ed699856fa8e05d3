#pragma once

#include "model/TreeSource.h"
#include "views/FileFigures.h"
#include "views/ReportView.h"

#include <QAbstractTableModel>
#include <QDialog>
#include <QLabel>
#include <atomic>
#include <cstdint>
#include <string>
#include <thread>
#include <vector>

// The rows of File Types: each extension's kind (in the legend's colour),
// files, size, used size and share of the scan's used size.
class CFileTypesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        COLUMN_EXTENSION,
        COLUMN_KIND,
        COLUMN_FILES,
        COLUMN_SIZE,
        COLUMN_USED_SIZE,
        COLUMN_SHARE,
        COLUMN_COUNT
    };

    using QAbstractTableModel::QAbstractTableModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Rows as CountFileTypes orders them; shares of `wholeUsed`.
    void SetRows(std::vector<FileTypeFigures> rows, std::uint64_t wholeUsed);
    const FileTypeFigures& RowAt(int row) const { return m_vRows[static_cast<std::size_t>(row)]; }

private:
    std::vector<FileTypeFigures> m_vRows;
    std::uint64_t m_nWholeUsed = 0;
};

// File Types: counted on a thread of the dialog's own over a copy of the
// tree's flat list (as Largest Files); Enter or a double click on a row asks
// for the largest files of that extension (ExtensionChosen).
class CFileTypesDlg : public QDialog, private CTreeObserver {
    Q_OBJECT

public:
    // `source` is borrowed and must outlive the dialog.
    explicit CFileTypesDlg(CTreeSource& source, QWidget* parent = nullptr);
    ~CFileTypesDlg() override;

    // Counts the current tree's files and shows the rows once counted.
    void Fill();
    bool IsFilled() const { return !m_worker.joinable() || m_bDone; }

    CFileTypesModel& GetModel() { return m_model; }
    CReportTableView& GetTable() { return m_table; }

signals:
    void ExtensionChosen(const std::string& extension);
    void Filled();

private:
    void OnTreeReplacing() override;
    void Stop();
    void OnCounted(std::vector<FileTypeFigures> rows, std::uint64_t generation);

    CTreeSource& m_source;
    CFileTypesModel m_model;
    CReportTableView m_table;
    QLabel* m_pStatus;
    std::jthread m_worker;
    std::vector<const FolderInfo*> m_vFolders;
    std::uint64_t m_nWholeUsed = 0;
    std::uint64_t m_nGeneration = 0;
    std::atomic<bool> m_bDone = true;
};
