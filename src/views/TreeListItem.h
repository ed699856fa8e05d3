#pragma once

#include "model/FolderInfo.h"

#include <cstdint>
#include <string>

// One item of the tree list, kept whether or not it has a row. The record
// holds only its first column's text; the other columns are formatted from
// the borrowed folder record when a row is drawn, which keeps a million items
// to a few tens of bytes each instead of seven strings.
struct TreeListItem {
    std::string m_strText;               // column 0, raw file-system bytes
    const FolderInfo* m_pData = nullptr; // borrowed; null for an item without a record
    std::int32_t m_nIndent = 0;          // depth; 0 = top level
    std::int32_t m_nImage = 0;           // index into the control's small icons
    bool m_bCollapsed = true;
};
