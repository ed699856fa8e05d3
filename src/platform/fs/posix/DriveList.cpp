/*
 * Lists the mounted volumes worth showing as drives, from the kernel's mount table. ListDrives
 * parses the table and reads the disk labels, then hands both, with the test for removable disks,
 * to DrivesFromMounts. That function picks the visible mounts, drops those of unwanted kinds and
 * names the rest. It reaches the system only through the two functions it is given, so it works on
 * any list of mounts.
 */
#include "platform/fs/DriveList.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <map>
#include <sstream>
#include <unistd.h>

namespace {

// A type found neither here nor among the network types is classed as other and gets no drive,
// which keeps tmpfs, proc and the like out of the list.
constexpr std::array kFixedTypes = {"ext2",    "ext3",     "ext4", "xfs",     "btrfs",  "bcachefs",
                                    "jfs",     "reiserfs", "f2fs", "zfs",     "nilfs2", "ntfs",
                                    "ntfs3",   "fuseblk",  "vfat", "exfat",   "msdos",  "hfs",
                                    "hfsplus", "apfs",     "ufs",  "overlay", "minix"};

// Names are compared whole, so a FUSE file system needs its full "fuse.sshfs" form here; a bare
// "sshfs" would not match.
constexpr std::array kNetworkTypes = {"nfs",         "nfs4",        "cifs",       "smb3",
                                      "smbfs",       "ncpfs",       "afs",        "ceph",
                                      "9p",          "glusterfs",   "lustre",     "gpfs",
                                      "beegfs",      "davfs",       "fuse.sshfs", "fuse.glusterfs",
                                      "fuse.rclone", "fuse.davfs2", "fuse.s3fs",  "fuse.cephfs"};

template <std::size_t N>
bool Contains(const std::array<const char*, N>& names, const std::string& name) {
    return std::any_of(names.begin(), names.end(),
                       [&](const char* entry) { return name == entry; });
}

bool IsOctal(char c) {
    return c >= '0' && c <= '7';
}

// Resolves links and relative parts; empty when the path does not exist or cannot be resolved,
// which callers treat as no device.
std::string RealPath(const std::string& path) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) == nullptr)
        return {};
    return buffer;
}

// Labels under /dev/disk/by-label escape unsafe bytes as \xHH.
std::string UnescapeHex(std::string_view text) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        // The length is tested before the three characters after the backslash are read; an
        // incomplete escape is copied as it stands. "USB\x20Disk" becomes "USB Disk".
        if (text[i] == '\\' && text.size() - i >= 4 && text[i + 1] == 'x' &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
            result += static_cast<char>(std::stoi(std::string(text.substr(i + 2, 2)), nullptr, 16));
            i += 3;
        } else {
            result += text[i];
        }
    }
    return result;
}

// Device path (resolved) to label, read once per listing.
std::map<std::string, std::string> ReadLabels() {
    std::map<std::string, std::string> labels;
    const std::string folder = "/dev/disk/by-label";
    DIR* dir = opendir(folder.c_str());
    if (dir == nullptr)
        return labels;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        // The entries are links to device nodes. Resolving them gives the key that ListDrives
        // looks up, whichever link the mount table names the device by.
        const std::string device = RealPath(folder + "/" + name);
        if (!device.empty())
            labels[device] = UnescapeHex(name);
    }
    closedir(dir);
    return labels;
}

// A block device whose disk says it is removable (USB sticks, card readers).
bool IsRemovableBlockDevice(const std::string& source) {
    // Sources that are no device node, such as a ZFS dataset name, cannot be looked up in sysfs
    // and count as not removable.
    if (source.rfind("/dev/", 0) != 0)
        return false;
    const std::string device = RealPath(source);
    if (device.empty())
        return false;
    // The resolved path matters here: sysfs knows the device by its kernel name, not by that of a
    // link such as one under /dev/disk.
    std::string sysPath = RealPath("/sys/class/block/" + device.substr(device.rfind('/') + 1));
    if (sysPath.empty())
        return false;
    // A partition's sysfs folder lies inside its disk's, and the `removable` file is the disk's:
    // ".../sdb/sdb1" is cut to ".../sdb".
    if (access((sysPath + "/partition").c_str(), F_OK) == 0)
        sysPath = sysPath.substr(0, sysPath.rfind('/'));
    std::ifstream removable(sysPath + "/removable");
    int flag = 0;
    // A missing or unreadable file fails the extraction, so the answer is then false.
    return removable >> flag && flag == 1;
}

} // namespace

