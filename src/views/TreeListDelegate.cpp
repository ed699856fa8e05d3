/*
 * Paints and measures the first cell of a tree list row from what the model answers for its roles.
 * The places of glyph, icon and name are derived one from another out of the cell and the indent,
 * and paint and TextRect share that arithmetic, so TextRect reports the very area the name is
 * drawn in. Negative indents count as zero.
 */
#include "views/TreeListDelegate.h"

#include "views/TreeListModel.h"

#include <QApplication>
#include <QPainter>
#include <algorithm>

namespace {
constexpr int TEXT_GAP = 3; // between the icon and the name
}

QRect CTreeListDelegate::GlyphRect(const QRect& cell, int indent) {
    // Centres the square: a row 20 pixels high puts it 2 pixels down. In a row lower than
    // IMAGE_SIZE the offset turns negative, and the clip set in paint cuts what sticks out.
    const int top = cell.top() + (cell.height() - IMAGE_SIZE) / 2;
    return {cell.left() + indent * INDENT_WIDTH, top, IMAGE_SIZE, IMAGE_SIZE};
}

QRect CTreeListDelegate::IconRect(const QRect& cell, int indent) {
    return GlyphRect(cell, indent).translated(IMAGE_SIZE, 0);
}

QRect CTreeListDelegate::NameRect(const QRect& cell, int indent) {
    QRect text = cell;
    // QRect::right() is the last pixel inside, hence the + 1. For a cell at x = 0 and indent 2 the
    // glyph starts at 32, the icon covers 48 to 63 and the name starts at 67. A deep indent can
    // pass the cell's right edge, leaving no positive width; paint then skips the name.
    text.setLeft(IconRect(cell, indent).right() + 1 + TEXT_GAP);
    return text;
}

QRect CTreeListDelegate::TextRect(const QStyleOptionViewItem& option) const {
    // Only the first cell has a delegate of this kind; its rows carry the indent.
    const int indent = std::max(0, option.index.data(CTreeListModel::ROLE_INDENT).toInt());
    return NameRect(option.rect, indent);
}

void CTreeListDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = opt.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();

    // The clip and the pen set below must not leak into the cells painted next.
    painter->save();
    painter->setClipRect(opt.rect);
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &opt, painter, widget);

    const int indent = std::max(0, index.data(CTreeListModel::ROLE_INDENT).toInt());
    const bool collapsed = index.data(CTreeListModel::ROLE_COLLAPSED).toBool();
    const bool hasChildren = index.data(CTreeListModel::ROLE_HAS_CHILDREN).toBool();
    const std::size_t glyph = collapsed ? 0 : 1;
    if (hasChildren && glyph < m_vStateImages.size())
        painter->drawPixmap(GlyphRect(opt.rect, indent).topLeft(), m_vStateImages[glyph]);
    const QRect icon = IconRect(opt.rect, indent);
    if (!opt.icon.isNull())
        opt.icon.paint(painter, icon);

    const QRect text = NameRect(opt.rect, indent);
    if (text.width() > 0) {
        const bool selected = opt.state & QStyle::State_Selected;
        const QPalette::ColorGroup group =
            (opt.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;
        painter->setPen(
            opt.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
        const QString elided =
            opt.fontMetrics.elidedText(opt.text, opt.textElideMode, text.width());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, elided);
    }
    painter->restore();
}

QSize CTreeListDelegate::sizeHint(const QStyleOptionViewItem& option,
                                  const QModelIndex& index) const {
    QSize size = QStyledItemDelegate::sizeHint(option, index);
    const int indent = std::max(0, index.data(CTreeListModel::ROLE_INDENT).toInt());
    // The glyph takes one column beyond the indent, so indent 2 adds 48 pixels.
    size.rwidth() += (indent + 1) * INDENT_WIDTH;
    size.setHeight(std::max(size.height(), IMAGE_SIZE + 2));
    return size;
}
