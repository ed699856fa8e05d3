/*
 * Shows one folder's files in a table and keeps the sort arrow, the selection and the borrowed
 * folder in step with the model. The folder pointer is held by the model alone: SetFolder,
 * SelectFile and Refresh pass through it, and OnTreeReplacing clears it. Rows change with the
 * sort, so a file enters and leaves the pane as its index in the folder. Clean-up is only asked
 * for, by signal.
 */
#include "views/FilesPane.h"

#include "model/FolderInfo.h"

#include <QContextMenuEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QMenu>
#include <QVBoxLayout>
#include <algorithm>

CFilesPane::CFilesPane(CTreeSource& source, QWidget* parent)
    : QWidget(parent), m_source(source), m_table(this) {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(&m_table);
    SetUpReportView(m_table);
    m_table.setObjectName(QStringLiteral("files"));
    m_table.setModel(&m_model);
    QHeaderView* header = m_table.horizontalHeader();
    header->setSortIndicatorShown(true);
    header->setSectionResizeMode(CFilesModel::COLUMN_NAME, QHeaderView::Stretch);
    // Measured from sample texts in the table's own font, so the widths follow the font size; the
    // name column stretches over the rest.
    const QFontMetrics metrics = m_table.fontMetrics();
    m_table.setColumnWidth(CFilesModel::COLUMN_SIZE,
                           metrics.horizontalAdvance(QStringLiteral("1023.99 MB")) + 12);
    m_table.setColumnWidth(CFilesModel::COLUMN_USED_SIZE,
                           metrics.horizontalAdvance(QStringLiteral("1023.99 MB")) + 12);
    m_table.setColumnWidth(CFilesModel::COLUMN_LAST_CHANGE,
                           metrics.horizontalAdvance(QStringLiteral("8888-88-88 88:88")) + 12);
    m_table.setColumnWidth(CFilesModel::COLUMN_TYPE,
                           metrics.horizontalAdvance(QStringLiteral("Documents")) + 12);
    // A first click on a figure sorts the largest or newest first.
    connect(header, &QHeaderView::sectionClicked, this, [this, header](int section) {
        // A click on the column already sorted by turns the order round. The pane starts on Used
        // Size, descending, so a click there before any other gives ascending.
        const bool same = section == m_nSortColumn;
        Qt::SortOrder order =
            section == CFilesModel::COLUMN_NAME || section == CFilesModel::COLUMN_TYPE
                ? Qt::AscendingOrder
                : Qt::DescendingOrder;
        if (same)
            order = m_nSortOrder == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
        m_nSortColumn = section;
        m_nSortOrder = order;
        header->setSortIndicator(section, order);
        m_model.sort(section, order);
    });
    // The starting column and order equal the model's own defaults, so the arrow is right without
    // a sort here.
    header->setSortIndicator(m_nSortColumn, m_nSortOrder);
    m_source.AddTreeObserver(this);
}

CFilesPane::~CFilesPane() {
    // The source outlives the pane and must not call an observer that is gone.
    m_source.RemoveTreeObserver(this);
}

void CFilesPane::SetFolder(const FolderInfo* folder) {
    // The same folder again keeps the scroll position.
    if (folder == m_model.GetFolder())
        return;
    m_model.SetFolder(folder);
    m_table.scrollToTop();
}

void CFilesPane::Refresh() {
    // Goes straight to the model: the pane's SetFolder would return early for an unchanged
    // pointer.
    m_model.SetFolder(m_model.GetFolder());
}

void CFilesPane::SelectFile(const FolderInfo* folder, std::uint32_t index) {
    SetFolder(folder);
    // Looked up after SetFolder, since the row depends on the folder and its sort. With no such
    // row the folder stays shown and nothing is selected.
    const int row = m_model.RowOfFileIndex(index);
    if (row < 0)
        return;
    const QModelIndex at = m_model.index(row, 0);
    m_table.selectionModel()->setCurrentIndex(at, QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
    m_table.scrollTo(at);
}

std::vector<std::uint32_t> CFilesPane::GetSelectedFiles() const {
    std::vector<int> rows;
    for (const QModelIndex& index : m_table.selectionModel()->selectedRows())
        rows.push_back(index.row());
    // The selection model promises no order: rows picked as 4, 1 must give the file of row 1
    // first.
    std::sort(rows.begin(), rows.end());
    std::vector<std::uint32_t> files;
    files.reserve(rows.size());
    for (int row : rows)
        files.push_back(m_model.FileIndexOfRow(row));
    return files;
}

void CFilesPane::contextMenuEvent(QContextMenuEvent* event) {
    if (GetSelectedFiles().empty())
        return;
    // With no function set, both commands show but stay disabled.
    const bool allowed = m_fnCleanupAllowed && m_fnCleanupAllowed();
    QMenu menu(this);
    QAction* trash = menu.addAction(tr("Move to &Trash"));
    QAction* erase = menu.addAction(tr("&Delete Permanently"));
    trash->setEnabled(allowed);
    erase->setEnabled(allowed);
    // Null when the menu is dismissed, which matches neither action.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == trash)
        emit CleanupRequested(false);
    else if (chosen == erase)
        emit CleanupRequested(true);
}

void CFilesPane::OnTreeReplacing() {
    m_model.SetFolder(nullptr);
}
