/*
 * Moves scanned files and folders to the trash or deletes them for good, working from open
 * descriptors so that a path changed since the scan does not lead elsewhere. Remove opens the
 * folder that holds the item and passes on to RemoveFile or RemoveFolder. A folder must first pass
 * CheckOneVolume, which walks the whole tree without changing it, before Trash renames it or
 * DeleteTree empties it from the bottom up. Both walks keep a stack of Levels in place of
 * recursion. Failures gather in an error list behind a mutex, and the outcome and counters tell
 * how far an item got.
 */
#include "platform/fs/posix/Remover.h"

#include "platform/fs/FolderWalkDown.h"
#include "platform/fs/posix/FolderFlags.h"
#include "platform/fs/posix/TrashFolder.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// m_bFolder is what held when the folder was listed. The entry may have been replaced since, so
// DeleteTree checks again before it acts on it.
struct Entry {
    std::string m_strName;
    bool m_bFolder;
};

// Where an open folder lives: its device and the mount it belongs to (a
// bind mount of the same device is another mount), 0 when unknown.
struct Place {
    std::uint64_t m_nDevice = 0;
    std::uint64_t m_nMount = 0;
};

// With AT_EMPTY_PATH and an empty name this describes `folder` itself, otherwise the named entry,
// without opening it. A symbolic link is described as a link, not as its target.
bool PlaceOf(int folder, const char* name, int flags, Place& place) {
    struct statx status {};
    if (statx(folder, name, flags | AT_SYMLINK_NOFOLLOW, STATX_BASIC_STATS | STATX_MNT_ID,
              &status) != 0)
        return false;
    // The major number goes in the upper 32 bits so that no two pairs collide: major 8, minor 1
    // gives 0x800000001.
    place.m_nDevice = (std::uint64_t{status.stx_dev_major} << 32) | status.stx_dev_minor;
    // The kernel reports in stx_mask what it really filled in. Without a mount id both sides of
    // SamePlace hold 0, and the device alone decides.
    place.m_nMount = (status.stx_mask & STATX_MNT_ID) != 0 ? status.stx_mnt_id : 0;
    return true;
}

bool SamePlace(const Place& a, const Place& b) {
    return a.m_nDevice == b.m_nDevice && a.m_nMount == b.m_nMount;
}

// Every entry of an open folder but "." and ".."; false (errno set) when it
// cannot be listed.
bool ListEntries(int folder, std::vector<Entry>& entries) {
    entries.clear();
    // closedir closes the descriptor its stream was made from, so the stream gets a duplicate and
    // the caller's `folder` stays open.
    const int copy = fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (copy < 0)
        return false;
    DIR* listing = fdopendir(copy);
    if (listing == nullptr) {
        const int error = errno;
        close(copy);
        errno = error;
        return false;
    }
    // The copy shares its offset with `folder`, which may have been listed.
    rewinddir(listing);
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
        const char* name = entry->d_name;
        if (name[0] == '.' && (name[1] == '\0' || (name[1] == '.' && name[2] == '\0')))
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat status {};
            // An entry whose status cannot be read goes down as no folder; DeleteTree asks for its
            // status again before it removes it.
            isFolder =
                fstatat(folder, name, &status, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(status.st_mode);
        }
        entries.push_back({name, isFolder});
    }
    const int error = errno;
    closedir(listing);
    errno = error;
    return error == 0;
}

// One folder of a walk below an item. Past kOpenLevels levels the
// shallowest descriptors are given up, so that a chain of any depth fits in
// the process's descriptors; a level is opened again through ".." from the
// one below it when the walk comes back up, and must then still have the
// device and inode it had.
constexpr std::size_t kOpenLevels = 64;

// The walk's state for one folder. m_nNext is the index of the next entry to handle, and
// m_nPathEnd the length of the folder's path in the walk's shared string: 4 for "/a/b". Cutting
// the string there drops whatever a deeper level added. The device and inode outlast the
// descriptor, so Reopen can compare them.
struct Level {
    COwnedDescriptor m_Folder;
    std::uint64_t m_nDevice = 0;
    std::uint64_t m_nInode = 0;
    std::string m_strName;
    std::vector<Entry> m_vEntries;
    std::size_t m_nNext = 0;
    std::size_t m_nPathEnd = 0;
    bool m_bFailed = false; // something below stays, so this folder stays too
};

