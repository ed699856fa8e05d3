#include "platform/icons/Icons.h"

#include "platform/icons/IconKind.h"

#include <QApplication>
#include <QFileIconProvider>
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

} // namespace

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
    default:
        return ProviderIcon(QAbstractFileIconProvider::Folder, QStyle::SP_DirIcon);
    }
}
