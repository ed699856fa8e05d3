#pragma once

#include <cstdint>
#include <cstring>
#include <string_view>

// What an entry that is not a folder is.
enum class EntryKind : std::uint8_t {
    Regular,
    SymbolicLink, // the link itself: its own length and space, never its target's
    Other,        // a device, a FIFO, a socket, or one whose status could not be read
};

// One file of a folder, as the tree keeps it: 40 bytes and its name, both
// in the tree's arena (no allocation of its own). A folder's files lie side
// by side in listing order (FolderInfo::GetFiles). A hard-linked file's
// inode and link count, which only an export asks for, follow its name's NUL
// (12 bytes, unaligned), so that other files pay nothing for them.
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
    // What the listing said beyond the kind, so that an export repeats it:
    // the entry's status could not be read (its figures are 0), and whether
    // it is not a regular file (of such an entry the kind cannot tell).
    bool m_bUnreadable : 1 = false;
    bool m_bNotRegular : 1 = false;
    bool m_bLinkKept : 1 = false; // the inode and link count follow the name

    std::string_view GetName() const { return {m_pName, m_nNameLength}; }
    // For a hard-linked file whose identity was kept; 0 and 1 otherwise.
    std::uint64_t GetInode() const {
        std::uint64_t inode = 0;
        if (m_bLinkKept)
            std::memcpy(&inode, m_pName + m_nNameLength + 1, sizeof inode);
        return inode;
    }
    std::uint32_t GetLinks() const {
        std::uint32_t links = 1;
        if (m_bLinkKept)
            std::memcpy(&links, m_pName + m_nNameLength + 1 + sizeof(std::uint64_t), sizeof links);
        return links;
    }
};

// What a folder keeps beside its files, just before its file records in the
// arena (FolderInfo::m_pFiles), when the tree keeps files: a walked folder's
// own entry, whose length and space no figure counts, and for a subfolder on
// another volume (a mark, without files) that volume's device.
struct KeptFolderEntry {
    std::uint64_t m_nSize;      // the folder's own length (st_size)
    std::uint64_t m_nAllocated; // and the space allocated to it
};
struct KeptVolumeMark {
    std::uint64_t m_nDevice;
};
