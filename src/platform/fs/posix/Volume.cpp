#include "platform/fs/Volume.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

namespace {

// The top folder of a volume lies on another device than its parent, or is
// its own parent ("/").
bool IsVolumeTop(const std::string& path) {
    struct stat folder {};
    struct stat parent {};
    if (stat(path.c_str(), &folder) != 0 || stat((path + "/..").c_str(), &parent) != 0)
        return true; // unknown: the volume's figures are the best there is
    return folder.st_dev != parent.st_dev || folder.st_ino == parent.st_ino;
}

} // namespace

VolumeFigures FiguresFromStatvfs(const struct statvfs& figures) {
    const std::uint64_t block = figures.f_frsize != 0 ? figures.f_frsize : figures.f_bsize;
    VolumeFigures result;
    result.m_bValid = true;
    result.m_nClusterSize = block;
    result.m_nFreeAvailable = static_cast<std::uint64_t>(figures.f_bavail) * block;
    result.m_nTotal = static_cast<std::uint64_t>(figures.f_blocks) * block;
    const std::uint64_t usedBlocks =
        figures.f_blocks > figures.f_bfree ? figures.f_blocks - figures.f_bfree : 0;
    result.m_nUsed = usedBlocks * block;
    return result;
}

VolumeFigures QueryVolume(const std::string& path) {
    struct statvfs figures {};
    if (statvfs(path.c_str(), &figures) != 0)
        return {};
    VolumeFigures result = FiguresFromStatvfs(figures);
    result.m_bIsVolumeTop = IsVolumeTop(path);
    return result;
}
