#include "views/SortedListModel.h"

#include "model/Tree.h"
#include "views/FolderRows.h"
#include "views/QtCellText.h"

#include <QFile>

int CSortedListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_vFolders.size());
}

QVariant CSortedListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FolderInfo& folder = *GetFolder(index.row());
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return QFile::decodeName(folder.GetPath().c_str());
        return FolderCellQText(folder, index.column());
    case Qt::DecorationRole:
        if (index.column() == 0)
            return GetSmallIcon(folder.m_nIconIndex);
        return {};
    case Qt::TextAlignmentRole:
        return AlignmentData(index.column());
    default:
        return {};
    }
}

void CSortedListModel::Reset(const CSortableTree* tree) {
    beginResetModel();
    m_vFolders.clear();
    if (tree != nullptr) {
        m_vFolders.reserve(tree->GetNodeCount());
        VisitFolderRows(*tree, FolderOrder::SortedList, [this](const FolderInfo& folder, int) {
            m_vFolders.push_back(&folder);
            return true;
        });
    } else {
        m_vFolders.shrink_to_fit();
    }
    endResetModel();
}
