/*
 * Serves the folders of a tree as a flat table, one row per folder. Reset collects pointers to the
 * folders and the root's used size; data then makes texts, shares, icons and tips from them on
 * demand. The pointers stay borrowed, so the tree must outlive them or be replaced through Reset.
 */
#include "views/SortedListModel.h"

#include "model/Tree.h"
#include "views/ControlMarks.h"
#include "views/FolderColumns.h"
#include "views/FolderRows.h"
#include "views/NameText.h"
#include "views/PathCellDelegate.h"
#include "views/QtCellText.h"

#include <QFile>

int CSortedListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : static_cast<int>(m_vFolders.size());
}

QVariant CSortedListModel::data(const QModelIndex& index, int role) const {
    // GetFolder does not check its row, so this test has to come before it.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FolderInfo& folder = *GetFolder(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return ShownPath(folder);
        if (index.column() == SHARE_COLUMN)
            return QString::fromStdString(FormatShare(Share(folder)));
        return FolderCellQText(folder, index.column());
    // The same number that the share column's text is made from, so bar and figure agree.
    case ROLE_SHARE:
        return Share(folder);
    case Qt::ToolTipRole:
        // The whole path, for when the cell cuts it (the delegate decides).
        if (index.column() == 0)
            return FolderToolTip(ShownPath(folder), &folder);
        return {};
    case CPathCellDelegate::ROLE_TIP_ALWAYS:
        return !folder.IsWalked();
    case Qt::DecorationRole:
        if (index.column() == 0)
            return GetFolderIcon(folder.m_nIconIndex, folder.m_nUnwalked);
        return {};
    case Qt::TextAlignmentRole:
        return AlignmentData(index.column());
    default:
        return {};
    }
}

QString CSortedListModel::ShownPath(const FolderInfo& folder) {
    const std::string& path = folder.GetPath();
    // A path without control characters is converted directly, with no marked copy made first.
    if (!HasControlCharacters(path))
        return TextOfName(path);
    return TextOfName(MarkControlCharacters(path));
}

int CSortedListModel::Share(const FolderInfo& folder) const {
    return ShareInTenths(folder.m_nUsedSize, m_nWholeUsed);
}

// The old pointers are dropped between beginResetModel and endResetModel, so views learn that
// their indexes are void. An empty tree gives no rows and a whole of 0.
void CSortedListModel::Reset(const CSortableTree* tree) {
    beginResetModel();
    m_vFolders.clear();
    m_nWholeUsed = 0;
    if (tree != nullptr && !tree->IsEmpty())
        m_nWholeUsed = tree->Begin().GetData()->m_nUsedSize;
    if (tree != nullptr) {
        // Room for every node up front, so the vector does not grow step by step while it fills.
        m_vFolders.reserve(tree->GetNodeCount());
        VisitFolderRows(*tree, FolderOrder::SortedList, [this](const FolderInfo& folder, int) {
            m_vFolders.push_back(&folder);
            return true;
        });
    } else {
        // With no tree to show, the list's memory is given back too, which clear alone would not
        // do.
        m_vFolders.shrink_to_fit();
    }
    endResetModel();
}
