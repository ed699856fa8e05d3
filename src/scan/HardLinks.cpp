/*
 * Adds a file to its folder's count and size totals, with sums that stop at the maximum instead of
 * wrapping.
 */
#include "scan/HardLinks.h"

#include "model/Saturating.h"

void AddFile(FolderInfo& info, const FileFigures& file, bool counted) {
    ++info.m_nFileCount;
    // A further link to a counted file still raises the file count.
    if (counted)
        AddFileSizes(info, file);
}

void AddFileSizes(FolderInfo& info, const FileFigures& file) {
    info.m_nSize = SaturatingAdd(info.m_nSize, file.m_nSize);
    info.m_nFilesSize = SaturatingAdd(info.m_nFilesSize, file.m_nSize);
    info.m_nUsedSize = SaturatingAdd(info.m_nUsedSize, file.m_nAllocated);
    info.m_nFilesUsedSize = SaturatingAdd(info.m_nFilesUsedSize, file.m_nAllocated);
}
