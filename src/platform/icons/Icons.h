#pragma once

#include "model/UnwalkedReason.h"

#include <QIcon>
#include <cstdint>

// The small icon of an icon kind (IconKind.h). An index outside the table
// gives the folder icon, so a stray value never leaves a row without one.
// Building an icon asks the desktop's icon provider; callers that draw many
// rows keep the icons they need instead of asking per row.
QIcon IconForKind(std::int32_t index);

// `base` with a badge in its lower right corner that says why a folder was
// not walked: a red bar for one that could not be read, a blue arrow for
// another volume or a loop, a yellow mark for one that changed during the
// scan. `base` itself for a walked folder.
QIcon MarkedIcon(const QIcon& base, UnwalkedReason reason);
