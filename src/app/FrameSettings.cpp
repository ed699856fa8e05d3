#include "app/FrameSettings.h"

#include "app/Version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringList>
#include <cstdio>

namespace {

// Ours stays below a kilobyte; a bigger file at that path is not ours.
constexpr qint64 kMaxSettingsSize = 64 * 1024;
// A column wider than this is not a width anyone set.
constexpr int kMaxColumnWidth = 10000;

const QString kGeometry = QStringLiteral("MainFrame/geometry");
const QString kToolBar = QStringLiteral("MainFrame/toolBar");
const QString kStatusBar = QStringLiteral("MainFrame/statusBar");
const QString kViewMode = QStringLiteral("View/mode");
const QString kSortKey = QStringLiteral("View/sortKey");
const QString kLowerFirst = QStringLiteral("View/lowerFirst");
const QString kTreeColumns = QStringLiteral("View/treeColumnWidths");
const QString kListColumns = QStringLiteral("View/listColumnWidths");

void Complain(const char* what, const QString& file) {
    std::fprintf(stderr, "spacewarden: %s %s; the window keeps its defaults\n", what,
                 QFile::encodeName(file).constData());
}

// False when something other than a regular file of a plausible size sits at
// the path; an absent file is fine.
bool UsablePath(const QString& file, const char* verb) {
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return true;
    // A FIFO would block the reader, a link to /dev/zero would never end.
    if (!info.isFile()) {
        Complain(verb, file + QStringLiteral(" (not a regular file)"));
        return false;
    }
    if (info.size() > kMaxSettingsSize) {
        Complain(verb, file + QStringLiteral(" (too big for a settings file)"));
        return false;
    }
    return true;
}

// An integer in [low, high] written as text; `fallback` otherwise.
int ReadInt(const QSettings& settings, const QString& key, int low, int high, int fallback) {
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return fallback;
    bool ok = false;
    const int number = value.toString().toInt(&ok);
    return ok && number >= low && number <= high ? number : fallback;
}

// Only the two words QSettings writes; anything else is not a flag of ours.
bool ReadBool(const QSettings& settings, const QString& key, bool fallback) {
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QString)
        return fallback;
    const QString text = value.toString();
    return text == QLatin1String("true") ? true : text == QLatin1String("false") ? false : fallback;
}

// A list of widths, or empty when any entry is not a plausible width.
QList<int> ReadWidths(const QSettings& settings, const QString& key) {
    const QVariant value = settings.value(key);
    if (value.typeId() != QMetaType::QStringList)
        return {};
    QList<int> widths;
    for (const QString& text : value.toStringList()) {
        bool ok = false;
        const int width = text.toInt(&ok);
        if (!ok || width < 0 || width > kMaxColumnWidth)
            return {};
        widths.append(width);
    }
    return widths;
}

QStringList WidthTexts(const QList<int>& widths) {
    QStringList texts;
    for (int width : widths)
        texts.append(QString::number(width));
    return texts;
}

} // namespace

QString FrameSettingsFile() {
    const QString configHome =
        QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return configHome + QLatin1Char('/') + QCoreApplication::organizationName() + QLatin1Char('/') +
           QStringLiteral(SPACEWARDEN_NAME) + QStringLiteral(".conf");
}

FrameSettings LoadFrameSettings() {
    FrameSettings loaded;
    const QString file = FrameSettingsFile();
    if (!UsablePath(file, "cannot read"))
        return loaded;
    const QSettings settings(file, QSettings::IniFormat);
    if (settings.status() != QSettings::NoError) {
        Complain("cannot read the settings in", file);
        return loaded;
    }
    // A geometry of another shape fails restoreGeometry, which keeps the default.
    const QVariant geometry = settings.value(kGeometry);
    if (geometry.typeId() == QMetaType::QByteArray)
        loaded.m_geometry = geometry.toByteArray();
    loaded.m_vTreeColumnWidths = ReadWidths(settings, kTreeColumns);
    loaded.m_vListColumnWidths = ReadWidths(settings, kListColumns);
    loaded.m_nViewMode = static_cast<ViewMode>(
        ReadInt(settings, kViewMode, VIEW_TREE, VIEW_SORTED_LIST, loaded.m_nViewMode));
    loaded.m_nSortKey = static_cast<SortKey>(
        ReadInt(settings, kSortKey, SORT_SUBFOLDERS, SORT_FILES_USED_SIZE, loaded.m_nSortKey));
    loaded.m_bLowerFirst = ReadBool(settings, kLowerFirst, loaded.m_bLowerFirst);
    loaded.m_bToolBar = ReadBool(settings, kToolBar, loaded.m_bToolBar);
    loaded.m_bStatusBar = ReadBool(settings, kStatusBar, loaded.m_bStatusBar);
    return loaded;
}

bool SaveFrameSettings(const FrameSettings& saved) {
    const QString file = FrameSettingsFile();
    if (!UsablePath(file, "cannot write"))
        return false;
    QSettings settings(file, QSettings::IniFormat);
    // A damaged file is replaced as a whole, not merged into.
    settings.clear();
    settings.setValue(kGeometry, saved.m_geometry);
    settings.setValue(kToolBar, saved.m_bToolBar);
    settings.setValue(kStatusBar, saved.m_bStatusBar);
    settings.setValue(kViewMode, static_cast<int>(saved.m_nViewMode));
    settings.setValue(kSortKey, static_cast<int>(saved.m_nSortKey));
    settings.setValue(kLowerFirst, saved.m_bLowerFirst);
    settings.setValue(kTreeColumns, WidthTexts(saved.m_vTreeColumnWidths));
    settings.setValue(kListColumns, WidthTexts(saved.m_vListColumnWidths));
    settings.sync();
    if (settings.status() != QSettings::NoError) {
        std::fprintf(stderr, "spacewarden: cannot write the settings to %s\n",
                     QFile::encodeName(file).constData());
        return false;
    }
    return true;
}
