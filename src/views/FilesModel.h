#pragma once

#include <QAbstractTableModel>
#include <cstdint>
#include <vector>

struct FileRecord;
struct FolderInfo;

// The files directly in one folder, over the folder's file records: a row is
// an index into them, so a folder of any size costs four bytes a row and no
// row object. Sorts by any column; equal rows keep the listing order.
class CFilesModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column {
        COLUMN_NAME,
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

    // Shows the files of `folder`, a record of the current tree; null shows
    // none. The order is the last one sorted by.
    void SetFolder(const FolderInfo* folder);
    const FolderInfo* GetFolder() const { return m_pFolder; }
    // The index among the folder's files of the file in `row`.
    std::uint32_t FileIndexOfRow(int row) const { return m_vOrder[static_cast<std::size_t>(row)]; }
    // The row of the file at `index` among the folder's files, or -1.
    int RowOfFileIndex(std::uint32_t index) const;
    const FileRecord& FileOfRow(int row) const;

    // The text of a Type cell: the name's group, or what a non-regular entry is.
    static QString TypeText(const FileRecord& file);
    // A name shown on one line whatever bytes it holds.
    static QString ShownName(const FileRecord& file);

private:
    void Order();

    const FolderInfo* m_pFolder = nullptr; // borrowed from the current tree
    std::vector<std::uint32_t> m_vOrder;
    int m_nSortColumn = COLUMN_USED_SIZE;
    Qt::SortOrder m_nSortOrder = Qt::DescendingOrder;
};
