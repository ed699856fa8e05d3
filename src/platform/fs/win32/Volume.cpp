#include "platform/fs/Volume.h"

#include "platform/fs/win32/WideText.h"

#include <windows.h>

VolumeFigures QueryVolume(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    ULARGE_INTEGER available{}, total{};
    if (!GetDiskFreeSpaceExW(wide.c_str(), &available, &total, nullptr))
        return {};
    VolumeFigures result;
    result.m_bValid = true;
    result.m_nFreeAvailable = available.QuadPart;
    result.m_nTotal = total.QuadPart;
    std::wstring root(wide.size() + 2, L'\0');
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetVolumePathNameW(wide.c_str(), root.data(), static_cast<DWORD>(root.size())) &&
        GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                          &clusters))
        result.m_nClusterSize = static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector;
    return result;
}
