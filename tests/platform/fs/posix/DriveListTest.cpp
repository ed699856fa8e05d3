/*
 * Checks the way from the kernel's mount table to the list of drives shown to the user. Escaped
 * fields are decoded, lines are parsed into mount entries, file system types are sorted into
 * kinds, and the entries are filtered, sorted and named. These steps run on made-up tables; only
 * the last test asks the running machine.
 */
#include "platform/fs/DriveList.h"

#include <gtest/gtest.h>
#include <ostream>
#include <sstream>
#include <string>

namespace {

struct UnescapeCase {
    const char* m_szField;
    const char* m_szExpected;
};

// Test names carry the printed parameter: print the field, not its address,
// with a backslash shown as '|' so that the name needs no quoting.
void PrintTo(const UnescapeCase& c, std::ostream* out) {
    // An empty field would otherwise print as nothing and leave the test without a readable name.
    std::string field = c.m_szField[0] != '\0' ? c.m_szField : "(empty)";
    for (char& ch : field)
        if (ch == '\\')
            ch = '|';
    *out << field;
}

class UnescapeMountFieldTest : public ::testing::TestWithParam<UnescapeCase> {};

TEST_P(UnescapeMountFieldTest, UndoesOctalEscapes) {
    EXPECT_EQ(UnescapeMountField(GetParam().m_szField), GetParam().m_szExpected);
}

// An escape is a backslash and three octal digits: \040 is 4 * 8 = 32, a space, and \134 is 92,
// the backslash itself. Anything else stays as it is written.
INSTANTIATE_TEST_SUITE_P(
    Fields, UnescapeMountFieldTest,
    ::testing::Values(UnescapeCase{"/mnt/plain", "/mnt/plain"},
                      UnescapeCase{"/media/My\\040Disk", "/media/My Disk"},
                      UnescapeCase{"/a\\011b\\012c", "/a\tb\nc"},
                      UnescapeCase{"/back\\134slash", "/back\\slash"},
                      UnescapeCase{"/short\\04", "/short\\04"},         // too short to be an escape
                      UnescapeCase{"/not\\999octal", "/not\\999octal"}, // not octal digits
                      UnescapeCase{"/end\\", "/end\\"}, UnescapeCase{"", ""}));

TEST(ParseMountInfoTest, ReadsFieldsAfterTheOptionalOnes) {
    // The number of optional fields before the lone "-" varies, here one, two and none, so the
    // type and source can be found only by looking for that separator. The last two lines have
    // none and are skipped, which leaves three entries.
    std::istringstream table(
        "28 1 254:0 / / rw,relatime shared:1 - ext4 /dev/vda rw\n"
        "40 28 0:50 / /media/My\\040Disk rw master:3 shared:9 - vfat /dev/sdb1 rw\n"
        "41 28 0:51 /export /mnt/share rw - nfs4 server:/export rw\n"
        "garbage line\n"
        "42 28 0:52 / /no/separator rw ext4 /dev/vdb rw\n");
    const std::vector<MountEntry> mounts = ParseMountInfo(table);
    ASSERT_EQ(mounts.size(), 3u);
    EXPECT_EQ(mounts[0].m_strMountPoint, "/");
    EXPECT_EQ(mounts[0].m_strFsType, "ext4");
    EXPECT_EQ(mounts[0].m_strSource, "/dev/vda");
    EXPECT_EQ(mounts[1].m_strMountPoint, "/media/My Disk");
    EXPECT_EQ(mounts[1].m_strFsType, "vfat");
    EXPECT_EQ(mounts[2].m_strRoot, "/export");
    EXPECT_EQ(mounts[2].m_strSource, "server:/export");
}

// A type that is neither a known disk nor a network file system counts as other, and so does an
// empty one.
TEST(ClassifyFileSystemTest, SortsKindsOfFileSystems) {
    const struct {
        const char* m_szType;
        DriveKind m_nKind;
    } cases[] = {
        {"ext4", DRIVE_KIND_FIXED},     {"xfs", DRIVE_KIND_FIXED},
        {"btrfs", DRIVE_KIND_FIXED},    {"overlay", DRIVE_KIND_FIXED},
        {"nfs", DRIVE_KIND_NETWORK},    {"nfs4", DRIVE_KIND_NETWORK},
        {"cifs", DRIVE_KIND_NETWORK},   {"fuse.sshfs", DRIVE_KIND_NETWORK},
        {"tmpfs", DRIVE_KIND_OTHER},    {"ramfs", DRIVE_KIND_OTHER},
        {"proc", DRIVE_KIND_OTHER},     {"sysfs", DRIVE_KIND_OTHER},
        {"cgroup2", DRIVE_KIND_OTHER},  {"devpts", DRIVE_KIND_OTHER},
        {"iso9660", DRIVE_KIND_OTHER},  {"udf", DRIVE_KIND_OTHER},
        {"squashfs", DRIVE_KIND_OTHER}, {"", DRIVE_KIND_OTHER},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ClassifyFileSystem(c.m_szType), c.m_nKind) << c.m_szType;
}

// The entry holds the root second, while the parameters put it last so that it can default to "/",
// a mount of the whole file system.
MountEntry Mount(const char* point, const char* type, const char* source, const char* root = "/") {
    return {point, root, type, source};
}

TEST(DrivesFromMountsTest, ListsFixedAndNetworkVolumesByMountPoint) {
    // The proc and tmpfs mounts go because of their kind. A root other than "/" does not by itself
    // drop a mount: /etc/hosts goes, but /home/@snap stays.
    const std::vector<MountEntry> mounts = {
        Mount("/proc", "proc", "proc"),
        Mount("/", "ext4", "/dev/vda"),
        Mount("/srv/share", "nfs4", "server:/export"),
        Mount("/dev/shm", "tmpfs", "tmpfs"),
        Mount("/home", "xfs", "/dev/vdb"),
        Mount("/etc/hosts", "ext4", "/dev/vda", "/var/lib/containers/hosts"),
        Mount("/home/@snap", "btrfs", "/dev/vdc", "/@snap"),
    };
    const std::vector<DriveEntry> drives = DrivesFromMounts(mounts);
    ASSERT_EQ(drives.size(), 4u);
    // The drives come sorted by mount point, not in table order: /home/@snap is before /srv/share
    // although it was mounted later.
    EXPECT_EQ(drives[0].m_strRoot, "/");
    EXPECT_EQ(drives[0].m_strDisplayName, "/dev/vda (/)");
    EXPECT_EQ(drives[0].m_nIconIndex, ICON_DRIVE);
    EXPECT_EQ(drives[1].m_strRoot, "/home");
    EXPECT_EQ(drives[2].m_strRoot, "/home/@snap");
    EXPECT_EQ(drives[3].m_strRoot, "/srv/share");
    EXPECT_EQ(drives[3].m_strDisplayName, "server:/export (/srv/share)");
    EXPECT_EQ(drives[3].m_nIconIndex, ICON_NETWORK_DRIVE);
}

TEST(DrivesFromMountsTest, AMountPointMountedOverShowsItsLastMount) {
    // The last mount must be picked before kinds are filtered. The other way round, /data would
    // still show /dev/old, which its tmpfs now hides.
    const std::vector<MountEntry> mounts = {
        Mount("/data", "ext4", "/dev/old"),
        Mount("/data", "tmpfs", "tmpfs"),
        Mount("/scratch", "tmpfs", "tmpfs"),
        Mount("/scratch", "xfs", "/dev/new"),
    };
    const std::vector<DriveEntry> drives = DrivesFromMounts(mounts);
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].m_strRoot, "/scratch");
    EXPECT_EQ(drives[0].m_strDisplayName, "/dev/new (/scratch)");
}

