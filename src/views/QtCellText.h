#pragma once

#include "model/FolderInfo.h"

#include <QString>
#include <Qt>

// The shared column table in Qt's terms, for the two list controls.

// A statistic cell (columns 1 to 6) as a QString; empty for other columns.
QString FolderCellQText(const FolderInfo& folder, int column);
Qt::Alignment FolderColumnAlignment(int column);
