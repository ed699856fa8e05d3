#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// What the scan learns about one folder. Sizes are 64-bit: a 32-bit sum would
// wrap for any folder over 4 GiB. Counts stay 32-bit.
struct FolderInfo {
    std::string m_strPath; // full path as the scan composed it (raw file-system bytes)
    std::uint32_t m_nFileCount = 0;
    std::uint32_t m_nFolderCount = 0;
    std::uint64_t m_nSize = 0;          // all files in the folder and below
    std::uint64_t m_nUsedSize = 0;      // the same, each file rounded up to clusters
    std::uint64_t m_nFilesSize = 0;     // files directly in the folder
    std::uint64_t m_nFilesUsedSize = 0; // the same, rounded up to clusters
    std::int32_t m_nIconIndex = 0;

    // Readers go through these two, so the way a path is stored can change.
    const std::string& GetPath() const { return m_strPath; }
    // The text after the last separator: the folder's own name, empty for "/".
    std::string_view GetName() const {
        const std::size_t slash = m_strPath.rfind('/');
        return slash == std::string::npos ? std::string_view(m_strPath)
                                          : std::string_view(m_strPath).substr(slash + 1);
    }
};