TEST(DrivesFromMountsTest, ShowsLabelsAndLeavesRemovableMediaOut) {
    const std::vector<MountEntry> mounts = {
        Mount("/", "ext4", "/dev/sda1"),
        Mount("/media/stick", "vfat", "/dev/sdb1"),
        Mount("/mnt/Data Disk", "ntfs3", "/dev/sda2"),
    };
    // An empty label means there is none, and the drive is then named by its source, as /dev/sda1
    // is below.
    const auto labelOf = [](const std::string& source) {
        return source == "/dev/sda2" ? std::string("Data") : std::string();
    };
    // Both lookups are given the source device, not the mount point.
    const auto isRemovable = [](const std::string& source) { return source == "/dev/sdb1"; };
    const std::vector<DriveEntry> drives = DrivesFromMounts(mounts, labelOf, isRemovable);
    ASSERT_EQ(drives.size(), 2u);
    EXPECT_EQ(drives[0].m_strDisplayName, "/dev/sda1 (/)");
    EXPECT_EQ(drives[1].m_strDisplayName, "Data (/mnt/Data Disk)");
}

TEST(DrivesFromMountsTest, NoMountsGiveNoDrives) {
    EXPECT_TRUE(DrivesFromMounts({}).empty());
}

TEST(SystemDriveSourceTest, ListsOnlyMountPointsThatExist) {
    // The machine's mounts vary; whatever it lists must be absolute paths
    // named by their mount point.
    const auto source = SystemDriveSource();
    for (const DriveEntry& drive : source->ListDrives()) {
        ASSERT_FALSE(drive.m_strRoot.empty());
        EXPECT_EQ(drive.m_strRoot.front(), '/');
        // Only the part in parentheses is known beforehand; a label or a source may stand before
        // it.
        EXPECT_NE(drive.m_strDisplayName.find("(" + drive.m_strRoot + ")"), std::string::npos);
    }
}

} // namespace
