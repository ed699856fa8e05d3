/*
 * Turns folder records into the texts of the list columns and maps sort keys to columns and back.
 * Two tables drive it, one by column number and one by key, and the cell texts go through the
 * shared formatters. FindWidestFigures walks the flat list once and formats just the largest value
 * of each column and unit, through the same functions as the cells, so that measured and shown
 * texts agree.
 */
#include "views/FolderColumns.h"

#include "model/Tree.h"
#include "views/Format.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace {

// Indexed by column number, so the order must match the column constants: entry 7 is the share,
// entry 8 the last change. An entry left out would compile and leave a null title at the end.
constexpr std::array<FolderColumn, LIST_COLUMN_COUNT> COLUMNS = {{
    {"Folder", 300, false},
    {"Size", 75, true},
    {"Used Size", 75, true},
    {"Files Size", 75, true},
    {"Files Used Size", 75, true},
    {"Folders Count", 75, true},
    {"Files Count", 75, true},
    {"% of Parent", 110, true},
    {"Last Change", 115, false},
}};

// Column of each key, in SortKey order.
constexpr std::array<int, 8> KEY_COLUMNS = {5, 6, 1, 2, 3, 4, LAST_CHANGE_COLUMN, 0};

} // namespace

// The column is not range-checked; the caller keeps it within the table.
const FolderColumn& GetFolderColumn(int column) {
    return COLUMNS[static_cast<std::size_t>(column)];
}

int ColumnOfSortKey(SortKey key) {
    const auto index = static_cast<std::size_t>(key);
    return index < KEY_COLUMNS.size() ? KEY_COLUMNS[index] : -1;
}

bool SortKeyOfColumn(int column, SortKey& key) {
    // Searches the table ColumnOfSortKey reads, so the two directions agree. Column 1 stands at
    // position 2 and gives the key of value 2; the share column stands nowhere, and `key` is then
    // left unset.
    for (std::size_t k = 0; k < KEY_COLUMNS.size(); ++k) {
        if (KEY_COLUMNS[k] == column) {
            key = static_cast<SortKey>(k);
            return true;
        }
    }
    return false;
}

std::string FolderCellText(const FolderInfo& folder, int column) {
    switch (column) {
    case 1:
        return FormatSize(folder.m_nSize);
    case 2:
        return FormatSize(folder.m_nUsedSize);
    case 3:
        return FormatSize(folder.m_nFilesSize);
    case 4:
        return FormatSize(folder.m_nFilesUsedSize);
    case 5:
        return FormatCount(folder.m_nFolderCount, COUNT_WIDTH);
    case 6:
        return FormatCount(folder.m_nFileCount, COUNT_WIDTH);
    case SHARE_COLUMN:
        return FormatShare(ShareOfParent(folder));
    case LAST_CHANGE_COLUMN:
        return FormatLastChange(folder.m_nLastChange);
    default:
        return {};
    }
}

int ShareInTenths(std::uint64_t part, std::uint64_t whole) {
    // Tested before the division, as 0 / 0 would give no number to round.
    if (whole == 0)
        return 1000;
    // A double keeps 53 bits: enough for a rounded tenth of a percent.
    const double tenths =
        std::round(static_cast<double>(part) / static_cast<double>(whole) * 1000.0);
    // 1 of 3 gives 333.3, rounded to 333. A part larger than its whole is held at 1000.
    return static_cast<int>(std::clamp(tenths, 0.0, 1000.0));
}

std::string FormatShare(int tenths) {
    // The point whatever the process's locale, as in the size texts.
    tenths = std::clamp(tenths, 0, 1000);
    // 123 gives "12", then the remainder 3: "12.3 %". The clamp keeps the remainder a single digit
    // that is not negative.
    std::string out = std::to_string(tenths / 10);
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
    out += " %";
    return out;
}

int ShareOfParent(const FolderInfo& folder) {
    if (folder.m_pParent == nullptr)
        return 1000;
    return ShareInTenths(folder.m_nUsedSize, folder.m_pParent->m_nUsedSize);
}

namespace {

// The unit FormatSize picks for `bytes`: 0 bytes, 1 KB, 2 MB, 3 GB.
int SizeUnit(std::uint64_t bytes) {
    int unit = 0;
    // 1023 stays at unit 0, 1024 gives 1 and 1048576 gives 2. Stopping at 3 also keeps `limit` far
    // from overflow.
    for (std::uint64_t limit = 1024; unit < 3 && bytes >= limit; limit *= 1024)
        ++unit;
    return unit;
}

} // namespace

WidestFigures FindWidestFigures(const CSortableTree& tree, std::string_view separator) {
    // The largest value per column and unit: within a unit the largest value
    // has the most digits, and so the widest text.
    std::uint64_t largest[FOLDER_COLUMN_COUNT][4] = {};
    // Tells a unit no folder uses from one whose largest value is 0, which still needs its text.
    bool seen[FOLDER_COLUMN_COUNT][4] = {};
    const auto note = [&](int column, int unit, std::uint64_t value) {
        std::uint64_t& slot = largest[column][unit];
        if (!seen[column][unit] || value > slot)
            slot = value;
        seen[column][unit] = true;
    };
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const FolderInfo& folder = *it.GetData();
        const std::uint64_t sizes[4] = {folder.m_nSize, folder.m_nUsedSize, folder.m_nFilesSize,
                                        folder.m_nFilesUsedSize};
        for (int column = 1; column <= 4; ++column)
            note(column, SizeUnit(sizes[column - 1]), sizes[column - 1]);
        // Counts have no units and use slot 0 only.
        note(5, 0, folder.m_nFolderCount);
        note(6, 0, folder.m_nFileCount);
    }
    WidestFigures widest;
    for (int column = 1; column < FOLDER_COLUMN_COUNT; ++column) {
        for (int unit = 0; unit < 4; ++unit) {
            if (!seen[column][unit])
                continue;
            // A scratch record lets FolderCellText format the value; every size field gets it, so
            // whichever one the column reads is right.
            FolderInfo folder;
            const std::uint64_t value = largest[column][unit];
            folder.m_nSize = folder.m_nUsedSize = folder.m_nFilesSize = folder.m_nFilesUsedSize =
                value;
            // The cast can cut a large size short, but a size column does not read the counts.
            folder.m_nFolderCount = folder.m_nFileCount = static_cast<std::uint32_t>(value);
            SortKey key;
            // Counts are formatted here because FolderCellText passes no separator. `key` is read
            // only once SortKeyOfColumn has set it.
            const bool count =
                SortKeyOfColumn(column, key) && (key == SORT_SUBFOLDERS || key == SORT_FILES);
            widest.m_texts[column][unit] =
                count ? FormatCount(static_cast<std::uint32_t>(value), COUNT_WIDTH, separator)
                      : FolderCellText(folder, column);
        }
    }
    return widest;
}
