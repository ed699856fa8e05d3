#include "platform/fs/Volume.h"

#include <sys/statvfs.h>

VolumeFigures QueryVolume(const std::string& path) {
    struct statvfs figures {};
    if (statvfs(path.c_str(), &figures) != 0)
        return {};
    const std::uint64_t block = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    VolumeFigures result;
    result.m_bValid = true;
    result.m_nClusterSize = block;
    result.m_nFreeAvailable = static_cast<std::uint64_t>(figures.f_bavail) * block;
    result.m_nTotal = static_cast<std::uint64_t>(figures.f_blocks) * block;
    return result;
}
