/*
 * Holds the columns, header glyphs and row icons for list models that add their own rows, and
 * answers the header's queries from them. Each column stores only an index into the shared header
 * images, so changing a glyph changes a number. Marked folder icons are derived from the small
 * icons on demand and cached until those are replaced.
 */
#include "views/ReportListModel.h"

#include "platform/icons/Icons.h"
#include "views/UnwalkedText.h"

#include <algorithm>
#include <utility>

int CReportListModel::columnCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : static_cast<int>(m_vColumns.size());
}

QVariant CReportListModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= columnCount())
        return {};
    const Column& column = m_vColumns[static_cast<std::size_t>(section)];
    switch (role) {
    case Qt::DisplayRole:
        return column.m_strTitle;
    case Qt::TextAlignmentRole:
        return AlignmentData(section);
    case Qt::DecorationRole:
        // An index outside the list, -1 included, draws no glyph, so a column's index may be set
        // before the images are.
        if (column.m_nImage >= 0 && column.m_nImage < static_cast<int>(m_vHeaderImages.size()))
            return m_vHeaderImages[static_cast<std::size_t>(column.m_nImage)];
        return {};
    default:
        return {};
    }
}

void CReportListModel::InsertColumn(int column, const QString& title, Qt::Alignment alignment) {
    // Out-of-range positions move to the nearest end: with three columns, 9 appends at 3 and -5
    // inserts at 0.
    column = std::clamp(column, 0, columnCount());
    // The insertion must stay between the begin and end calls, which keep attached views in step
    // with the column count.
    beginInsertColumns(QModelIndex(), column, column);
    m_vColumns.insert(m_vColumns.begin() + column, Column{title, alignment, -1});
    endInsertColumns();
}

Qt::Alignment CReportListModel::GetColumnAlignment(int column) const {
    if (column < 0 || column >= columnCount())
        return Qt::AlignLeft;
    return m_vColumns[static_cast<std::size_t>(column)].m_nAlignment;
}

void CReportListModel::SetHeaderImages(std::vector<QIcon> images) {
    m_vHeaderImages = std::move(images);
    // Without columns the range would run from 0 to -1, so nothing is announced.
    if (columnCount() > 0)
        emit headerDataChanged(Qt::Horizontal, 0, columnCount() - 1);
}

void CReportListModel::SetHeaderImage(int column, int image) {
    if (column < 0 || column >= columnCount())
        return;
    m_vColumns[static_cast<std::size_t>(column)].m_nImage = image;
    emit headerDataChanged(Qt::Horizontal, column, column);
}

int CReportListModel::GetHeaderImage(int column) const {
    if (column < 0 || column >= columnCount())
        return -1;
    return m_vColumns[static_cast<std::size_t>(column)].m_nImage;
}

void CReportListModel::SetSmallIcons(std::vector<QIcon> icons) {
    m_vSmallIcons = std::move(icons);
    // The marked icons were made from the old small icons and would otherwise still be handed out.
    m_mapMarkedIcons.clear();
}

QIcon CReportListModel::GetSmallIcon(int index) const {
    if (index < 0 || index >= static_cast<int>(m_vSmallIcons.size()))
        return {};
    return m_vSmallIcons[static_cast<std::size_t>(index)];
}

QIcon CReportListModel::GetFolderIcon(int index, UnwalkedReason reason) const {
    if (reason == UnwalkedReason::None)
        return GetSmallIcon(index);
    // The first request for a pair adds a null icon, which is the sign that it has yet to be made.
    // Later calls return the stored one.
    QIcon& marked = m_mapMarkedIcons[{index, static_cast<int>(reason)}];
    if (marked.isNull())
        marked = MarkedIcon(GetSmallIcon(index), reason);
    return marked;
}

QString CReportListModel::FolderToolTip(const QString& shown, const FolderInfo* folder) {
    // Without a folder, or for a walked one, there is no reason to add.
    if (folder == nullptr || folder->IsWalked())
        return shown;
    return shown + QLatin1Char('\n') + QString::fromStdString(UnwalkedText(*folder));
}

QVariant CReportListModel::AlignmentData(int column) const {
    // Vertical centring is added here, so a column's own alignment need only give the horizontal
    // part.
    return static_cast<int>(GetColumnAlignment(column) | Qt::AlignVCenter);
}
