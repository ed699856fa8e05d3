#pragma once

#include "platform/fs/Volume.h"
#include "platform/icons/IconKind.h"

#include <functional>
#include <istream>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

// One line of the mount table, as the kernel gives it (escapes undone).
struct MountEntry {
    std::string m_strMountPoint;
    std::string m_strRoot;   // the folder of the file system mounted there
    std::string m_strFsType; // "ext4", "nfs4", "fuse.sshfs"...
    std::string m_strSource; // "/dev/sda1", "server:/export"...
};

enum DriveKind { DRIVE_KIND_OTHER, DRIVE_KIND_FIXED, DRIVE_KIND_NETWORK };

// A volume that can be scanned: a local disk or a network share.
struct DriveEntry {
    std::string m_strRoot;        // mount point; the root to scan
    std::string m_strDisplayName; // label or device, then the mount point in parentheses
    IconKind m_nIconIndex = ICON_DRIVE;
};

// Undoes the octal escapes (\040 for a space, \011, \012, \134) of a mount table field.
std::string UnescapeMountField(std::string_view field);
// Parses /proc/self/mountinfo text; malformed lines are skipped.
std::vector<MountEntry> ParseMountInfo(std::istream& in);
// Local disk file systems are fixed, shares are network; RAM disks, optical
// discs and pseudo file systems are other.
DriveKind ClassifyFileSystem(const std::string& fsType);
// The scannable drives of a mount table, ordered by mount point. A mount
// point mounted over keeps only its last mount; bind mounts of a sub-folder
// (other than file-system subvolumes) and other kinds are left out.
// `labelOf` gives a source device's label ("" for none); `isRemovable` tells
// removable media, which are left out too. Either may be empty.
using DeviceQuery = std::function<std::string(const std::string& source)>;
using DeviceTest = std::function<bool(const std::string& source)>;
std::vector<DriveEntry> DrivesFromMounts(const std::vector<MountEntry>& mounts,
                                         const DeviceQuery& labelOf = {},
                                         const DeviceTest& isRemovable = {});

// Where the drive dialog gets its drives. The system one reads the machine's
// mount table; tests give a fixed set. QueryFigures may be called on any
// thread, and may block as long as the file system does.
class CDriveSource {
public:
    virtual ~CDriveSource() = default;
    virtual std::vector<DriveEntry> ListDrives() const = 0;
    virtual VolumeFigures QueryFigures(const std::string& root) const = 0;
};

class CSystemDriveSource : public CDriveSource {
public:
    std::vector<DriveEntry> ListDrives() const override;
    VolumeFigures QueryFigures(const std::string& root) const override;
};

std::shared_ptr<const CDriveSource> SystemDriveSource();
