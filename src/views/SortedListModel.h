#pragma once

#include "model/FolderInfo.h"
#include "views/ReportListModel.h"

#include <cstdint>
#include <vector>

class CSortableTree;

// The rows of the sorted list: every folder of the tree in the order of its
// flat list, one row each. Filling copies the folder pointers and resets the
// model; texts are made only for the rows the view draws.
class CSortedListModel : public CReportListModel {
    Q_OBJECT

public:
    using CReportListModel::CReportListModel;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

    // Shows the folders of `tree` in list order; null empties the list. The
    // model points into the tree: reset it before the tree goes.
    void Reset(const CSortableTree* tree);
    const FolderInfo* GetFolder(int row) const { return m_vFolders[static_cast<std::size_t>(row)]; }

    // The path as drawn: on one line, control characters shown as symbols.
    static QString ShownPath(const FolderInfo& folder);

private:
    // A folder's share of the whole scan's used size.
    int Share(const FolderInfo& folder) const;

    std::vector<const FolderInfo*> m_vFolders; // borrowed from the tree
    std::uint64_t m_nWholeUsed = 0;            // the root's used size: the list's shares
};
