#include "scan/KeptFiles.h"

#include "scan/EntrySink.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

EntryKind KindOf(const FileFigures& file) {
    if (file.m_bSymbolicLink)
        return EntryKind::SymbolicLink;
    return file.m_bSpecial || file.m_bUnreadable ? EntryKind::Other : EntryKind::Regular;
}

} // namespace

FileRecord* KeepFiles(CArena& arena, std::span<const FileFigures> files,
                      std::string_view fileNames) {
    if (files.empty())
        return nullptr;
    const std::size_t recordBytes = files.size() * sizeof(FileRecord);
    auto* block =
        static_cast<char*>(arena.Allocate(recordBytes + fileNames.size() + 1, alignof(FileRecord)));
    auto* records = reinterpret_cast<FileRecord*>(block);
    char* const names = block + recordBytes;
    std::memcpy(names, fileNames.data(), fileNames.size());
    names[fileNames.size()] = '\0'; // the name of files beyond the names given
    std::size_t at = 0;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const FileFigures& file = files[i];
        const std::size_t start = at;
        const std::string_view name = CEntrySink::NextFileName(fileNames, at);
        new (&records[i]) FileRecord{name.empty() ? names + fileNames.size() : names + start,
                                     file.m_nSize,
                                     file.m_nAllocated,
                                     file.m_nMtime,
                                     static_cast<std::uint32_t>(name.size()),
                                     KindOf(file),
                                     file.m_bLinked,
                                     !file.m_bLinked};
    }
    return records;
}

std::int64_t NewestChange(std::int64_t folderMtime, std::span<const FileFigures> files) {
    std::int64_t newest = folderMtime;
    for (const FileFigures& file : files)
        newest = std::max(newest, file.m_nMtime);
    return newest;
}
