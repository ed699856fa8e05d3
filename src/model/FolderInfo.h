#pragma once
#include "model/FileRecord.h"
#include "model/PathSeparator.h"
#include "model/UnwalkedReason.h"

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <utility>

// What the scan learns about one folder. Sizes are 64-bit: a 32-bit sum would
// wrap for any folder over 4 GiB. Counts stay 32-bit.
//
// A record keeps only its own name and the record of the folder it lies in,
// so a tree costs the same per folder at any depth; the full path is composed
// when it is asked for. A record without a parent (a scanned root, or one made
// by hand) holds its whole path as its name.
//
// A subfolder that was not walked has a record too: m_nUnwalked says why,
// and its figures are zero. When the tree keeps files (the desktop program
// always does; the tool when an option needs them), m_pFiles points at the
// folder's m_nFileCount file records, which the tree owns; the tree builder
// puts what the folder keeps beside them just before them (FileRecord.h),
// so a folder whose files are kept has m_pFiles set even without files.
struct FolderInfo {
    std::string m_strName;                 // raw file-system bytes
    const FolderInfo* m_pParent = nullptr; // borrowed; outlives this record
    std::uint32_t m_nFileCount = 0;
    std::uint32_t m_nFolderCount = 0;
    std::uint64_t m_nSize = 0;          // length of all files in the folder and below
    std::uint64_t m_nUsedSize = 0;      // space allocated to them
    std::uint64_t m_nFilesSize = 0;     // length of the files directly in the folder
    std::uint64_t m_nFilesUsedSize = 0; // space allocated to them
    std::int32_t m_nIconIndex = 0;
    // Beside the icon index, so that the four share one 8-byte slot: the tree
    // keeps a record per folder.
    UnwalkedReason m_nUnwalked = UnwalkedReason::None;
    bool m_bIncomplete = false;         // its listing failed part-way: what was read is here
    std::uint16_t m_nUnwalkedError = 0; // for Unreadable: the errno, 0 when not known
    // Device and inode the scan found the folder at, so that a command acting
    // on it later can tell it is still the same folder; 0 when not scanned.
    std::uint64_t m_nDevice = 0;
    std::uint64_t m_nInode = 0;
    // Newest modification time of the folder itself and of every file and
    // walked folder below it, seconds since 1970 (UTC); 0 when unknown.
    std::int64_t m_nLastChange = 0;
    const FileRecord* m_pFiles = nullptr; // borrowed from the tree; null when not kept

    // The folder's own files in listing order; empty when they were not kept.
    std::span<const FileRecord> GetFiles() const {
        return m_pFiles != nullptr ? std::span<const FileRecord>(m_pFiles, m_nFileCount)
                                   : std::span<const FileRecord>();
    }
    bool IsWalked() const { return m_nUnwalked == UnwalkedReason::None; }
    // What the folder keeps beside its files (KeptFolderEntry, KeptVolumeMark);
    // 0 when the files were not kept.
    std::uint64_t GetOwnSize() const { return OwnEntry() != nullptr ? OwnEntry()->m_nSize : 0; }
    std::uint64_t GetOwnAllocated() const {
        return OwnEntry() != nullptr ? OwnEntry()->m_nAllocated : 0;
    }
    std::uint64_t GetOtherVolumeDevice() const {
        return m_nUnwalked == UnwalkedReason::OtherVolume && m_pFiles != nullptr
                   ? (reinterpret_cast<const KeptVolumeMark*>(m_pFiles) - 1)->m_nDevice
                   : 0;
    }

    // Readers go through these two, whatever the storage behind them.
    // The parent's path, one separator (none added after a trailing one) and the name.
    std::string GetPath() const;
    // The same path appended to `out`, for writers that reuse one buffer.
    void AppendPath(std::string& out) const;
    // The folder's own name; for a record without a parent, the text after the
    // last separator of its path, empty for "/".
    std::string_view GetName() const {
        if (m_pParent != nullptr)
            return m_strName;
        const std::size_t slash = m_strName.find_last_of(kPathSeparators);
        return slash == std::string::npos ? std::string_view(m_strName)
                                          : std::string_view(m_strName).substr(slash + 1);
    }
    // Makes this a record without a parent at `path`.
    void SetPath(std::string path) {
        m_strName = std::move(path);
        m_pParent = nullptr;
    }

private:
    const KeptFolderEntry* OwnEntry() const {
        return IsWalked() && m_pFiles != nullptr
                   ? reinterpret_cast<const KeptFolderEntry*>(m_pFiles) - 1
                   : nullptr;
    }
};
