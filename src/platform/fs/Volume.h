#pragma once

#include <cstdint>
#include <string>

struct statvfs;

// Figures of the volume that holds a folder.
struct VolumeFigures {
    bool m_bValid = false;              // false when the volume could not be queried
    std::uint64_t m_nClusterSize = 0;   // fundamental block size
    std::uint64_t m_nFreeAvailable = 0; // free bytes available to this user
    std::uint64_t m_nTotal = 0;         // bytes of the whole volume
    // Bytes in use, as df's Used: the blocks that are not free. Blocks kept
    // for the superuser are free space, not used space, so this is not
    // m_nTotal - m_nFreeAvailable.
    std::uint64_t m_nUsed = 0;
    // Whether the path asked about is the top folder of its volume; below it
    // the volume's figures say nothing about the folder's share.
    bool m_bIsVolumeTop = true;
};

// The figures of a statvfs answer (the top-folder flag left as it is).
VolumeFigures FiguresFromStatvfs(const struct statvfs& figures);

// Asks the file system for the figures of the volume that holds `path`. Can
// block for as long as the file system does (a network volume that went away).
VolumeFigures QueryVolume(const std::string& path);
