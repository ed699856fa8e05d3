/*
 * Gathers a volume's total, free and used space and its cluster size for a path, and tells whether
 * that path is the volume's top folder.
 */
#include "platform/fs/Volume.h"

#include "platform/fs/win32/WideText.h"

#include <windows.h>

VolumeFigures QueryVolume(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    ULARGE_INTEGER available{}, total{}, free{};
    if (!GetDiskFreeSpaceExW(wide.c_str(), &available, &total, &free))
        return {};
    VolumeFigures result;
    result.m_bValid = true;
    result.m_nFreeAvailable = available.QuadPart;
    result.m_nTotal = total.QuadPart;
    // Used space is taken from the volume-wide free figure, since the available one can be cut by
    // the caller's quota.
    result.m_nUsed = total.QuadPart > free.QuadPart ? total.QuadPart - free.QuadPart : 0;
    std::wstring root(wide.size() + 2, L'\0');
    DWORD sectorsPerCluster = 0, bytesPerSector = 0, freeClusters = 0, clusters = 0;
    if (GetVolumePathNameW(wide.c_str(), root.data(), static_cast<DWORD>(root.size()))) {
        root.resize(wcslen(root.c_str()));
        if (GetDiskFreeSpaceW(root.c_str(), &sectorsPerCluster, &bytesPerSector, &freeClusters,
                              &clusters))
            result.m_nClusterSize = static_cast<std::uint64_t>(sectorsPerCluster) * bytesPerSector;
        // Below a volume's top folder its figures say nothing of the folder's share.
        std::wstring self = wide;
        // The system's root ends in a backslash, so the path needs one too: "D:\data" becomes
        // "D:\data\", which differs from "D:\".
        if (self.empty() || (self.back() != L'\\' && self.back() != L'/'))
            self += L'\\';
        result.m_bIsVolumeTop = _wcsicmp(self.c_str(), root.c_str()) == 0;
    }
    return result;
}
