#pragma once

#include "platform/fs/DriveList.h"

#include <string>
#include <vector>

// One root of the system's drive strings, with what the system says of it.
struct LogicalDrive {
    std::string m_strRoot;        // "C:\"
    unsigned m_nType = 0;         // GetDriveTypeW's kind: 3 fixed, 4 remote...
    std::string m_strDisplayName; // the shell's, "" when it gave none
    std::string m_strLabel;       // the volume label, "" for none
};

// The scannable drives among the logical drives, in their order: fixed and
// remote ones, named by the shell or else by label and root ("Data (D:)").
// Roots keep their backslash: "C:" alone means that drive's current folder.
std::vector<DriveEntry> DrivesFromLogicalDrives(const std::vector<LogicalDrive>& drives);
