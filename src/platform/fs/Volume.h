#pragma once

#include <cstdint>
#include <string>

// Figures of the volume that holds a folder.
struct VolumeFigures {
    bool m_bValid = false;              // false when the volume could not be queried
    std::uint64_t m_nClusterSize = 0;   // fundamental block size
    std::uint64_t m_nFreeAvailable = 0; // free bytes available to this user
    std::uint64_t m_nTotal = 0;         // bytes of the whole volume
};

// Asks the file system for the figures of the volume that holds `path`. Can
// block for as long as the file system does (a network volume that went away).
VolumeFigures QueryVolume(const std::string& path);
