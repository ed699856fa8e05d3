#pragma once

#include "views/ReportListModel.h"

#include <cstdint>
#include <vector>

class CFolderTreeList;

// The rows of the tree list: the indexes of the items whose ancestors are all
// expanded, in item order. A row's texts and glyph are read from the item
// when the view asks, so a toggle only moves item indexes; each toggle is one
// insertion or one removal of a contiguous run of rows.
class CTreeListModel : public CReportListModel {
    Q_OBJECT

public:
    enum Role {
        ROLE_INDENT = Qt::UserRole + 1, // int: the item's indent
        ROLE_COLLAPSED,                 // bool: the item's collapsed flag
        ROLE_ITEM,                      // int: the item index of the row
        ROLE_HAS_CHILDREN,              // bool: the item has descendants (and so a glyph)
    };

    explicit CTreeListModel(const CFolderTreeList& list) : m_list(list) {}

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    int GetRowCount() const { return static_cast<int>(m_vRows.size()); }
    int GetRowItem(int row) const { return m_vRows[static_cast<std::size_t>(row)]; }
    // The row of an item, or -1 while it has none. Rows are in item order,
    // so this is a binary search.
    int FindItemRow(int item) const;

    void InsertRows(int row, const std::vector<std::int32_t>& items);
    void RemoveRows(int row, int count);
    void RemoveAllRows();
    // The item of `row` changed its collapsed flag or a text.
    void RowChanged(int row);

    std::size_t GetMemoryUsage() const { return m_vRows.capacity() * sizeof(std::int32_t); }

private:
    const CFolderTreeList& m_list;
    std::vector<std::int32_t> m_vRows;
};
