#pragma once

#include "views/PathCellDelegate.h"

#include <QPixmap>
#include <vector>

// Draws the first cell of a tree list row: the indentation (16 pixels a
// level), the state glyph (plus while collapsed, minus while expanded; none
// for an item without descendants), the icon and the name, cut in the middle
// when the cell is too narrow. The geometry is public so that clicks are
// tested against exactly what is drawn.
class CTreeListDelegate : public CPathCellDelegate {
    Q_OBJECT

public:
    static constexpr int INDENT_WIDTH = 16;
    static constexpr int IMAGE_SIZE = 16;

    // `stateImages`: image 0 the plus, image 1 the minus; may be empty.
    explicit CTreeListDelegate(std::vector<QPixmap> stateImages, QObject* parent = nullptr)
        : CPathCellDelegate(parent), m_vStateImages(std::move(stateImages)) {}

    static QRect GlyphRect(const QRect& cell, int indent);
    static QRect IconRect(const QRect& cell, int indent);
    static QRect NameRect(const QRect& cell, int indent);

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

protected:
    QRect TextRect(const QStyleOptionViewItem& option) const override;

private:
    std::vector<QPixmap> m_vStateImages;
};
