/*
 * Turns a FrameSettings into QSettings values and back, without knowing where those values are
 * stored. Reading starts from a default-constructed FrameSettings and replaces a member only when
 * its stored text passes that member's check, so one bad value never spoils the others. Writing
 * puts every member under the same key constants that reading uses, in forms the Read helpers
 * parse again.
 */
#include "app/FrameSettingsStore.h"
#include "platform/fs/ScanThreads.h"
#include "views/TextEscapes.h"

#include <QStringList>
#include <cstdio>

namespace {

// A column or a window beyond this is not a size anyone set.
constexpr int kMaxExtent = 100000;
// Reader and writer share these keys. Renaming one orphans the value already stored, and the next
// read then gives its default.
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

// An integer in [low, high]; `fallback` otherwise. Values go through their
// text: QSettings hands back what this process wrote as it was written.
int ReadInt(const QSettings& settings, const QString& key, int low, int high, int fallback) {
    bool ok = false;
    // A missing key gives an empty text, which toInt refuses, so absent and malformed values both
    // end at the fallback.
    const int number = settings.value(key).toString().toInt(&ok);
    return ok && number >= low && number <= high ? number : fallback;
}

// Only the exact texts "true" and "false" count, which is how a bool QVariant converts to text;
// "1" or "TRUE" gives the fallback.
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
        // One bad number drops the whole list, because the numbers are told apart by position:
        // skipping the x in "120 x 80" would give 80 to the second column instead of the third.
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

FrameSettings ReadFrameSettings(const QSettings& settings) {
    FrameSettings loaded;
    // The position may be negative, as on a screen left of the primary one; the size must be
    // positive. A null rectangle is written as "0 0 0 0", fails this test and so reads back as
    // null.
    const QList<int> place = ReadNumbers(settings, kPlace, -kMaxExtent);
    if (place.size() == 4 && place[2] > 0 && place[3] > 0)
        loaded.m_rcPlace = QRect(place[0], place[1], place[2], place[3]);
    loaded.m_bMaximized = ReadBool(settings, kMaximized, loaded.m_bMaximized);
    loaded.m_vTreeColumnWidths = ReadNumbers(settings, kTreeColumns, 0);
    loaded.m_vListColumnWidths = ReadNumbers(settings, kListColumns, 0);
    // The range is checked before the cast, so no stray number becomes a ViewMode. A mode numbered
    // outside these two bounds would read as the default.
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

void WriteFrameSettings(QSettings& settings, const FrameSettings& saved) {
    settings.setValue(kPlace, NumbersText({saved.m_rcPlace.x(), saved.m_rcPlace.y(),
                                           saved.m_rcPlace.width(), saved.m_rcPlace.height()}));
    settings.setValue(kMaximized, saved.m_bMaximized);
    settings.setValue(kToolBar, saved.m_bToolBar);
    settings.setValue(kStatusBar, saved.m_bStatusBar);
    // The enumerators' numbers are the stored form, so renumbering them changes what existing
    // settings mean.
    settings.setValue(kViewMode, static_cast<int>(saved.m_nViewMode));
    settings.setValue(kSortKey, static_cast<int>(saved.m_nSortKey));
    settings.setValue(kLowerFirst, saved.m_bLowerFirst);
    settings.setValue(kReadOnly, saved.m_bReadOnly);
    // An empty list becomes an empty text, which reads back as an empty list.
    settings.setValue(kTreeColumns, NumbersText(saved.m_vTreeColumnWidths));
    settings.setValue(kListColumns, NumbersText(saved.m_vListColumnWidths));
    settings.setValue(kTreemap, saved.m_bTreemap);
    settings.setValue(kScanThreads, saved.m_nScanThreads);
    settings.setValue(kFilesPane, saved.m_bFilesPane);
}

void ComplainAboutSettings(const QString& what) {
    // `what` names the settings' place, which comes from the environment.
    std::fprintf(stderr, "spacewarden: %s\n",
                 EscapeForTerminal(what.toLocal8Bit().toStdString()).c_str());
}
