/*
 * Finds or makes the trash on an item's own volume and reserves names in it. OpenTrashFor tries
 * the home trash, then the folders at the top of the volume, and returns open descriptors that
 * ReserveTrashName works on. Device numbers are compared on the way because a rename cannot cross
 * volumes. EncodeTrashPath and TrashInfoText build the text that is stored with a reserved name.
 */
#include "platform/fs/posix/TrashFolder.h"

#include "platform/fs/posix/FolderFlags.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens `name` in `parent` as a folder, making it (mode 0700) when missing.
COwnedDescriptor OpenOrMake(int parent, const char* name) {
    COwnedDescriptor folder(openat(parent, name, kFolderFlags));
    if (!folder && errno == ENOENT && mkdirat(parent, name, 0700) == 0)
        folder.Reset(openat(parent, name, kFolderFlags));
    return folder;
}

// The path the kernel gives an open descriptor.
std::string PathOf(int descriptor) {
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", descriptor);
    std::string path(4096, '\0');
    const ssize_t length = readlink(link, path.data(), path.size());
    if (length <= 0)
        return {};
    // readlink adds no terminating zero; its count alone gives the length.
    path.resize(static_cast<std::size_t>(length));
    return path;
}

bool SameDevice(int descriptor, unsigned long long device) {
    struct stat status {};
    return fstat(descriptor, &status) == 0 &&
           static_cast<unsigned long long>(status.st_dev) == device;
}

// Opens files/ and info/ of the trash folder `trash`, all on `device`.
TrashFolder OpenParts(COwnedDescriptor trash, unsigned long long device, std::string topDir) {
    TrashFolder result;
    result.m_strTopDir = std::move(topDir);
    if (!trash || !SameDevice(trash.Get(), device)) {
        // For an unopened `trash`, errno is still that of the caller's failed open, so no call
        // that may change it can come before this.
        result.m_strError = trash ? "the trash is on another volume" : std::strerror(errno);
        return result;
    }
    result.m_Files = OpenOrMake(trash.Get(), "files");
    result.m_Info = OpenOrMake(trash.Get(), "info");
    if (!result)
        result.m_strError = std::strerror(errno);
    return result;
}

// Makes every missing folder of `path` (mode 0700), as a desktop makes the
// home trash on first use.
void MakePath(const std::string& path) {
    // Starts past the leading slash: /home/a/Trash makes /home, /home/a and, when find returns
    // npos, the whole path.
    for (std::size_t at = path.find('/', 1);; at = path.find('/', at + 1)) {
        const std::string prefix = path.substr(0, at);
        // The result is ignored because existing folders fail with EEXIST; a real failure shows
        // when the caller opens the path.
        mkdir(prefix.c_str(), 0700);
        if (at == std::string::npos)
            return;
    }
}

// The nearest folder of `path` that exists, opened.
COwnedDescriptor OpenNearest(std::string path) {
    // Drops the last component until an open succeeds: /home/a/Trash, /home/a, /home, then "/",
    // where it gives up.
    for (;;) {
        COwnedDescriptor folder(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (folder || path.size() <= 1)
            return folder;
        const std::size_t slash = path.rfind('/');
        path = slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    }
}

} // namespace

std::string HomeTrashPath() {
    const char* data = std::getenv("XDG_DATA_HOME");
    // A relative value is treated as unset, as the XDG base directory rules ask.
    if (data != nullptr && data[0] == '/')
        return std::string(data) + "/Trash";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/Trash";
}

