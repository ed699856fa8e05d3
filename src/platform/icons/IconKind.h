#pragma once

#include <cstdint>

// Icon indexes stored in FolderInfo::m_nIconIndex and in the drive list. The
// scan computes them without any GUI call; the GUI maps each to a QIcon.
enum IconKind : std::int32_t {
    ICON_FOLDER = 0,
    ICON_DRIVE = 1,
    ICON_NETWORK_DRIVE = 2,
    ICON_HOME_FOLDER = 3,
    ICON_KIND_COUNT
};
