/*
 * Sets up table views as plain report lists, draws header sections whose glyph has a place of its
 * own, and keeps the first column filling the width that is left. In the header, painting and the
 * two rectangle queries all take their geometry from LayOut, so what they report is what is drawn.
 * In the table view, showing, resizing, geometry updates and width changes of the other columns
 * all end in FitFirstColumn, which guards itself against being called again by its own resize.
 */
#include "views/ReportView.h"

#include <QHeaderView>
#include <QPainter>
#include <QResizeEvent>
#include <QStyleOptionHeader>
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
    // Text height plus 4 pixels, but at least 18: a 13-pixel font gives 18, a 20-pixel one 24. The
    // font is read once, at this call.
    rows->setDefaultSectionSize(std::max(18, view.fontMetrics().height() + 4));

    QHeaderView* columns = view.horizontalHeader();
    columns->setSectionsClickable(true);
    columns->setHighlightSections(false);
    columns->setSectionsMovable(false);
    // Spare width is for the first column, which FitFirstColumn widens, so the last one must not
    // take it.
    columns->setStretchLastSection(false);
    columns->setSortIndicatorShown(false);
}

CReportHeader::CReportHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

// Lets the style place the label as if there were no icon, then cuts the glyph's square and a
// small gap out of that rectangle.
CReportHeader::Layout CReportHeader::LayOut(const QRect& rect, int logicalIndex) const {
    Layout layout;
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    layout.m_glyph = option.icon;
    // Cleared before the style is asked, so that it keeps no room for an icon of its own.
    option.icon = QIcon();
    layout.m_rcText = style()->subElementRect(QStyle::SE_HeaderLabel, &option, this);
    // m_rcGlyph stays empty here, which is what GlyphRect returns for a section without a glyph.
    if (layout.m_glyph.isNull())
        return layout;
    const int side = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    const int gap = 2;
    const int top = rect.top() + (rect.height() - side) / 2;
    if (option.textAlignment & Qt::AlignRight) {
        // For a text rectangle from 4 to 95 and a side of 16, the glyph takes 80 to 95 and the
        // text ends at 77, with pixels 78 and 79 as the gap.
        layout.m_rcGlyph = QRect(layout.m_rcText.right() - side + 1, top, side, side);
        layout.m_rcText.setRight(layout.m_rcGlyph.left() - gap - 1);
    } else {
        const int text = fontMetrics().horizontalAdvance(option.text);
        // With the same rectangle, a text 40 wide puts the glyph at 46. A text 100 wide would push
        // it out of the section, so it stops at 80 and the text's rectangle is shortened to 77.
        const int left =
            std::min(layout.m_rcText.left() + text + gap, layout.m_rcText.right() - side + 1);
        layout.m_rcGlyph = QRect(left, top, side, side);
        layout.m_rcText.setRight(left - gap - 1);
    }
    return layout;
}

QRect CReportHeader::GlyphRect(int logicalIndex) const {
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex),
                        height());
    return LayOut(section, logicalIndex).m_rcGlyph;
}

QRect CReportHeader::HeadingTextRect(int logicalIndex) const {
    const QRect section(sectionViewportPosition(logicalIndex), 0, sectionSize(logicalIndex),
                        height());
    return LayOut(section, logicalIndex).m_rcText;
}

void CReportHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
    if (!rect.isValid())
        return;
    const Layout layout = LayOut(rect, logicalIndex);
    if (layout.m_glyph.isNull()) {
        QHeaderView::paintSection(painter, rect, logicalIndex);
        return;
    }
    QStyleOptionHeader option;
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    // The glyph is painted last, at its own place; left in the option, the style would draw it a
    // second time.
    option.icon = QIcon();
    style()->drawControl(QStyle::CE_HeaderSection, &option, painter, this);
    QStyleOptionHeader label = option;
    label.rect = layout.m_rcText;
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    layout.m_glyph.paint(painter, layout.m_rcGlyph);
}

CReportTableView::CReportTableView(QWidget* parent) : QTableView(parent) {
    // Comes before the connect below, which must reach this header and not the one it replaces.
    setHorizontalHeader(new CReportHeader(this));
    setItemDelegateForColumn(0, &m_pathDelegate);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int column) {
        if (column != 0)
            FitFirstColumn();
    });
}

// A share above 0 needs a model with columns first, since the resize mode is set on an existing
// section. Interactive mode lets resizeSection decide the width.
void CReportTableView::SetFirstColumnShare(double share) {
    m_dFirstColumnShare = share;
    if (share > 0)
        horizontalHeader()->setSectionResizeMode(0, QHeaderView::Interactive);
    FitFirstColumn();
}

void CReportTableView::resizeEvent(QResizeEvent* event) {
    QTableView::resizeEvent(event);
    FitFirstColumn();
}

void CReportTableView::showEvent(QShowEvent* event) {
    QTableView::showEvent(event);
    FitFirstColumn();
}

void CReportTableView::updateGeometries() {
    QTableView::updateGeometries();
    // A vertical scroll bar that comes or goes changes the viewport's width.
    FitFirstColumn();
}

void CReportTableView::FitFirstColumn() {
    // A hidden view has no width to share; it fits when it shows.
    if (m_dFirstColumnShare <= 0 || m_bFitting || !isVisible() || model() == nullptr ||
        model()->columnCount() == 0)
        return;
    // resizeSection can bring control back here through updateGeometries; the flag ends that
    // recursion.
    m_bFitting = true;
    const QHeaderView* header = horizontalHeader();
    int others = 0;
    for (int column = 1; column < header->count(); ++column)
        others += header->isSectionHidden(column) ? 0 : header->sectionSize(column);
    const int room = viewport()->width();
    const int least = static_cast<int>(room * m_dFirstColumnShare);
    // In a viewport of 800 with a share of 0.25, others of 500 leave 300 for the column. Others of
    // 700 leave only 100, so it gets 200 and the table scrolls.
    const int width = std::max({room - others, least, header->minimumSectionSize()});
    if (header->sectionSize(0) != width)
        horizontalHeader()->resizeSection(0, width);
    m_bFitting = false;
}

CReportTableView::~CReportTableView() {
    // The view lets go of the delegate before the member goes.
    if (itemDelegateForColumn(0) == &m_pathDelegate)
        setItemDelegateForColumn(0, nullptr);
}

// From row 7, column 3 of 100 rows, End asks the base class for the last row and returns row 99,
// column 3. With no current cell the base class's target stands as it is.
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
    // NoUpdate moves only the current cell and leaves the selected rows alone; the search itself
    // then selects what it finds.
    if (current.isValid() && current.column() != 0)
        selectionModel()->setCurrentIndex(current.siblingAtColumn(0),
                                          QItemSelectionModel::NoUpdate);
    QTableView::keyboardSearch(search);
}