std::string UnescapeMountField(std::string_view field) {
    std::string result;
    result.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && field.size() - i >= 4 && IsOctal(field[i + 1]) &&
            IsOctal(field[i + 2]) && IsOctal(field[i + 3])) {
            // The kernel writes a space as \040: 0 * 64 + 4 * 8 + 0 = 32.
            result += static_cast<char>((field[i + 1] - '0') * 64 + (field[i + 2] - '0') * 8 +
                                        (field[i + 3] - '0'));
            i += 3;
        } else {
            result += field[i];
        }
    }
    return result;
}

std::vector<MountEntry> ParseMountInfo(std::istream& in) {
    // Each line: id parent major:minor root mount-point options [optional...] - type source
    // super-options
    std::vector<MountEntry> mounts;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream fields(line);
        std::string id, parent, device, root, mountPoint, options, field;
        if (!(fields >> id >> parent >> device >> root >> mountPoint >> options))
            continue;
        // The number of optional fields varies, even down to none, so the "-" is the one sure mark
        // of where the type begins. A row that ends without it is skipped below.
        while (fields >> field && field != "-") {
        }
        std::string fsType, source;
        if (field != "-" || !(fields >> fsType >> source))
            continue;
        // Unescaping waits until the row is split; done earlier, a space inside a mount point
        // would break it into two fields.
        mounts.push_back({UnescapeMountField(mountPoint), UnescapeMountField(root),
                          UnescapeMountField(fsType), UnescapeMountField(source)});
    }
    return mounts;
}

DriveKind ClassifyFileSystem(const std::string& fsType) {
    if (Contains(kFixedTypes, fsType))
        return DRIVE_KIND_FIXED;
    if (Contains(kNetworkTypes, fsType))
        return DRIVE_KIND_NETWORK;
    return DRIVE_KIND_OTHER;
}

std::vector<DriveEntry> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                         const DeviceQuery& labelOf,
                                         const DeviceTest& isRemovable) {
    // Later mounts hide earlier ones at the same mount point.
    std::map<std::string, const MountEntry*> visible;
    // The pointers lead into `mounts`, which must stay unchanged while `visible` is in use.
    for (const MountEntry& mount : mounts)
        visible[mount.m_strMountPoint] = &mount;

    std::vector<DriveEntry> drives;
    for (const auto& [mountPoint, mount] : visible) {
        // Kinds are judged only after hiding: a tmpfs mounted over an ext4 volume at the same
        // point takes that volume off the list too, since its files cannot be reached there.
        const DriveKind kind = ClassifyFileSystem(mount->m_strFsType);
        if (kind == DRIVE_KIND_OTHER)
            continue;
        // A bind mount of a sub-folder (or of a single file) shows a part of a
        // volume that is listed already; btrfs subvolumes are volumes of their own.
        if (kind == DRIVE_KIND_FIXED && mount->m_strRoot != "/" && mount->m_strFsType != "btrfs")
            continue;
        // Only fixed kinds are asked about, and an empty `isRemovable` leaves removable disks in.
        if (kind == DRIVE_KIND_FIXED && isRemovable && isRemovable(mount->m_strSource))
            continue;
        std::string name = labelOf ? labelOf(mount->m_strSource) : std::string();
        // Without a label the source stands in, giving names like "/dev/sda1 (/)".
        if (name.empty())
            name = mount->m_strSource;
        DriveEntry drive;
        drive.m_strRoot = mountPoint;
        drive.m_strDisplayName = name + " (" + mountPoint + ")";
        drive.m_nIconIndex = kind == DRIVE_KIND_NETWORK ? ICON_NETWORK_DRIVE : ICON_DRIVE;
        drives.push_back(std::move(drive));
    }
    return drives; // std::map keeps them ordered by mount point
}

std::vector<DriveEntry> CSystemDriveSource::ListDrives() const {
    // The table as this process sees it, in its own mount namespace; when it cannot be opened the
    // list is empty.
    std::ifstream table("/proc/self/mountinfo");
    if (!table)
        return {};
    const std::vector<MountEntry> mounts = ParseMountInfo(table);
    const std::map<std::string, std::string> labels = ReadLabels();
    const auto labelOf = [&labels](const std::string& source) {
        // A source that is no absolute path would be resolved against the current folder and might
        // match by accident.
        if (source.empty() || source[0] != '/')
            return std::string();
        // A source that cannot be resolved gives an empty key, which ReadLabels never stores, so
        // it finds no label.
        const auto found = labels.find(RealPath(source));
        return found != labels.end() ? found->second : std::string();
    };
    return DrivesFromMounts(mounts, labelOf, IsRemovableBlockDevice);
}

VolumeFigures CSystemDriveSource::QueryFigures(const std::string& root) const {
    return QueryVolume(root);
}

std::shared_ptr<const CDriveSource> SystemDriveSource() {
    return std::make_shared<const CSystemDriveSource>();
}
