/*
 * Feeds hand-made drive tables and attribute values to DrivesFromLogicalDrives and IsWalkedFolder,
 * so the results do not depend on the drives of the machine running them. The drive tests check
 * which entries come out, in what order, and with which root, name and icon; the last test checks
 * which folder entries a walk may enter.
 */
#include "platform/fs/win32/LogicalDrives.h"

#include "platform/fs/win32/Win32FileSystem.h"

#include <windows.h>
#include <gtest/gtest.h>

namespace {

TEST(LogicalDrivesTest, FixedAndRemoteDrivesAreListedWithTheirRoots) {
    const std::vector<LogicalDrive> table = {
        {"A:\\", DRIVE_REMOVABLE, "Floppy (A:)", ""},
        {"C:\\", DRIVE_FIXED, "Local Disk (C:)", "Windows"},
        {"D:\\", DRIVE_CDROM, "DVD (D:)", ""},
        {"E:\\", DRIVE_FIXED, "", "Data"},
        {"F:\\", DRIVE_FIXED, "", ""},
        {"G:\\", DRIVE_REMOTE, "share (\\\\server) (G:)", ""},
        {"H:\\", DRIVE_RAMDISK, "", ""},
        {"I:\\", DRIVE_NO_ROOT_DIR, "", ""},
    };
    const std::vector<DriveEntry> drives = DrivesFromLogicalDrives(table);
    const struct {
        const char* m_szRoot;
        const char* m_szName;
        IconKind m_nIcon;
    } expected[] = {
        {"C:\\", "Local Disk (C:)", ICON_DRIVE},
        {"E:\\", "Data (E:)", ICON_DRIVE}, // no shell name: the label
        {"F:\\", "(F:)", ICON_DRIVE},
        {"G:\\", "share (\\\\server) (G:)", ICON_NETWORK_DRIVE},
    };
    // Stops the test on a mismatch, since the loop indexes `expected` by the size of `drives`.
    ASSERT_EQ(drives.size(), std::size(expected));
    for (std::size_t i = 0; i < drives.size(); ++i) {
        EXPECT_EQ(drives[i].m_strRoot, expected[i].m_szRoot);
        EXPECT_EQ(drives[i].m_strDisplayName, expected[i].m_szName);
        EXPECT_EQ(drives[i].m_nIconIndex, expected[i].m_nIcon);
    }
}

TEST(LogicalDrivesTest, ARootWithoutItsBackslashGetsOne) {
    // "C:" alone names that drive's current folder, not its top.
    const std::vector<DriveEntry> drives = DrivesFromLogicalDrives({{"C:", DRIVE_FIXED, "", ""}});
    ASSERT_EQ(drives.size(), 1u);
    EXPECT_EQ(drives[0].m_strRoot, "C:\\");
}

// The reparse flag alone does not decide: the cloud folder carries it but is walked, because its
// tag is neither the mount point nor the symlink one.
TEST(LogicalDrivesTest, OnlyLinksAreLeftUnwalked) {
    const struct {
        const char* m_szWhat;
        unsigned long m_nAttributes;
        unsigned long m_nTag;
        bool m_bWalked;
    } cases[] = {
        {"plain folder", FILE_ATTRIBUTE_DIRECTORY, 0, true},
        {"file", FILE_ATTRIBUTE_ARCHIVE, 0, false},
        {"junction", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         IO_REPARSE_TAG_MOUNT_POINT, false},
        {"folder link", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT,
         IO_REPARSE_TAG_SYMLINK, false},
        {"cloud folder", FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT, 0x9000001AUL,
         true},
        {"file link", FILE_ATTRIBUTE_REPARSE_POINT, IO_REPARSE_TAG_SYMLINK, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsWalkedFolder(c.m_nAttributes, c.m_nTag), c.m_bWalked) << c.m_szWhat;
}

} // namespace
