/*
 * Draws cell text on one line with the middle elided, and decides when the tool tip shows.
 * ShownText and helpEvent both pass a copy of the option through initStyleOption and then measure
 * against TextRect, so they agree on the width available.
 */
#include "views/PathCellDelegate.h"

#include "views/PlainText.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>

// Needs an option already filled by initStyleOption, which puts the cell's text into it.
bool CPathCellDelegate::IsCut(const QStyleOptionViewItem& option) const {
    return option.fontMetrics.horizontalAdvance(option.text) > TextRect(option).width();
}

QString CPathCellDelegate::ShownText(const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    // In a very narrow column the margins can exceed the rectangle, hence the floor of 0.
    return opt.fontMetrics.elidedText(opt.text, opt.textElideMode,
                                      std::max(0, TextRect(opt).width()));
}

void CPathCellDelegate::initStyleOption(QStyleOptionViewItem* option,
                                        const QModelIndex& index) const {
    QStyledItemDelegate::initStyleOption(option, index);
    // Set after the base call so that these settings have the last word. Wrapped text could run
    // onto more lines instead of being elided.
    option->textElideMode = Qt::ElideMiddle;
    option->features &= ~QStyleOptionViewItem::WrapText;
}

QRect CPathCellDelegate::TextRect(const QStyleOptionViewItem& option) const {
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The style draws item text inside this rectangle less a margin each side.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    return style->subElementRect(QStyle::SE_ItemViewItemText, &option, widget)
        .adjusted(margin, 0, -margin, 0);
}

bool CPathCellDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                  const QStyleOptionViewItem& option, const QModelIndex& index) {
    if (event == nullptr || event->type() != QEvent::ToolTip || !index.isValid())
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QString tip = index.data(Qt::ToolTipRole).toString();
    if (tip.isEmpty() || (!IsCut(opt) && !index.data(ROLE_TIP_ALWAYS).toBool())) {
        // Takes down a tip still showing from another cell; true marks the event as handled.
        QToolTip::hideText();
        return true;
    }
    // Given the cell's rectangle, Qt hides the tip once the mouse leaves it.
    QToolTip::showText(event->globalPos(), PlainToolTip(tip), view, option.rect);
    return true;
}
