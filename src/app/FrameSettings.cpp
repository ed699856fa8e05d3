#include "app/FrameSettings.h"

#include "Version.h"
#include "platform/fs/RenameReplacing.h"
#include "platform/fs/ScanThreads.h"
#include "views/NameText.h"
#include "views/TextEscapes.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QIODevice>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryFile>
#include <cstdio>

namespace {

// Ours stays below a kilobyte; a bigger file at that path is not ours.
constexpr qint64 kMaxSettingsSize = 64 * 1024;
// A column or a window beyond this is not a size anyone set.
constexpr int kMaxExtent = 100000;

const QString kPlace = QStringLiteral("MainFrame/place");
const QString kMaximized = QStringLiteral("MainFrame/maximized");
const QString kToolBar = QStringLiteral("MainFrame/toolBar");
const QString kStatusBar = QStringLiteral("MainFrame/statusBar");
const QString kViewMode = QStringLiteral("View/mode");
const QString kSortKey = QStringLiteral("View/sortKey");
const QString kLowerFirst = QStringLiteral("View/lowerFirst");
const QString kReadOnly = QStringLiteral("Edit/readOnly");
const QString kTreeColumns = QStringLiteral("View/treeColumnWidths");
const QString kListColumns = QStringLiteral("View/listColumnWidths");
const QString kTreemap = QStringLiteral("View/treemap");
const QString kScanThreads = QStringLiteral("Scan/threads");
const QString kFilesPane = QStringLiteral("View/filesPane");

// The file holds "[Group]" lines and "key=value" lines of plain text, and
// nothing else: unlike QSettings' own INI format it has no serialized values
// to decode, and a file with any other line is not ours and is read as empty.
bool ReadPlainSettings(QIODevice& device, QSettings::SettingsMap& map) {
    static const QRegularExpression group(QStringLiteral(R"(^\[([A-Za-z]+)\]$)"));
    static const QRegularExpression entry(QStringLiteral(R"(^([A-Za-z]+)=(.*)$)"));
    QString current;
    const QStringList lines = QString::fromUtf8(device.readAll()).split(QLatin1Char('\n'));
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        if (const QRegularExpressionMatch match = group.match(line); match.hasMatch()) {
            current = match.captured(1);
        } else if (const QRegularExpressionMatch pair = entry.match(line);
                   pair.hasMatch() && !current.isEmpty()) {
            map.insert(current + QLatin1Char('/') + pair.captured(1), pair.captured(2).trimmed());
        } else {
            map.clear();
            return false;
        }
    }
    return true;
}

bool WritePlainSettings(QIODevice& device, const QSettings::SettingsMap& map) {
    QString text;
    QString current;
    for (auto it = map.cbegin(); it != map.cend(); ++it) {
        const QString group = it.key().section(QLatin1Char('/'), 0, 0);
        if (group != current) {
            text += (current.isEmpty() ? QString() : QStringLiteral("\n")) + QLatin1Char('[') +
                    group + QStringLiteral("]\n");
            current = group;
        }
        text += it.key().section(QLatin1Char('/'), 1) + QLatin1Char('=') + it.value().toString() +
                QLatin1Char('\n');
    }
    return device.write(text.toUtf8()) >= 0;
}

QSettings::Format PlainFormat() {
    // Qt keeps registered formats for the life of the process; one is enough.
    static const QSettings::Format format =
        QSettings::registerFormat(QStringLiteral("conf"), &ReadPlainSettings, &WritePlainSettings);
    return format;
}

void Complain(const QString& what) {
    // `what` names the settings file, whose path comes from the environment.
    std::fprintf(stderr, "spacewarden: %s\n",
                 EscapeForTerminal(what.toLocal8Bit().toStdString()).c_str());
}

// An integer in [low, high]; `fallback` otherwise. Values go through their
// text: QSettings hands back what this process wrote as it was written.
int ReadInt(const QSettings& settings, const QString& key, int low, int high, int fallback) {
    bool ok = false;
    const int number = settings.value(key).toString().toInt(&ok);
    return ok && number >= low && number <= high ? number : fallback;
}

bool ReadBool(const QSettings& settings, const QString& key, bool fallback) {
    const QString text = settings.value(key).toString();
    return text == QLatin1String("true") ? true : text == QLatin1String("false") ? false : fallback;
}

// Numbers separated by blanks, each in [low, kMaxExtent]; empty when any is not.
QList<int> ReadNumbers(const QSettings& settings, const QString& key, int low) {
    QList<int> numbers;
    const QStringList texts =
        settings.value(key).toString().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& text : texts) {
        bool ok = false;
        const int number = text.toInt(&ok);
        if (!ok || number < low || number > kMaxExtent)
            return {};
        numbers.append(number);
    }
    return numbers;
}

