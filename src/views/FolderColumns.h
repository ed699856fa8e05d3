#pragma once

#include "model/FolderInfo.h"
#include "model/SortKey.h"

#include <string>
#include <string_view>

// The seven columns of every folder listing (the program's two lists and
// spacewarden-scan's table): the folder, then its six statistics. Plain
// C++, so the program and the tool share one table of titles and texts.
inline constexpr int FOLDER_COLUMN_COUNT = 7;
// The least width of a count cell, in characters.
inline constexpr int COUNT_WIDTH = 6;

struct FolderColumn {
    const char* m_pszTitle;
    int m_nWidth; // the program's first width, in pixels
    bool m_bRightAligned;
};

const FolderColumn& GetFolderColumn(int column);

// The statistic column that carries the sort glyph for `key` (1 to 6).
int ColumnOfSortKey(SortKey key);
// The key a click on `column` selects; false for the folder column.
bool SortKeyOfColumn(int column, SortKey& key);

// The text of statistic column 1 to 6 for a folder; empty for other columns.
std::string FolderCellText(const FolderInfo& folder, int column);
