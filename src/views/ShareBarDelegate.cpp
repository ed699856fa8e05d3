/*
 * Paints a share as an outlined bar with its number to the right, and asks for columns wide enough
 * to hold both. BarRect and FilledRect hold the geometry apart from the painting, and MinimumWidth
 * adds up the same parts as BarRect, so the two must change together.
 */
#include "views/ShareBarDelegate.h"

#include "views/ReportListModel.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int MARGIN = 3; // around the bar and the number
const QString WIDEST_SHARE = QStringLiteral("100.0 %");
} // namespace

QRect CShareBarDelegate::BarRect(const QRect& cell, int textWidth) {
    // The three margins lie left of the bar, between bar and number, and right of the number. A
    // cell 100 wide with a number of 45 leaves a bar of 46; a cell of 70 leaves 16, too little, so
    // there is none.
    const int width = cell.width() - textWidth - 3 * MARGIN;
    if (width < MIN_BAR_WIDTH)
        return {};
    const int height = std::max(4, cell.height() - 2 * MARGIN - 2);
    return {cell.left() + MARGIN, cell.top() + (cell.height() - height) / 2, width, height};
}

// Rounds down, so only a full 1000 fills the bar: 333 tenths of a 90-pixel bar give 29. The
// product is made in 64 bits so that it cannot overflow.
QRect CShareBarDelegate::FilledRect(const QRect& bar, int tenths) {
    const int width =
        static_cast<int>(static_cast<long long>(bar.width()) * std::clamp(tenths, 0, 1000) / 1000);
    return {bar.left(), bar.top(), width, bar.height()};
}

int CShareBarDelegate::MinimumWidth(const QFontMetrics& metrics) {
    return metrics.horizontalAdvance(WIDEST_SHARE) + MIN_BAR_WIDTH + 3 * MARGIN;
}

void CShareBarDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const bool selected = opt.state & QStyle::State_Selected;
    const QPalette::ColorGroup group =
        (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
    const QColor text =
        opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text);
    // The number keeps the room of the widest one, so bars of one column line up.
    const int textWidth = opt.fontMetrics.horizontalAdvance(WIDEST_SHARE);
    const QRect bar = BarRect(opt.rect, textWidth);
    if (bar.isValid()) {
        const QVariant share = index.data(CReportListModel::ROLE_SHARE);
        painter->setPen(text);
        painter->setBrush(Qt::NoBrush);
        // A one-pixel outline is drawn one pixel beyond the rectangle's width and height, hence
        // the -1. The fill then stays inside the outline.
        painter->drawRect(bar.adjusted(0, 0, -1, -1));
        const QRect filled = FilledRect(bar.adjusted(1, 1, -1, -1), share.toInt());
        // On a selected row the highlight colour is already the background, so the fill takes the
        // text colour to stay visible.
        if (filled.width() > 0)
            painter->fillRect(filled,
                              selected ? text : opt.palette.color(group, QPalette::Highlight));
    }
    painter->setPen(text);
    const QRect number = opt.rect.adjusted(MARGIN, 0, -MARGIN, 0);
    painter->drawText(number, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine, opt.text);
    painter->restore();
}

QSize CShareBarDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    size.setWidth(std::max(size.width(), MinimumWidth(option.fontMetrics)));
    return size;
}