// A level for the open `folder`, listed; false (errno set) when it cannot be.
bool MakeLevel(COwnedDescriptor folder, std::string name, std::size_t pathEnd, Level& level) {
    struct stat status {};
    if (fstat(folder.Get(), &status) != 0)
        return false;
    level.m_nDevice = static_cast<std::uint64_t>(status.st_dev);
    level.m_nInode = static_cast<std::uint64_t>(status.st_ino);
    level.m_strName = std::move(name);
    level.m_nPathEnd = pathEnd;
    level.m_Folder = std::move(folder);
    return ListEntries(level.m_Folder.Get(), level.m_vEntries);
}

void Push(std::vector<Level>& stack, Level level) {
    stack.push_back(std::move(level));
    // With 65 levels index 0 is closed, with 66 index 1, and so on, so one descriptor goes for
    // each level added and at most 64 stay open.
    if (stack.size() > kOpenLevels)
        stack[stack.size() - 1 - kOpenLevels].m_Folder.Reset();
}

// Makes sure `level` is open again, from `below` (its open subfolder).
bool Reopen(Level& level, int below) {
    if (level.m_Folder)
        return true;
    // If the subfolder was moved elsewhere meanwhile, its ".." is a different folder. Deleting by
    // name in there would hit strangers' files, hence the comparison of device and inode before
    // the descriptor is accepted.
    COwnedDescriptor up(openat(below, "..", kFolderFlags));
    struct stat status {};
    if (!up || fstat(up.Get(), &status) != 0)
        return false;
    if (static_cast<std::uint64_t>(status.st_dev) != level.m_nDevice ||
        static_cast<std::uint64_t>(status.st_ino) != level.m_nInode) {
        errno = ESTALE;
        return false;
    }
    level.m_Folder = std::move(up);
    return true;
}

// "/" and "a" give "/a", "/x" and "a" give "/x/a", and an empty path gives just the name.
std::string Join(const std::string& path, const std::string& name) {
    return path.empty() || path.back() == '/' ? path + name : path + "/" + name;
}

} // namespace

CRemover::CRemover(Mode mode, std::string homeTrash, const std::atomic<bool>* cancel)
    : m_Mode(mode), m_strHomeTrash(std::move(homeTrash)), m_pCancel(cancel) {}

std::vector<RemovalError> CRemover::TakeErrors() {
    std::lock_guard guard(m_mtxErrors);
    // The list is swapped for an empty one under the lock, so an error is handed out once and one
    // added at the same moment is not lost.
    return std::exchange(m_vErrors, {});
}

void CRemover::Fail(const std::string& path, const std::string& reason) {
    std::lock_guard guard(m_mtxErrors);
    m_vErrors.push_back({path, reason});
}

void CRemover::Fail(const std::string& path, int error) {
    Fail(path, std::strerror(error));
}

RemovalOutcome CRemover::Remove(const RemovalItem& item) {
    // Both flags speak of the current item alone, so they are cleared before any early return.
    // m_bTouched later separates a partial removal from a refused one.
    m_bTouched = false;
    m_bNoTrash = false;
    if (item.m_pFolder == nullptr)
        return RemovalOutcome::Refused;
    const FolderInfo& folder = *item.m_pFolder;
    const bool isFile = !item.m_strFileName.empty();
    if (!isFile && folder.m_pParent == nullptr) {
        Fail(folder.GetPath(), "the scanned folder itself is never removed");
        return RemovalOutcome::Refused;
    }
    // A slash would let the calls below, which take the name relative to the open holder, reach
    // into a different folder.
    if (isFile && item.m_strFileName.find('/') != std::string::npos) {
        Fail(Join(folder.GetPath(), item.m_strFileName), "not a name in its folder");
        return RemovalOutcome::Refused;
    }
    if (WasCancelled())
        return RemovalOutcome::Refused;

    // A file lies in the scanned folder itself, a folder in its parent. Either way the holder is
    // what gets opened, because unlinking and renaming act on a name within it.
    const FolderInfo& holder = isFile ? folder : *folder.m_pParent;
    const std::string path = isFile ? Join(folder.GetPath(), item.m_strFileName) : folder.GetPath();
    if (m_fnBeforeOpen)
        m_fnBeforeOpen(path);
    WalkDownResult parent = WalkDownTo(holder);
    if (!parent) {
        Fail(path, "refused, the folder above " + parent.Describe());
        return RemovalOutcome::Refused;
    }
    return isFile ? RemoveFile(parent.m_Folder.Get(), item.m_strFileName, path)
                  : RemoveFolder(parent.m_Folder.Get(), folder.m_strName, folder, path);
}

