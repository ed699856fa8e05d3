/*
 * Maps the visible rows to items and answers the view's questions from the list that owns those
 * items. The row vector must stay in ascending item order, because finding an item's row depends
 * on it. Changes to the rows are wrapped in Qt's begin and end calls, which keep attached views in
 * step.
 */
#include "views/TreeListModel.h"

#include "views/FolderColumns.h"
#include "views/FolderTreeList.h"
#include "views/PathCellDelegate.h"

#include <algorithm>

int CTreeListModel::rowCount(const QModelIndex& parent) const {
    // To Qt this is a flat list, so no row has children; nesting shows only through the indent
    // role.
    return parent.isValid() ? 0 : GetRowCount();
}

QVariant CTreeListModel::data(const QModelIndex& index, int role) const {
    // GetRowItem does not check its argument, so a stale row has to be turned away here.
    if (!index.isValid() || index.row() >= GetRowCount())
        return {};
    const int itemIndex = GetRowItem(index.row());
    const TreeListItem& item = m_list.GetItem(itemIndex);
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return m_list.GetShownName(itemIndex);
        return m_list.GetCellText(itemIndex, index.column());
    case Qt::ToolTipRole:
        // The whole name, for when the cell cuts it (the delegate decides),
        // and why a folder that was not walked was not.
        if (index.column() == 0)
            return FolderToolTip(m_list.GetShownName(itemIndex), item.m_pData);
        return {};
    case CPathCellDelegate::ROLE_TIP_ALWAYS:
        // The tooltip of an unwalked folder also gives the reason, so it is worth showing even
        // when the name fits.
        return item.m_pData != nullptr && !item.m_pData->IsWalked();
    case Qt::DecorationRole:
        if (index.column() == 0)
            return GetFolderIcon(item.m_nImage, item.m_pData != nullptr ? item.m_pData->m_nUnwalked
                                                                        : UnwalkedReason::None);
        return {};
    case Qt::TextAlignmentRole:
        return AlignmentData(index.column());
    case ROLE_INDENT:
        return item.m_nIndent;
    case ROLE_COLLAPSED:
        return item.m_bCollapsed;
    case ROLE_ITEM:
        return itemIndex;
    case ROLE_HAS_CHILDREN:
        return m_list.HasChildren(itemIndex);
    case ROLE_SHARE:
        return item.m_pData != nullptr ? ShareOfParent(*item.m_pData) : 0;
    default:
        return {};
    }
}

int CTreeListModel::FindItemRow(int item) const {
    // With rows holding items 0, 1 and 5, item 5 gives row 2, while item 3 also lands on row 2 but
    // differs from the 5 there and gives -1.
    auto it = std::lower_bound(m_vRows.begin(), m_vRows.end(), item);
    if (it == m_vRows.end() || *it != item)
        return -1;
    return static_cast<int>(it - m_vRows.begin());
}

// The caller passes ascending items that fit between their neighbours at `row`; otherwise
// FindItemRow would miss rows.
void CTreeListModel::InsertRows(int row, const std::vector<std::int32_t>& items) {
    if (items.empty())
        return;
    const int count = static_cast<int>(items.size());
    // Qt takes the last row inclusively: three items at row 4 are announced as 4 to 6.
    beginInsertRows(QModelIndex(), row, row + count - 1);
    m_vRows.insert(m_vRows.begin() + row, items.begin(), items.end());
    endInsertRows();
}

void CTreeListModel::RemoveRows(int row, int count) {
    if (count <= 0)
        return;
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    m_vRows.erase(m_vRows.begin() + row, m_vRows.begin() + row + count);
    endRemoveRows();
}

void CTreeListModel::RemoveAllRows() {
    beginResetModel();
    m_vRows.clear();
    // clear() keeps the capacity, which GetMemoryUsage counts.
    m_vRows.shrink_to_fit();
    endResetModel();
}

void CTreeListModel::RowChanged(int row) {
    // Lets the -1 of FindItemRow be passed straight in for an item without a row.
    if (row < 0 || row >= GetRowCount())
        return;
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}
