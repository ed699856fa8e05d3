#include "views/FolderColumns.h"

#include "views/Format.h"

#include <array>

namespace {

constexpr std::array<FolderColumn, FOLDER_COLUMN_COUNT> COLUMNS = {{
    {"Folder", 300, false},
    {"Size", 75, true},
    {"Used Size", 75, true},
    {"Files Size", 75, true},
    {"Files Used Size", 75, true},
    {"Folders Count", 75, true},
    {"Files Count", 75, true},
}};

// Column of each key, in SortKey order.
constexpr std::array<int, 6> KEY_COLUMNS = {5, 6, 1, 2, 3, 4};

} // namespace

const FolderColumn& GetFolderColumn(int column) {
    return COLUMNS[static_cast<std::size_t>(column)];
}

int ColumnOfSortKey(SortKey key) {
    const auto index = static_cast<std::size_t>(key);
    return index < KEY_COLUMNS.size() ? KEY_COLUMNS[index] : -1;
}

bool SortKeyOfColumn(int column, SortKey& key) {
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
        return FormatCount(static_cast<std::int32_t>(folder.m_nFolderCount), COUNT_WIDTH);
    case 6:
        return FormatCount(static_cast<std::int32_t>(folder.m_nFileCount), COUNT_WIDTH);
    default:
        return {};
    }
}
