#include "scan/EntrySink.h"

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
    const char* names = at + prepared.m_nFiles * sizeof(FileFigures);
    const char* const end = prepared.m_Bytes.data() + prepared.m_Bytes.size();
    BeginFolder(prepared.m_Name, folder);
    for (std::uint32_t i = 0; i < prepared.m_nFiles; ++i) {
        FileFigures file;
        std::memcpy(&file, at + i * sizeof file, sizeof file);
        const std::size_t length = names < end ? std::strlen(names) : 0;
        AddFile(std::string_view(names, length), file);
        names += names < end ? length + 1 : 0;
    }
}
