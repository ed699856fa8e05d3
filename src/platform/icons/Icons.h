#pragma once

#include <QIcon>
#include <cstdint>

// The small icon of an icon kind (IconKind.h). An index outside the table
// gives the folder icon, so a stray value never leaves a row without one.
// Building an icon asks the desktop's icon provider; callers that draw many
// rows keep the icons they need instead of asking per row.
QIcon IconForKind(std::int32_t index);
