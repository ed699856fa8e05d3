#include "views/ReportView.h"

#include <QHeaderView>
#include <QTableView>
#include <algorithm>

void SetUpReportView(QTableView& view) {
    view.setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows, for the commands that act on each (Ctrl and Shift clicks).
    view.setSelectionMode(QAbstractItemView::ExtendedSelection);
    view.setEditTriggers(QAbstractItemView::NoEditTriggers);
    view.setShowGrid(false);
    view.setWordWrap(false);
    view.setTabKeyNavigation(false);
    view.setCornerButtonEnabled(false);
    view.setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    view.setTextElideMode(Qt::ElideRight);

    QHeaderView* rows = view.verticalHeader();
    rows->hide();
    rows->setSectionResizeMode(QHeaderView::Fixed);
    rows->setMinimumSectionSize(1);
    rows->setDefaultSectionSize(std::max(18, view.fontMetrics().height() + 4));

    QHeaderView* columns = view.horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setSectionsMovable(false);
    columns->setStretchLastSection(false);
    columns->setSortIndicatorShown(false);
}

CReportTableView::CReportTableView(QWidget* parent) : QTableView(parent) {
    setItemDelegateForColumn(0, &m_pathDelegate);
}

CReportTableView::~CReportTableView() {
    // The view lets go of the delegate before the member goes.
    if (itemDelegateForColumn(0) == &m_pathDelegate)
        setItemDelegateForColumn(0, nullptr);
}

QModelIndex CReportTableView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) {
    if (action != MoveHome && action != MoveEnd)
        return QTableView::moveCursor(action, modifiers);
    // The row that Ctrl+Home or Ctrl+End would reach, in the current column.
    const QModelIndex target = QTableView::moveCursor(action, modifiers | Qt::ControlModifier);
    const QModelIndex current = currentIndex();
    if (!target.isValid() || !current.isValid())
        return target;
    return model()->index(target.row(), current.column());
}

void CReportTableView::keyboardSearch(const QString& search) {
    // The search matches the texts of the current index's column.
    const QModelIndex current = currentIndex();
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0),
                                          QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(search);
}