TrashFolder OpenTrashFor(int parent, unsigned long long device, const std::string& homeTrash) {
    // The home trash when the item shares its volume.
    if (!homeTrash.empty() && homeTrash[0] == '/') {
        // The nearest existing folder tells which volume the trash would be on, so nothing is made
        // in the home when the item lies elsewhere.
        COwnedDescriptor nearest = OpenNearest(homeTrash);
        if (nearest && SameDevice(nearest.Get(), device)) {
            MakePath(homeTrash);
            return OpenParts(
                COwnedDescriptor(open(homeTrash.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)),
                device, {});
        }
    }

    // Else the top folder of the item's volume: up from the item's folder
    // while ".." is on the same device and not the folder itself.
    COwnedDescriptor top(fcntl(parent, F_DUPFD_CLOEXEC, 0));
    struct stat here {};
    if (!top || fstat(top.Get(), &here) != 0) {
        TrashFolder none;
        none.m_strError = std::strerror(errno);
        return none;
    }
    // With a volume mounted on /mnt/disk and an item in /mnt/disk/a/b, `top` climbs from b to a to
    // disk and stops, as /mnt is another device. At "/" the parent has the same inode. A parent
    // that cannot be opened also ends the climb.
    for (;;) {
        COwnedDescriptor up(openat(top.Get(), "..", kFolderFlags));
        struct stat above {};
        if (!up || fstat(up.Get(), &above) != 0 || above.st_dev != here.st_dev ||
            above.st_ino == here.st_ino)
            break;
        top = std::move(up);
        here = above;
    }
    std::string topDir = PathOf(top.Get());

    const std::string uid = std::to_string(getuid());
    struct stat shared {};
    // All users share .Trash, and the sticky bit keeps them from renaming or deleting each other's
    // entries. A link fails S_ISDIR, since it is not followed.
    if (fstatat(top.Get(), ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 &&
        S_ISDIR(shared.st_mode) && (shared.st_mode & S_ISVTX) != 0) {
        COwnedDescriptor trashes(openat(top.Get(), ".Trash", kFolderFlags));
        if (trashes) {
            TrashFolder trash = OpenParts(OpenOrMake(trashes.Get(), uid.c_str()), device, topDir);
            // A failure in the shared folder is dropped, and the user's own folder below is tried
            // instead.
            if (trash)
                return trash;
        }
    }
    const std::string own = ".Trash-" + uid;
    COwnedDescriptor trash = OpenOrMake(top.Get(), own.c_str());
    struct stat status {};
    // Where others may write to the top folder, one of them could have made this name first. An
    // unopened `trash` skips the test, and OpenParts reports its errno.
    if (trash && (fstat(trash.Get(), &status) != 0 || status.st_uid != getuid())) {
        TrashFolder none;
        none.m_strError = topDir + "/" + own + " belongs to another user";
        return none;
    }
    TrashFolder result = OpenParts(std::move(trash), device, topDir);
    if (!result)
        result.m_strError = "no trash can be made in " + topDir + ": " + result.m_strError;
    return result;
}

// Works on bytes, not characters: in UTF-8, "a é" becomes "a%20%C3%A9".
std::string EncodeTrashPath(const std::string& path) {
    static const char kHex[] = "0123456789ABCDEF";
    std::string encoded;
    for (const char c : path) {
        // Unsigned, so that bytes above 127 give a table index of 8 to 15 below, not a negative
        // one.
        const auto byte = static_cast<unsigned char>(c);
        const bool keep = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                          (byte >= '0' && byte <= '9') ||
                          std::strchr("/-_.!~*'()", byte) != nullptr;
        // strchr also finds the terminating zero of its list, so a zero byte has to be ruled out
        // here.
        if (keep && byte != 0) {
            encoded += c;
        } else {
            encoded += '%';
            encoded += kHex[byte >> 4];
            encoded += kHex[byte & 15];
        }
    }
    return encoded;
}

// `encodedPath` must be encoded already; the date is local time and carries no zone.
std::string TrashInfoText(const std::string& encodedPath, std::time_t when) {
    std::tm local{};
    localtime_r(&when, &local);
    char date[32];
    std::strftime(date, sizeof date, "%Y-%m-%dT%H:%M:%S", &local);
    return "[Trash Info]\nPath=" + encodedPath + "\nDeletionDate=" + date + "\n";
}

std::string ReserveTrashName(const TrashFolder& trash, const std::string& name,
                             const std::string& info) {
    for (unsigned n = 1; n < 100000; ++n) {
        // The number follows the extension: a.txt, then a.txt.2, whose info file is
        // a.txt.2.trashinfo.
        const std::string candidate = n == 1 ? name : name + "." + std::to_string(n);
        const std::string infoName = candidate + ".trashinfo";
        const int file = openat(trash.m_Info.Get(), infoName.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (file < 0) {
            if (errno == EEXIST)
                continue;
            return {};
        }
        std::size_t written = 0;
        // write may take only part of the text, so the rest is offered again until all is out or
        // it fails.
        while (written < info.size()) {
            const ssize_t done = write(file, info.data() + written, info.size() - written);
            if (done < 0 && errno == EINTR)
                continue;
            if (done <= 0)
                break;
            written += static_cast<std::size_t>(done);
        }
        // Saved now because close and unlinkat may overwrite it before the caller reads it.
        const int error = errno;
        const bool closed = close(file) == 0;
        // close can report a late write error. An incomplete info file is removed, so that it does
        // not hold the name.
        if (written != info.size() || !closed) {
            unlinkat(trash.m_Info.Get(), infoName.c_str(), 0);
            errno = written != info.size() ? error : EIO;
            return {};
        }
        // A leftover in files/ without its info keeps its name too.
        struct stat status {};
        // Checked while the info file holds the name. A rename onto an existing file would replace
        // it, so the reservation is undone and the next number tried.
        if (fstatat(trash.m_Files.Get(), candidate.c_str(), &status, AT_SYMLINK_NOFOLLOW) == 0) {
            unlinkat(trash.m_Info.Get(), infoName.c_str(), 0);
            continue;
        }
        return candidate;
    }
    errno = EEXIST;
    return {};
}
