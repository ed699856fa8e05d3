// The Windows walk-down: each level opened relative to the handle of the
// level above (never through a link), checked to be the folder of the
// scan's volume serial and file id. The handle of the end is closed again:
// on Windows the callers only ask whether the folder is still the one seen.
#include "platform/fs/FolderWalkDown.h"

#include "platform/fs/FolderHandle.h"
#include "platform/fs/win32/Win32FileSystem.h"

#include <cerrno>
#include <vector>

namespace {

WalkDownResult Failed(WalkDownFailure failure, int error, std::string path) {
    WalkDownResult result;
    result.m_Failure = failure;
    result.m_nError = error;
    result.m_strPath = std::move(path);
    return result;
}

WalkDownFailure FailureOfOpen(int error) {
    switch (error) {
    case ENOENT:
        return WalkDownFailure::Gone;
    case ELOOP:
        return WalkDownFailure::BecameLink;
    case ENOTDIR:
        return WalkDownFailure::NotFolder;
    default:
        return WalkDownFailure::Unopenable;
    }
}

} // namespace

WalkDownResult WalkDownTo(const FolderInfo& folder) {
    std::vector<const FolderInfo*> levels;
    for (const FolderInfo* level = &folder; level != nullptr; level = level->m_pParent) {
        if (level->m_nDevice == 0 && level->m_nInode == 0)
            return Failed(WalkDownFailure::NotScanned, 0, folder.GetPath());
        levels.push_back(level);
    }
    CWin32FileSystem fileSystem;
    std::string path = levels.back()->m_strName;
    CFolderHandle at(fileSystem, fileSystem.OpenFolder(path));
    for (;;) {
        const FolderInfo& level = *levels.back();
        levels.pop_back();
        if (!at)
            return Failed(FailureOfOpen(errno), errno, path);
        FolderIdentity identity;
        if (!fileSystem.GetIdentity(at.Get(), identity))
            return Failed(WalkDownFailure::Unopenable, EIO, path);
        if (identity.m_nDevice != level.m_nDevice || identity.m_nInode != level.m_nInode)
            return Failed(WalkDownFailure::Replaced, 0, path);
        if (levels.empty())
            break;
        const FolderInfo& next = *levels.back();
        if (!path.empty() && path.back() != '\\')
            path += '\\';
        path += next.m_strName;
        at = CFolderHandle(fileSystem, fileSystem.OpenSubfolder(at.Get(), next.m_strName.c_str()));
    }
    WalkDownResult result;
    result.m_strPath = path;
    return result;
}
