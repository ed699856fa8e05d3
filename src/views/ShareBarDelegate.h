#pragma once

#include <QStyledItemDelegate>

// Draws a share cell: a bar filled to the share, then the share as a number
// on the right. The share comes from the model's ROLE_SHARE (tenths of a
// percent, 0 to 1000), the number from the display text.
class CShareBarDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // The narrowest bar still worth drawing, in pixels.
    static constexpr int MIN_BAR_WIDTH = 24;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // Where the bar goes in `cell` beside a number of `textWidth` pixels; empty
    // when the cell leaves no room for it.
    static QRect BarRect(const QRect& cell, int textWidth);
    // The part of `bar` filled for `tenths`.
    static QRect FilledRect(const QRect& bar, int tenths);
    // The least width of a share cell in `metrics`: the widest number and a bar.
    static int MinimumWidth(const QFontMetrics& metrics);
};
