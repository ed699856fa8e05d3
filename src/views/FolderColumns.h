#pragma once

#include "model/FolderInfo.h"
#include "model/SortKey.h"

#include <QString>
#include <Qt>

// The seven columns of the folder lists: the folder, then its six statistics.
inline constexpr int FOLDER_COLUMN_COUNT = 7;

struct FolderColumn {
    const char* m_pszTitle;
    int m_nWidth; // pixels
    Qt::Alignment m_nAlignment;
};

const FolderColumn& GetFolderColumn(int column);

// The statistic column that carries the sort glyph for `key` (1 to 6).
int ColumnOfSortKey(SortKey key);
// The key a click on `column` selects; false for the folder column.
bool SortKeyOfColumn(int column, SortKey& key);

// The text of statistic column 1 to 6 for a folder; empty for other columns.
QString FolderCellText(const FolderInfo& folder, int column);