RemovalOutcome CRemover::RemoveFolder(int parent, const std::string& name, const FolderInfo& folder,
                                      const std::string& path) {
    WalkDownResult opened =
        OpenScannedSubfolder(parent, name.c_str(), folder.m_nDevice, folder.m_nInode, path);
    if (!opened) {
        // The cut drops the path and two more characters from the front, as Fail reports the path
        // by itself. It needs Describe() to be at least that long, since substr throws beyond the
        // end.
        Fail(path, "refused: " + opened.Describe().substr(path.size() + 2));
        return RemovalOutcome::Refused;
    }
    // Runs for both modes and before anything is changed, so a tree with another volume mounted in
    // it is refused while it is still whole.
    if (!CheckOneVolume(opened.m_Folder.Get(), path))
        return RemovalOutcome::Refused;
    if (m_Mode == Mode::Trash)
        return Trash(parent, name, path, &folder);
    const bool whole = DeleteTree(parent, name, std::move(opened.m_Folder), path);
    // An incomplete delete is Partial once something has gone, and Refused when the tree is as it
    // was.
    return whole ? RemovalOutcome::Removed
                 : (m_bTouched ? RemovalOutcome::Partial : RemovalOutcome::Refused);
}

RemovalOutcome CRemover::RemoveFile(int parent, const std::string& name, const std::string& path) {
    struct stat status {};
    if (fstatat(parent, name.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(path, errno);
        return RemovalOutcome::Refused;
    }
    if (S_ISDIR(status.st_mode)) {
        Fail(path, "refused: it is now a folder");
        return RemovalOutcome::Refused;
    }
    if (m_Mode == Mode::Trash)
        return Trash(parent, name, path, nullptr);
    if (unlinkat(parent, name.c_str(), 0) != 0) {
        Fail(path, errno);
        return RemovalOutcome::Refused;
    }
    ++m_nFilesRemoved;
    // The link count dates from before the unlink. At 1 that was the last name, and 8 blocks count
    // as 4096 bytes freed; at 2 the data lives on under the other name, so it is counted as kept
    // instead.
    if (status.st_nlink <= 1)
        m_nBytesFreed += static_cast<std::uint64_t>(status.st_blocks) * 512;
    else
        ++m_nLinkedKept;
    return RemovalOutcome::Removed;
}

RemovalOutcome CRemover::Trash(int parent, const std::string& name, const std::string& path,
                               const FolderInfo* folder) {
    struct stat before {};
    if (fstatat(parent, name.c_str(), &before, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail(path, errno);
        return RemovalOutcome::Refused;
    }
    // The rename goes by name, not by the descriptor RemoveFolder opened, so the name must still
    // lead to the scanned folder at this point.
    if (folder != nullptr && (static_cast<std::uint64_t>(before.st_dev) != folder->m_nDevice ||
                              static_cast<std::uint64_t>(before.st_ino) != folder->m_nInode)) {
        Fail(path, "refused: it is no longer the folder that was scanned");
        return RemovalOutcome::Refused;
    }
    const TrashFolder trash =
        OpenTrashFor(parent, static_cast<unsigned long long>(before.st_dev), m_strHomeTrash);
    if (!trash) {
        m_bNoTrash = true;
        Fail(path, "no trash on its volume (" + trash.m_strError + "); it can be deleted for good");
        return RemovalOutcome::Refused;
    }

    // Path= is absolute in the home trash, relative to the volume's top
    // folder in the others.
    std::string original = path;
    if (!trash.m_strTopDir.empty()) {
        char link[64];
        // The kernel shows an open descriptor's current path as a link here, which gives the
        // holder's real location even when the scan reached it through a symbolic link.
        std::snprintf(link, sizeof link, "/proc/self/fd/%d", parent);
        std::string where(4096, '\0');
        const ssize_t length = readlink(link, where.data(), where.size());
        where.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
        original = Join(where, name);
        // With top "/mnt/usb" the item "/mnt/usb/docs/a" becomes "docs/a". The slash is part of
        // the comparison, so "/mnt/usb2/a" is not taken to lie below that top folder. For "/" just
        // the leading slash goes.
        const std::string& top = trash.m_strTopDir;
        if (top == "/")
            original = original.substr(1);
        else if (original.compare(0, top.size() + 1, top + "/") == 0)
            original = original.substr(top.size() + 1);
    }
    const std::string taken =
        ReserveTrashName(trash, name, TrashInfoText(EncodeTrashPath(original), std::time(nullptr)));
    if (taken.empty()) {
        Fail(path, std::string("cannot write its trash information: ") + std::strerror(errno));
        return RemovalOutcome::Refused;
    }
    int moved =
        renameat2(parent, name.c_str(), trash.m_Files.Get(), taken.c_str(), RENAME_NOREPLACE);
    // Some file systems reject the flag with EINVAL and kernels without the call give ENOSYS. The
    // plain rename would replace a file of that name, so here the reserved name alone keeps items
    // apart.
    if (moved != 0 && (errno == EINVAL || errno == ENOSYS))
        moved = renameat(parent, name.c_str(), trash.m_Files.Get(), taken.c_str());
    if (moved != 0) {
        const int error = errno;
        unlinkat(trash.m_Info.Get(), (taken + ".trashinfo").c_str(), 0);
        // EXDEV means that a rename cannot reach the trash from here. It is treated like a missing
        // trash, so m_bNoTrash is set as it was above.
        if (error == EXDEV) {
            m_bNoTrash = true;
            Fail(path, "no trash on its volume; it can be deleted for good");
        } else {
            Fail(path, error);
        }
        return RemovalOutcome::Refused;
    }
    // Something swapped in between the check and the move goes back.
    struct stat after {};
    if (fstatat(trash.m_Files.Get(), taken.c_str(), &after, AT_SYMLINK_NOFOLLOW) != 0 ||
        after.st_ino != before.st_ino || after.st_dev != before.st_dev) {
        renameat2(trash.m_Files.Get(), taken.c_str(), parent, name.c_str(), RENAME_NOREPLACE);
        unlinkat(trash.m_Info.Get(), (taken + ".trashinfo").c_str(), 0);
        Fail(path, "refused: it changed while it was being moved");
        return RemovalOutcome::Refused;
    }
    // A folder counts as one, whatever it holds, and no bytes are counted as freed, since the data
    // still takes up its space in the trash.
    if (S_ISDIR(before.st_mode))
        ++m_nFoldersRemoved;
    else
        ++m_nFilesRemoved;
    return RemovalOutcome::Removed;
}

// Walks depth first and stops at the first entry whose Place differs from the top folder's. A
// cancel also gives false, but records no error. Subfolders that cannot be opened or listed are
// passed over here, so true does not promise that the removal will succeed.
bool CRemover::CheckOneVolume(int folder, const std::string& path) {
    Place top;
    if (!PlaceOf(folder, "", AT_EMPTY_PATH, top)) {
        Fail(path, errno);
        return false;
    }
    std::string at = path;
    std::vector<Level> stack;
    Level first;
    if (!MakeLevel(COwnedDescriptor(fcntl(folder, F_DUPFD_CLOEXEC, 0)), {}, at.size(), first)) {
        Fail(path, errno);
        return false;
    }
    Push(stack, std::move(first));
    while (!stack.empty()) {
        if (WasCancelled())
            return false;
        if (stack.back().m_nNext == stack.back().m_vEntries.size()) {
            // Moved out before the pop so that its descriptor stays open: Reopen needs it to reach
            // the level above through "..".
            Level done = std::move(stack.back());
            stack.pop_back();
            if (!stack.empty() && !Reopen(stack.back(), done.m_Folder.Get())) {
                Fail(path, "refused: a folder in it moved while it was being checked");
                return false;
            }
            continue;
        }
        Level& level = stack.back();
        const Entry& entry = level.m_vEntries[level.m_nNext++];
        if (!entry.m_bFolder)
            continue;
        at.resize(level.m_nPathEnd);
        at = Join(at, entry.m_strName);
        Place place;
        // Looked up by name before the open, so a mounted volume is recognised without being
        // entered.
        if (PlaceOf(level.m_Folder.Get(), entry.m_strName.c_str(), 0, place) &&
            !SamePlace(place, top)) {
            Fail(path, "refused as a whole: " + at + " is the mount point of another volume");
            return false;
        }
        if (m_fnBeforeOpen)
            m_fnBeforeOpen(at);
        COwnedDescriptor child(openat(level.m_Folder.Get(), entry.m_strName.c_str(), kFolderFlags));
        Level next;
        // Gone or not a folder now: the removal itself says what it finds.
        if (child && MakeLevel(std::move(child), entry.m_strName, at.size(), next))
            Push(stack, std::move(next));
    }
    return true;
}

// Empties each folder before removing it, and gives true only when the top folder itself has gone.
// An entry that fails does not stop the walk: it marks its level as failed, and the rest is still
// removed. A cancel or a moved folder ends it at once, with what was deleted so far staying
// deleted.
bool CRemover::DeleteTree(int parent, const std::string& name, COwnedDescriptor folder,
                          const std::string& path) {
    Place top;
    if (!PlaceOf(folder.Get(), "", AT_EMPTY_PATH, top)) {
        Fail(path, errno);
        return false;
    }
    std::string at = path;
    std::vector<Level> stack;
    Level first;
    if (!MakeLevel(std::move(folder), name, at.size(), first)) {
        Fail(path, errno);
        return false;
    }
    Push(stack, std::move(first));
    while (!stack.empty()) {
        Level& level = stack.back();
        at.resize(level.m_nPathEnd);
        if (WasCancelled())
            return false;
        if (level.m_nNext == level.m_vEntries.size()) {
            // Its contents are gone: the folder goes, by name in its parent.
            Level done = std::move(level);
            stack.pop_back();
            if (!stack.empty() && !Reopen(stack.back(), done.m_Folder.Get())) {
                Fail(at, "left alone: a folder above it moved while it was being removed");
                return false;
            }
            done.m_Folder.Reset();
            const bool failed = done.m_bFailed;
            const std::string& own = done.m_strName;
            // The last level on the stack is the item itself; its name is removed from the
            // caller's `parent`.
            const int above = stack.empty() ? parent : stack.back().m_Folder.Get();
            if (!failed) {
                // Fails when something was added after the listing, as the folder is then not
                // empty. That is recorded, and the folder above is marked below.
                if (unlinkat(above, own.c_str(), AT_REMOVEDIR) == 0) {
                    ++m_nFoldersRemoved;
                    m_bTouched = true;
                    continue;
                }
                Fail(at, errno);
            }
            if (stack.empty())
                return false;
            // The mark climbs one level at a time, so the folders above are kept without a removal
            // that is bound to fail and without an error for each.
            stack.back().m_bFailed = true;
            continue;
        }

        const Entry entry = level.m_vEntries[level.m_nNext++];
        const int here = level.m_Folder.Get();
        const std::string entryPath = Join(at, entry.m_strName);
        if (entry.m_bFolder) {
            if (m_fnBeforeOpen)
                m_fnBeforeOpen(entryPath);
            COwnedDescriptor child(openat(here, entry.m_strName.c_str(), kFolderFlags));
            if (child) {
                Place place;
                // Asked again of the opened folder, as a volume may have been mounted since
                // CheckOneVolume. An unknown place counts as a different one, so in doubt nothing
                // is deleted.
                if (!PlaceOf(child.Get(), "", AT_EMPTY_PATH, place) || !SamePlace(place, top)) {
                    Fail(entryPath, "left alone: the mount point of another volume");
                    level.m_bFailed = true;
                    continue;
                }
                Level next;
                if (!MakeLevel(std::move(child), entry.m_strName, entryPath.size(), next)) {
                    Fail(entryPath, errno);
                    level.m_bFailed = true;
                    continue;
                }
                Push(stack, std::move(next)); // `level` may be gone from here on
                at = entryPath;
                continue;
            }
            // Someone else removed it first, which is the result wanted, so the level is not
            // marked as failed.
            if (errno == ENOENT)
                continue;
            if (errno != ELOOP && errno != ENOTDIR) {
                Fail(entryPath, errno);
                level.m_bFailed = true;
                continue;
            }
            // No longer a folder (a link put in its place, say): removed as
            // what it is now, never followed.
        }
        struct stat status {};
        // Taken before the unlink, because the link count and the blocks cannot be asked for by
        // name afterwards.
        if (fstatat(here, entry.m_strName.c_str(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno != ENOENT) {
                Fail(entryPath, errno);
                level.m_bFailed = true;
            }
            continue;
        }
        if (S_ISDIR(status.st_mode)) {
            // The open found no folder, yet the status shows one. Giving up here keeps an entry
            // that is swapped back and forth from holding the walk for ever.
            if (entry.m_bFolder) { // it keeps changing under us
                Fail(entryPath, "left alone: it changed while it was being removed");
                level.m_bFailed = true;
                continue;
            }
            // A folder swapped in after the listing: opened as one from here.
            --level.m_nNext;
            // With the index stepped back, the next round takes the same entry as a folder. The
            // changed flag also means that this step happens at most once per entry.
            level.m_vEntries[level.m_nNext].m_bFolder = true;
            continue;
        }
        if (unlinkat(here, entry.m_strName.c_str(), 0) != 0) {
            Fail(entryPath, errno);
            level.m_bFailed = true;
            continue;
        }
        m_bTouched = true;
        ++m_nFilesRemoved;
        if (status.st_nlink <= 1)
            m_nBytesFreed += static_cast<std::uint64_t>(status.st_blocks) * 512;
        else
            ++m_nLinkedKept;
    }
    return true;
}
