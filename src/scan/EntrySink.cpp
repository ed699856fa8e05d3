/*
 * Packs a listed folder into one flat run of bytes and later replays it as the calls a sink would
 * have had directly. PrepareFolder writes the layout that AddPreparedFolder reads back, so the two
 * must change together. Both replaying paths take names through NextFileName, whose cursor carries
 * over between calls.
 */
#include "scan/EntrySink.h"

#include <algorithm>
#include <cstring>

// The default form: the folder's entry, the files' figures, then their names.
void CEntrySink::PrepareFolder(std::string& out, std::string_view /*name*/,
                               const FolderEntry& folder, std::span<const FileFigures> files,
                               std::string_view fileNames) const {
    const auto append = [&out](const void* data, std::size_t size) {
        out.append(static_cast<const char*>(data), size);
    };
    append(&folder, sizeof folder);
    append(files.data(), files.size_bytes());
    out.append(fileNames);
}

void CEntrySink::AddPreparedFolder(const PreparedFolder& prepared) {
    // The bytes may lie anywhere in a buffer: each record is copied out.
    const char* at = prepared.m_Bytes.data();
    FolderEntry folder;
    std::memcpy(&folder, at, sizeof folder);
    at += sizeof folder;
    // The bytes hold no count of their own: m_nFiles must be the number packed, since it decides
    // where the names begin.
    const std::size_t figures = prepared.m_nFiles * sizeof(FileFigures);
    const std::string_view names = prepared.m_Bytes.substr(sizeof folder + figures);
    BeginFolder(prepared.m_Name, folder);
    std::size_t name = 0;
    for (std::uint32_t i = 0; i < prepared.m_nFiles; ++i) {
        FileFigures file;
        std::memcpy(&file, at + i * sizeof file, sizeof file);
        AddFile(NextFileName(names, name), file);
    }
}

void CEntrySink::AddFiles(std::span<const FileFigures> files, std::string_view fileNames) {
    std::size_t at = 0;
    for (const FileFigures& file : files)
        AddFile(NextFileName(fileNames, at), file);
}

std::string_view CEntrySink::NextFileName(std::string_view fileNames, std::size_t& at) {
    // Without a further NUL, find gives npos, which is cut to the size. For "a\0bc\0" the cursor
    // goes 0, 2, 5 and then stays, giving empty names.
    const std::size_t end = std::min(fileNames.find('\0', at), fileNames.size());
    const std::string_view name = fileNames.substr(at, end - at);
    at = std::min(end + 1, fileNames.size());
    return name;
}
