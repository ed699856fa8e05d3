#pragma once

#include <cstdint>
#include <string_view>

// What an entry that is not a folder is.
enum class EntryKind : std::uint8_t {
    Regular,
    SymbolicLink, // the link itself: its own length and space, never its target's
    Other,        // a device, a FIFO, a socket, or one whose status could not be read
};

// One file of a folder, as the tree keeps it: about 40 bytes and its name,
// both in the tree's arena (no allocation of its own). A folder's files lie
// side by side in listing order (FolderInfo::GetFiles).
struct FileRecord {
    const char* m_pName;         // raw file-system bytes, NUL-ended, in the tree's arena
    std::uint64_t m_nSize;       // its length
    std::uint64_t m_nUsedSize;   // the space allocated to it
    std::int64_t m_nMtime;       // last modification, seconds since 1970 (UTC); 0 when unknown
    std::uint32_t m_nNameLength; // bytes of m_pName before the NUL
    EntryKind m_nKind;
    bool m_bHardLinked; // it has other hard-link names
    // Its sizes are in the folder's figures: false only for a hard-linked
    // file's names after the first the scan met, which add nothing.
    bool m_bCounted;

    std::string_view GetName() const { return {m_pName, m_nNameLength}; }
};
