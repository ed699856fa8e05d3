#include "views/QtCellText.h"

#include "views/FolderColumns.h"

QString FolderCellQText(const FolderInfo& folder, int column) {
    // Digits, units and spaces only: Latin-1 is exact and the cheapest.
    const std::string text = FolderCellText(folder, column);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

Qt::Alignment FolderColumnAlignment(int column) {
    return GetFolderColumn(column).m_bRightAligned ? Qt::AlignRight : Qt::AlignLeft;
}
