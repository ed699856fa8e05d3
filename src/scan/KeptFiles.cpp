/*
 * Lays out a folder's files in a single arena piece: a header, the records, then the names with
 * any link data. KeepFiles measures the names first and fills the piece in a second pass. The
 * pointer it returns is to the first record, with the header directly before it; KeepVolumeMark
 * returns the same kind of pointer with no records behind it.
 */
#include "scan/KeptFiles.h"

#include "scan/EntrySink.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

EntryKind KindOf(const FileFigures& file) {
    // The link test comes first, so a symbolic link keeps its kind even when it is also marked
    // special or unreadable.
    if (file.m_bSymbolicLink)
        return EntryKind::SymbolicLink;
    return file.m_bSpecial || file.m_bUnreadable ? EntryKind::Other : EntryKind::Regular;
}

// Bytes after a hard-linked file's name: its inode and link count.
constexpr std::size_t kLinkBytes = sizeof(std::uint64_t) + sizeof(std::uint32_t);

} // namespace

FileRecord* KeepFiles(CArena& arena, const FolderEntry& own, std::span<const FileFigures> files,
                      std::string_view fileNames) {
    // The records follow the header without padding, so its size must keep them aligned.
    static_assert(sizeof(KeptFolderEntry) % alignof(FileRecord) == 0);
    std::size_t nameBytes = 0;
    {
        // This pass must take names exactly as the filling pass does, or the writes would overrun
        // the piece. The name "ab" needs 3 bytes, or 15 with link data; a missing name still needs
        // its NUL.
        std::size_t at = 0;
        for (const FileFigures& file : files)
            nameBytes += CEntrySink::NextFileName(fileNames, at).size() + 1 +
                         (file.m_bLinked ? kLinkBytes : 0);
    }
    const std::size_t recordBytes = files.size() * sizeof(FileRecord);
    auto* block = static_cast<char*>(arena.Allocate(
        sizeof(KeptFolderEntry) + recordBytes + nameBytes, alignof(KeptFolderEntry)));
    new (block) KeptFolderEntry{own.m_nSize, own.m_nAllocated};
    auto* records = reinterpret_cast<FileRecord*>(block + sizeof(KeptFolderEntry));
    char* names = block + sizeof(KeptFolderEntry) + recordBytes;
    std::size_t at = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileFigures& file = files[i];
        const std::string_view name = CEntrySink::NextFileName(fileNames, at);
        std::memcpy(names, name.data(), name.size());
        names[name.size()] = '\0';
        FileRecord* record = new (&records[i]) FileRecord{names,
                                                          file.m_nSize,
                                                          file.m_nAllocated,
                                                          file.m_nMtime,
                                                          static_cast<std::uint32_t>(name.size()),
                                                          KindOf(file),
                                                          file.m_bLinked,
                                                          !file.m_bLinked};
        record->m_bUnreadable = file.m_bUnreadable;
        record->m_bNotRegular = file.m_bSpecial;
        names += name.size() + 1;
        if (file.m_bLinked) {
            record->m_bLinkKept = true;
            // Copied bytewise because a name of any length comes before, so this place may not be
            // aligned for an integer.
            std::memcpy(names, &file.m_nInode, sizeof file.m_nInode);
            std::memcpy(names + sizeof file.m_nInode, &file.m_nLinks, sizeof file.m_nLinks);
            names += kLinkBytes;
        }
    }
    return records;
}

FileRecord* KeepVolumeMark(CArena& arena, std::uint64_t device) {
    static_assert(sizeof(KeptVolumeMark) % alignof(FileRecord) == 0);
    void* block = arena.Allocate(sizeof(KeptVolumeMark), alignof(KeptVolumeMark));
    // Adding one steps past the mark, so the result is only a position from which the mark can be
    // found, not a record to read.
    return reinterpret_cast<FileRecord*>(new (block) KeptVolumeMark{device} + 1);
}

std::int64_t NewestChange(std::int64_t folderMtime, std::span<const FileFigures> files) {
    // Starting from the folder's own time gives an answer for a folder without files too.
    std::int64_t newest = folderMtime;
    for (const FileFigures& file : files)
        newest = std::max(newest, file.m_nMtime);
    return newest;
}
