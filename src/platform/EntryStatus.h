#pragma once

#include <cstdint>

// What an export needs of one directory entry, from its status (lstat): a
// symbolic link is an entry of its own and never followed.
struct EntryStatus {
    enum Kind : std::uint8_t { Regular, Folder, Other };

    Kind m_nKind = Other;
    std::uint64_t m_nSize = 0;      // st_size
    std::uint64_t m_nAllocated = 0; // st_blocks x 512
    std::uint64_t m_nDevice = 0;
    std::uint64_t m_nInode = 0;
    std::uint64_t m_nLinks = 1;
};
