/*
 * Presents the files of one folder as a flat Qt table. m_vOrder maps each row to a file's index in
 * the folder, and sorting rearranges only this list, never the records. SetFolder fills the list
 * and Order sorts it by the current column, which stays in force from one folder to the next. The
 * folder is borrowed, so it must outlive its use here or be replaced through SetFolder first.
 */
#include "views/FilesModel.h"

#include "model/FolderInfo.h"
#include "views/ControlMarks.h"
#include "views/FileGroups.h"
#include "views/Format.h"
#include "views/NameText.h"

#include <QFile>
#include <algorithm>
#include <numeric>

namespace {

// Indexed by column number, so the titles must follow the order of the COLUMN_ values.
const char* const kTitles[CFilesModel::COLUMN_COUNT] = {"Name", "Size", "Used Size", "Last Change",
                                                        "Type"};

// What sorts a Type cell: non-regular entries after the groups.
int TypeRank(const FileRecord& file) {
    // Regular files rank 0 to 7 by their group, symbolic links 8 and everything else 9.
    switch (file.m_nKind) {
    case EntryKind::Regular:
        return GroupOfName(file.GetName());
    case EntryKind::SymbolicLink:
        return FILE_GROUP_COUNT;
    case EntryKind::Other:
        break;
    }
    return FILE_GROUP_COUNT + 1;
}

} // namespace

int CFilesModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells have no children. The same holds for the columns.
    return parent.isValid() ? 0 : static_cast<int>(m_vOrder.size());
}

int CFilesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

const FileRecord& CFilesModel::FileOfRow(int row) const {
    // Needs a row within range. With no folder set there are no rows, so the pointer is not
    // reached through a valid one.
    return m_pFolder->GetFiles()[FileIndexOfRow(row)];
}

QString CFilesModel::TypeText(const FileRecord& file) {
    // Only regular files are grouped by name; a symbolic link called "photo.png" is shown as a
    // link, not as an image.
    switch (file.m_nKind) {
    case EntryKind::Regular:
        break;
    case EntryKind::SymbolicLink:
        return QStringLiteral("Symbolic link");
    case EntryKind::Other:
        return QStringLiteral("Special file");
    }
    const std::string_view group = FileGroupName(GroupOfName(file.GetName()));
    return QString::fromUtf8(group.data(), static_cast<qsizetype>(group.size()));
}

QString CFilesModel::ShownName(const FileRecord& file) {
    const std::string_view name = file.GetName();
    if (!HasControlCharacters(name))
        return TextOfName(std::string(name));
    return TextOfName(MarkControlCharacters(name));
}

QVariant CFilesModel::data(const QModelIndex& index, int role) const {
    // An index past the last row must stop here, before FileOfRow looks it up.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileRecord& file = FileOfRow(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case COLUMN_NAME:
            return ShownName(file);
        case COLUMN_SIZE:
            return QString::fromStdString(FormatSize(file.m_nSize));
        case COLUMN_USED_SIZE:
            return QString::fromStdString(FormatSize(file.m_nUsedSize));
        case COLUMN_LAST_CHANGE:
            return QString::fromStdString(FormatLastChange(file.m_nMtime));
        case COLUMN_TYPE:
            return TypeText(file);
        default:
            return {};
        }
    case Qt::ToolTipRole:
        if (index.column() == COLUMN_NAME)
            return ShownName(file);
        return {};
    case Qt::TextAlignmentRole:
        if (index.column() == COLUMN_SIZE || index.column() == COLUMN_USED_SIZE)
            return QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    // The range check also guards the lookup in kTitles.
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT)
        return {};
    if (role == Qt::DisplayRole)
        return QString::fromLatin1(kTitles[section]);
    if (role == Qt::TextAlignmentRole)
        return QVariant::fromValue((section == COLUMN_SIZE || section == COLUMN_USED_SIZE
                                        ? Qt::AlignRight
                                        : Qt::AlignLeft) |
                                   Qt::AlignVCenter);
    return {};
}

