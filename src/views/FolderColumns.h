#pragma once

#include "model/FolderInfo.h"
#include "model/SortKey.h"

#include <string>
#include <string_view>

// The seven columns of every folder listing (the program's two lists and
// spacewarden-scan's table): the folder, then its six statistics. Plain
// C++, so the program and the tool share one table of titles and texts.
inline constexpr int FOLDER_COLUMN_COUNT = 7;
// The program's lists add one column after them: the folder's share of its
// parent's used size (of the whole scan's in the sorted list). It belongs to
// no sort key.
inline constexpr int SHARE_COLUMN = 7;
// And then the newest last change of anything at or below the folder.
inline constexpr int LAST_CHANGE_COLUMN = 8;
inline constexpr int LIST_COLUMN_COUNT = 9;
// The least width of a count cell, in characters.
inline constexpr int COUNT_WIDTH = 6;

struct FolderColumn {
    const char* m_pszTitle;
    int m_nWidth; // the program's first width, in pixels
    bool m_bRightAligned;
};

// Columns 0 to LIST_COLUMN_COUNT - 1.
const FolderColumn& GetFolderColumn(int column);

// The column that carries the sort glyph for `key` (1 to 6, the last
// change column, or the folder column for the name).
int ColumnOfSortKey(SortKey key);
// The key a click on `column` selects; false for the share column.
bool SortKeyOfColumn(int column, SortKey& key);

// The text of statistic column 1 to 6 for a folder, of the share column as
// the tree shows it (the share of the parent) and of the last change column
// (local time); empty for the folder column.
std::string FolderCellText(const FolderInfo& folder, int column);

// A share in tenths of a percent (0 to 1000) of `part` in `whole`, rounded;
// 1000 for an empty whole, which only an empty part lies in.
int ShareInTenths(std::uint64_t part, std::uint64_t whole);
// A share as its cell shows it, one decimal: "12.3 %".
std::string FormatShare(int tenths);
// A folder's share of its parent's used size; 1000 for a folder without a
// parent (the root of a scan).
int ShareOfParent(const FolderInfo& folder);

// The texts that are the widest of each statistic column over a whole tree:
// the largest figure of each unit a size column shows (bytes, KB, MB, GB),
// the largest count of a count column. A column wide enough for its texts
// here fits every figure of the tree (digits are equally wide in list fonts).
struct WidestFigures {
    std::string m_texts[FOLDER_COLUMN_COUNT][4]; // [column][unit]; empty where none
};
class CSortableTree;
// The counts' texts have their digits grouped by `separator`, as the
// program shows them.
WidestFigures FindWidestFigures(const CSortableTree& tree, std::string_view separator = {});
