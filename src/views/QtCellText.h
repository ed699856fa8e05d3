#pragma once

#include "model/FolderInfo.h"

#include <QString>
#include <Qt>
#include <string>

// The shared column table in Qt's terms, for the two list controls.

// A statistic cell (columns 1 to 6) as a QString; empty for other columns.
QString FolderCellQText(const FolderInfo& folder, int column);
Qt::Alignment FolderColumnAlignment(int column);

// The digit group separator of the default locale, as UTF-8, for counts
// ("1,574,001"). The C locale has none of its own; its users get the comma,
// as grouped digits are read at a glance and plain ones are not.
std::string DigitGroupSeparator();