void CFilesModel::sort(int column, Qt::SortOrder order) {
    if (column < 0 || column >= COLUMN_COUNT)
        return;
    // Sent before the persistent indexes are read, because views and selection models may create
    // theirs in answer to this signal.
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList before = persistentIndexList();
    // Rows change with the sort but a file's index in the folder does not, so the indexes are
    // noted while the old order still stands.
    std::vector<std::uint32_t> files;
    files.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        files.push_back(FileIndexOfRow(index.row()));
    m_nSortColumn = column;
    m_nSortOrder = order;
    Order();
    for (qsizetype i = 0; i < before.size(); ++i) {
        // If row 0 showed file 2 and the new order is 1, 0, 2, the index moves to row 2, so
        // selection and current cell stay with their file.
        const int row = RowOfFileIndex(files[static_cast<std::size_t>(i)]);
        changePersistentIndex(before[i], index(row, before[i].column()));
    }
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

void CFilesModel::SetFolder(const FolderInfo* folder) {
    // The folder and the order change only between the begin and end calls, so views drop their
    // old indexes and read the new rows afterwards. A null folder leaves an empty table.
    beginResetModel();
    m_pFolder = folder;
    m_vOrder.clear();
    if (folder != nullptr) {
        m_vOrder.resize(folder->GetFiles().size());
        // Starts from the folder's own order 0, 1, 2 and so on, which files that tie in the sort
        // then keep.
        std::iota(m_vOrder.begin(), m_vOrder.end(), 0U);
        Order();
    }
    endResetModel();
}

int CFilesModel::RowOfFileIndex(std::uint32_t index) const {
    // A linear search, made once per persistent index in sort(). An index that is not in the list
    // gives -1.
    const auto found = std::find(m_vOrder.begin(), m_vOrder.end(), index);
    return found != m_vOrder.end() ? static_cast<int>(found - m_vOrder.begin()) : -1;
}

void CFilesModel::Order() {
    // sort() may be called while no folder is set; the column and direction are then just kept for
    // the next SetFolder.
    if (m_pFolder == nullptr)
        return;
    const std::span<const FileRecord> files = m_pFolder->GetFiles();
    // A three-way comparison of the sort column, ascending.
    const auto compare = [this, files](std::uint32_t a, std::uint32_t b) -> int {
        const FileRecord& left = files[a];
        const FileRecord& right = files[b];
        // Compares instead of subtracting, since a difference of unsigned sizes would wrap around.
        const auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (m_nSortColumn) {
        case COLUMN_NAME:
            // Sorts by the stored name, not by the marked text that ShownName displays.
            return three(left.GetName(), right.GetName());
        case COLUMN_SIZE:
            return three(left.m_nSize, right.m_nSize);
        case COLUMN_USED_SIZE:
            return three(left.m_nUsedSize, right.m_nUsedSize);
        case COLUMN_LAST_CHANGE:
            return three(left.m_nMtime, right.m_nMtime);
        case COLUMN_TYPE:
            if (const int rank = three(TypeRank(left), TypeRank(right)); rank != 0)
                return rank;
            // Within one group the extension decides: "a.png" and "b.jpg" are both images, so the
            // jpg comes first.
            return three(FileExtension(left.GetName()), FileExtension(right.GetName()));
        default:
            // An unknown column makes all files equal, and the stable sort leaves the order as it
            // was.
            return 0;
        }
    };
    const bool descending = m_nSortOrder == Qt::DescendingOrder;
    // Descending tests the sign the other way round instead of reversing the list, so ties keep
    // their previous order in both directions: sorting by name and then by size leaves files of
    // equal size in name order. Equal files must give false both ways, as the sort requires.
    std::stable_sort(m_vOrder.begin(), m_vOrder.end(), [&](std::uint32_t a, std::uint32_t b) {
        const int order = compare(a, b);
        return descending ? order > 0 : order < 0;
    });
}