QString NumbersText(const QList<int>& numbers) {
    QStringList texts;
    for (int number : numbers)
        texts.append(QString::number(number));
    return texts.join(QLatin1Char(' '));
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
    const QFileInfo info(file);
    if (!info.exists() && !info.isSymLink())
        return loaded; // a first start
    // A FIFO would block the reader, a link to /dev/zero would never end.
    if (!info.isFile() || info.size() > kMaxSettingsSize) {
        Complain(QStringLiteral("%1 is not a settings file; the window starts as new").arg(file));
        return loaded;
    }
    const QSettings settings(file, PlainFormat());
    if (settings.status() != QSettings::NoError) {
        Complain(
            QStringLiteral("%1 does not read as settings; the window starts as new").arg(file));
        return loaded;
    }
    const QList<int> place = ReadNumbers(settings, kPlace, -kMaxExtent);
    if (place.size() == 4 && place[2] > 0 && place[3] > 0)
        loaded.m_rcPlace = QRect(place[0], place[1], place[2], place[3]);
    loaded.m_bMaximized = ReadBool(settings, kMaximized, loaded.m_bMaximized);
    loaded.m_vTreeColumnWidths = ReadNumbers(settings, kTreeColumns, 0);
    loaded.m_vListColumnWidths = ReadNumbers(settings, kListColumns, 0);
    loaded.m_nViewMode = static_cast<ViewMode>(
        ReadInt(settings, kViewMode, VIEW_TREE, VIEW_SORTED_LIST, loaded.m_nViewMode));
    loaded.m_nSortKey = static_cast<SortKey>(
        ReadInt(settings, kSortKey, SORT_SUBFOLDERS, SORT_NAME, loaded.m_nSortKey));
    loaded.m_bLowerFirst = ReadBool(settings, kLowerFirst, loaded.m_bLowerFirst);
    loaded.m_bReadOnly = ReadBool(settings, kReadOnly, loaded.m_bReadOnly);
    loaded.m_bToolBar = ReadBool(settings, kToolBar, loaded.m_bToolBar);
    loaded.m_bStatusBar = ReadBool(settings, kStatusBar, loaded.m_bStatusBar);
    loaded.m_bTreemap = ReadBool(settings, kTreemap, loaded.m_bTreemap);
    loaded.m_nScanThreads = ReadInt(settings, kScanThreads, 0, static_cast<int>(kMaxScanThreads),
                                    loaded.m_nScanThreads);
    loaded.m_bFilesPane = ReadBool(settings, kFilesPane, loaded.m_bFilesPane);
    return loaded;
}

bool SaveFrameSettings(const FrameSettings& saved) {
    const QString file = FrameSettingsFile();
    const QFileInfo info(file);
    if ((info.exists() || info.isSymLink()) && !info.isFile()) {
        Complain(QStringLiteral("%1 is not a settings file; the window's settings are not kept")
                     .arg(file));
        return false;
    }
    // Written to a new file that replaces the old one: whatever the old one
    // holds, nothing of it is read or merged.
    QDir().mkpath(info.absolutePath());
    QTemporaryFile fresh(file + QStringLiteral(".XXXXXX"));
    bool written = fresh.open();
    if (written) {
        fresh.close();
        QSettings settings(fresh.fileName(), PlainFormat());
        settings.setValue(kPlace, NumbersText({saved.m_rcPlace.x(), saved.m_rcPlace.y(),
                                               saved.m_rcPlace.width(), saved.m_rcPlace.height()}));
        settings.setValue(kMaximized, saved.m_bMaximized);
        settings.setValue(kToolBar, saved.m_bToolBar);
        settings.setValue(kStatusBar, saved.m_bStatusBar);
        settings.setValue(kViewMode, static_cast<int>(saved.m_nViewMode));
        settings.setValue(kSortKey, static_cast<int>(saved.m_nSortKey));
        settings.setValue(kLowerFirst, saved.m_bLowerFirst);
        settings.setValue(kReadOnly, saved.m_bReadOnly);
        settings.setValue(kTreeColumns, NumbersText(saved.m_vTreeColumnWidths));
        settings.setValue(kListColumns, NumbersText(saved.m_vListColumnWidths));
        settings.setValue(kTreemap, saved.m_bTreemap);
        settings.setValue(kScanThreads, saved.m_nScanThreads);
        settings.setValue(kFilesPane, saved.m_bFilesPane);
        settings.sync();
        written = settings.status() == QSettings::NoError &&
                  RenameReplacing(NameOfText(fresh.fileName()), NameOfText(file));
    }
    if (!written) {
        Complain(QStringLiteral("cannot write the settings to %1").arg(file));
        return false;
    }
    fresh.setAutoRemove(false); // it is the settings file now
    return true;
}
