#pragma once

#include "platform/fs/posix/OwnedDescriptor.h"

#include <ctime>
#include <string>

// A trash in the freedesktop.org layout (version 1.0), open for putting
// items in: its files/ and info/ folders, and how Path= is written there.
struct TrashFolder {
    COwnedDescriptor m_Files;
    COwnedDescriptor m_Info;
    std::string m_strTopDir; // "" for the home trash: Path= is absolute there
    std::string m_strError;  // why there is none, when there is none

    explicit operator bool() const { return m_Files && m_Info; }
};

// The trash for an item on the volume of the open folder `parent` (its
// device `device`): the home trash `homeTrash` when that lies on the same
// volume (made when missing), else $topdir/.Trash/$uid when $topdir/.Trash
// is a sticky folder and not a link, else $topdir/.Trash-$uid (made when
// missing). Every level is opened with O_NOFOLLOW; none is on another volume.
TrashFolder OpenTrashFor(int parent, unsigned long long device, const std::string& homeTrash);

// The home trash of the user: $XDG_DATA_HOME/Trash, or ~/.local/share/Trash.
std::string HomeTrashPath();

// Percent-encodes a path for Path= (RFC 2396: unreserved characters and '/'
// stay, every other byte is %XX).
std::string EncodeTrashPath(const std::string& path);

// The contents of a .trashinfo file.
std::string TrashInfoText(const std::string& encodedPath, std::time_t when);

// Writes NAME.trashinfo in the trash's info/ (O_EXCL, so that two programs
// never take one name), trying NAME, NAME.2, NAME.3... and returns the name
// taken; empty (errno set) on failure.
std::string ReserveTrashName(const TrashFolder& trash, const std::string& name,
                             const std::string& info);
