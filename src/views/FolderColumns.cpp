#include "views/FolderColumns.h"

#include "views/Format.h"

#include <array>

namespace {

constexpr Qt::Alignment LEFT = Qt::AlignLeft;
constexpr Qt::Alignment RIGHT = Qt::AlignRight;

constexpr std::array<FolderColumn, FOLDER_COLUMN_COUNT> COLUMNS = {{
    {"Folder", 300, LEFT},
    {"Size", 75, RIGHT},
    {"Used Size", 75, RIGHT},
    {"Files Size", 75, RIGHT},
    {"Files Used Size", 75, RIGHT},
    {"Folders Count", 75, RIGHT},
    {"Files Count", 75, RIGHT},
}};

// Column of each key, in SortKey order.
constexpr std::array<int, 6> KEY_COLUMNS = {5, 6, 1, 2, 3, 4};

QString Text(const std::string& text) {
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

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

QString FolderCellText(const FolderInfo& folder, int column) {
    switch (column) {
    case 1:
        return Text(FormatSize(folder.m_nSize));
    case 2:
        return Text(FormatSize(folder.m_nUsedSize));
    case 3:
        return Text(FormatSize(folder.m_nFilesSize));
    case 4:
        return Text(FormatSize(folder.m_nFilesUsedSize));
    case 5:
        return Text(FormatCount(static_cast<std::int32_t>(folder.m_nFolderCount), 6));
    case 6:
        return Text(FormatCount(static_cast<std::int32_t>(folder.m_nFileCount), 6));
    default:
        return {};
    }
}
