/*
 * Turns icon kinds into QIcons and draws badges that show why a folder was not walked. IconForKind
 * asks the file icon provider, or the theme for the home folder, and falls back to the style's
 * standard pixmaps. MarkedIcon paints an existing icon at several sizes and has DrawBadge paint
 * over each. Pixmaps need a running QApplication, so neither belongs before its creation.
 */
#include "platform/icons/Icons.h"

#include "platform/icons/IconKind.h"

#include <QApplication>
#include <QFileIconProvider>
#include <QPainter>
#include <QPainterPath>
#include <QStyle>

namespace {

// The style's standard pixmaps ship with Qt itself, so they stand in when
// neither the icon theme nor the provider has an icon.
QIcon BuiltInIcon(QStyle::StandardPixmap pixmap) {
    if (QApplication::style() == nullptr)
        return {};
    return QApplication::style()->standardIcon(pixmap);
}

QIcon ProviderIcon(QAbstractFileIconProvider::IconType type, QStyle::StandardPixmap fallback) {
    QFileIconProvider provider;
    QIcon icon = provider.icon(type);
    return icon.isNull() ? BuiltInIcon(fallback) : icon;
}

// The badge of `reason` drawn over the lower right part of `side` pixels.
void DrawBadge(QPainter& painter, int side, UnwalkedReason reason) {
    // Everything is a share of the side, so the badge keeps its shape at each size: 16 pixels give
    // a 9.6 pixel badge starting at 6.4.
    const qreal size = side * 0.6;
    const QRectF badge(side - size, side - size, size, size);
    painter.setRenderHint(QPainter::Antialiasing);
    // The white outline sets the badge off from the icon below, 1 pixel wide at 16 and 3 at 48.
    painter.setPen(QPen(Qt::white, side / 16.0));
    switch (reason) {
    case UnwalkedReason::Unreadable: { // no entry
        painter.setBrush(QColor(200, 30, 30));
        painter.drawEllipse(badge);
        const qreal bar = size * 0.18;
        painter.fillRect(
            QRectF(badge.left() + size * 0.2, badge.center().y() - bar / 2, size * 0.6, bar),
            Qt::white);
        break;
    }
    case UnwalkedReason::OtherVolume:
    case UnwalkedReason::Loop: { // elsewhere: an arrow out
        painter.setBrush(QColor(30, 90, 200));
        painter.drawEllipse(badge);
        QPainterPath arrow;
        const QPointF c = badge.center();
        const qreal h = size * 0.28;
        // The outline runs clockwise from the shaft's upper left corner; the head is twice as high
        // as the shaft, and its tip lies h right of the center.
        arrow.moveTo(c.x() - h, c.y() - h * 0.5);
        arrow.lineTo(c.x(), c.y() - h * 0.5);
        arrow.lineTo(c.x(), c.y() - h);
        arrow.lineTo(c.x() + h, c.y());
        arrow.lineTo(c.x(), c.y() + h);
        arrow.lineTo(c.x(), c.y() + h * 0.5);
        arrow.lineTo(c.x() - h, c.y() + h * 0.5);
        arrow.closeSubpath();
        // Without this the outline pen would still be active and thicken the arrow.
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::white);
        painter.drawPath(arrow);
        break;
    }
    case UnwalkedReason::Changed: { // a warning triangle
        QPainterPath triangle;
        triangle.moveTo(badge.center().x(), badge.top());
        triangle.lineTo(badge.right(), badge.bottom());
        triangle.lineTo(badge.left(), badge.bottom());
        triangle.closeSubpath();
        painter.setPen(QPen(QColor(120, 90, 0), side / 16.0));
        painter.setBrush(QColor(250, 200, 30));
        painter.drawPath(triangle);
        const qreal w = size * 0.12;
        // A bar from 35 to 65 percent of the height and a square dot from 75 to 87 percent make an
        // exclamation mark.
        painter.fillRect(
            QRectF(badge.center().x() - w / 2, badge.top() + size * 0.35, w, size * 0.3),
            Qt::black);
        painter.fillRect(QRectF(badge.center().x() - w / 2, badge.top() + size * 0.75, w, w),
                         Qt::black);
        break;
    }
    case UnwalkedReason::None:
        break;
    }
}

} // namespace

QIcon MarkedIcon(const QIcon& base, UnwalkedReason reason) {
    if (reason == UnwalkedReason::None)
        return base;
    QIcon marked;
    // Each size is drawn on its own, so the badge's lines are not blurred by scaling one picture.
    for (const int side : {16, 22, 32, 48}) {
        QPixmap pixmap(side, side);
        // A new pixmap has undefined contents, so it is cleared before painting.
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        base.paint(&painter, QRect(0, 0, side, side));
        DrawBadge(painter, side, reason);
        // Painting has to end before the pixmap is handed to the icon.
        painter.end();
        marked.addPixmap(pixmap);
    }
    return marked;
}

QIcon IconForKind(std::int32_t index) {
    switch (index) {
    case ICON_DRIVE:
        return ProviderIcon(QAbstractFileIconProvider::Drive, QStyle::SP_DriveHDIcon);
    case ICON_NETWORK_DRIVE:
        return ProviderIcon(QAbstractFileIconProvider::Network, QStyle::SP_DriveNetIcon);
    case ICON_HOME_FOLDER: {
        QIcon home = QIcon::fromTheme(QStringLiteral("user-home"));
        return home.isNull() ? BuiltInIcon(QStyle::SP_DirHomeIcon) : home;
    }
    case ICON_FOLDER:
    // An unknown index also gets the folder icon.
    default:
        return ProviderIcon(QAbstractFileIconProvider::Folder, QStyle::SP_DirIcon);
    }
}
