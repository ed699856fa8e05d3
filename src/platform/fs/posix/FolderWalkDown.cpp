/*
 * Reopens a folder that a scan recorded, making sure it is still the same one. WalkDownTo goes
 * from the scan's root to the folder, opening each level relative to its parent's descriptor and
 * comparing device and inode with the recorded ones. The first level that fails ends the walk, and
 * the result then carries the reason, an error number and the path reached.
 */
#include "platform/fs/FolderWalkDown.h"

#include "platform/fs/posix/FolderFlags.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

namespace {

WalkDownResult Failed(WalkDownFailure failure, int error, const std::string& path) {
    WalkDownResult result;
    result.m_Failure = failure;
    result.m_nError = error;
    result.m_strPath = path;
    return result;
}

// Why `name` in `parent` could not be opened as a folder: what is there now.
WalkDownResult OpenFailure(int parent, const char* name, int error, const std::string& path) {
    if (error == ENOENT)
        return Failed(WalkDownFailure::Gone, error, path);
    struct stat status {};
    // The error of the open does not tell a link from a plain file, as ENOTDIR can mean either, so
    // the entry itself is looked at without following it.
    if (fstatat(parent, name, &status, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISLNK(status.st_mode))
            return Failed(WalkDownFailure::BecameLink, 0, path);
        if (!S_ISDIR(status.st_mode))
            return Failed(WalkDownFailure::NotFolder, 0, path);
    } else if (errno == ENOENT) {
        return Failed(WalkDownFailure::Gone, ENOENT, path);
    }
    // Reports the error of the open, such as EACCES, not that of the look afterwards.
    return Failed(WalkDownFailure::Unopenable, error, path);
}

WalkDownResult Check(COwnedDescriptor folder, std::uint64_t device, std::uint64_t inode,
                     const std::string& path) {
    struct stat status {};
    // Asks the open descriptor rather than the path, so the identity compared is that of the
    // folder later steps use, even if the name is changed meanwhile.
    if (fstat(folder.Get(), &status) != 0)
        return Failed(WalkDownFailure::Unopenable, errno, path);
    if (static_cast<std::uint64_t>(status.st_dev) != device ||
        static_cast<std::uint64_t>(status.st_ino) != inode)
        return Failed(WalkDownFailure::Replaced, 0, path);
    WalkDownResult result;
    result.m_Folder = std::move(folder);
    return result;
}

} // namespace

WalkDownResult OpenScannedSubfolder(int parent, const char* name, std::uint64_t device,
                                    std::uint64_t inode, const std::string& path) {
    COwnedDescriptor folder(openat(parent, name, kFolderFlags));
    if (!folder)
        return OpenFailure(parent, name, errno, path);
    return Check(std::move(folder), device, inode, path);
}

WalkDownResult WalkDownTo(const FolderInfo& folder) {
    std::vector<const FolderInfo*> levels;
    for (const FolderInfo* level = &folder; level != nullptr; level = level->m_pParent) {
        // Zero for both marks a level without a recorded identity. It is refused before anything
        // is opened, since there would be nothing to compare.
        if (level->m_nDevice == 0 && level->m_nInode == 0)
            return Failed(WalkDownFailure::NotScanned, 0, folder.GetPath());
        levels.push_back(level);
    }

    // The levels were gathered from the folder upwards, so the root is last and the walk takes
    // them from the back.
    const FolderInfo& root = *levels.back();
    std::string path = root.m_strName;
    // The root may be reached through a link, as the scan reached it; its
    // identity is checked like every level's.
    COwnedDescriptor opened(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!opened)
        return Failed(errno == ENOENT ? WalkDownFailure::Gone : WalkDownFailure::Unopenable, errno,
                      path);
    WalkDownResult result = Check(std::move(opened), root.m_nDevice, root.m_nInode, path);
    levels.pop_back();
    while (result && !levels.empty()) {
        const FolderInfo& level = *levels.back();
        levels.pop_back();
        // A root of "/" already ends in the separator, so its child becomes "/home" and not
        // "//home".
        if (!path.empty() && path.back() != '/')
            path += '/';
        path += level.m_strName;
        // The parent's descriptor stays in `result` until the child has been opened through it;
        // the assignment then replaces it.
        result = OpenScannedSubfolder(result.m_Folder.Get(), level.m_strName.c_str(),
                                      level.m_nDevice, level.m_nInode, path);
    }
    return result;
}
