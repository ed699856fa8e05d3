#include "views/QtCellText.h"

#include "views/FolderColumns.h"
#include "views/Format.h"

#include <QLocale>

std::string DigitGroupSeparator() {
    const QLocale locale;
    if (locale.language() == QLocale::C)
        return ",";
    if (locale.numberOptions().testFlag(QLocale::OmitGroupSeparator))
        return {};
    return locale.groupSeparator().toStdString();
}

QString FolderCellQText(const FolderInfo& folder, int column) {
    SortKey key;
    if (SortKeyOfColumn(column, key) && (key == SORT_SUBFOLDERS || key == SORT_FILES)) {
        // The counts with the locale's grouping; the separator may be any
        // character (U+202F in French), so the text is UTF-8.
        const std::uint32_t count =
            key == SORT_SUBFOLDERS ? folder.m_nFolderCount : folder.m_nFileCount;
        return QString::fromStdString(FormatCount(count, COUNT_WIDTH, DigitGroupSeparator()));
    }
    // Digits, units and spaces only: Latin-1 is exact and the cheapest.
    const std::string text = FolderCellText(folder, column);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::Alignment FolderColumnAlignment(int column) {
    return GetFolderColumn(column).m_bRightAligned ? Qt::AlignRight : Qt::AlignLeft;
}
