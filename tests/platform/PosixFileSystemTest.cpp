/*
 * Runs CPosixFileSystem against real folders made for each test, and against "/" for the drive
 * icon. Folders are opened to integer handles, which listing, identity and icon queries take and
 * which the tests close again. Failures are checked as NO_FOLDER, an errno value or a false flag,
 * depending on the call.
 */
#include "platform/PosixFileSystem.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

using testfs::TempFolder;

// Each name, the last included, must end in a NUL, because the search for the next name starts
// just past it. The result is sorted since a folder is listed in no fixed order.
std::vector<std::string> SplitNames(const std::string& names) {
    std::vector<std::string> result;
    for (std::size_t at = 0; at < names.size();) {
        const std::size_t end = names.find('\0', at);
        result.push_back(names.substr(at, end - at));
        at = end + 1;
    }
    std::sort(result.begin(), result.end());
    return result;
}

TEST(PosixFileSystemTest, ListingSortsFilesFromFolders) {
    TempFolder root;
    root.File("small", 3);
    // More than 32 bits can hold (4,294,967,295), so a size cut short on the way would show.
    root.File("huge", 6'000'000'000ull);
    root.Folder("sub");
    root.Folder("new\nline");
    root.Link("sub", "link-to-sub");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);

    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    ASSERT_NE(folder, CFileSystem::NO_FOLDER);
    std::vector<std::uint64_t> sizes;
    // ReadFolder must append to the names already there. The NUL is added on its own because a
    // literal assigned to the string would end at it.
    std::string names = "kept";
    names += '\0';
    const std::atomic<bool> cancel{false};
    EXPECT_EQ(fileSystem.ReadFolder(folder, sizes, names, cancel), 2u + 6u); // dots included
    fileSystem.CloseFolder(folder);

    std::sort(sizes.begin(), sizes.end());
    // The fifo gives 0 and the link 3, the length of its target "sub": a link is listed with its
    // own size, not as the folder it points to. The other two are the regular files.
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{0, 3, 3, 6'000'000'000ull}));
    EXPECT_EQ(SplitNames(names), (std::vector<std::string>{"kept", "new\nline", "sub"}));
}

TEST(PosixFileSystemTest, ListingStopsWhenCancelled) {
    TempFolder root;
    for (int i = 0; i < 20; ++i)
        root.File("f" + std::to_string(i), 1);
    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    std::vector<std::uint64_t> sizes;
    std::string names;
    const std::atomic<bool> cancel{true};
    // The flag is set before the call, so at most one entry may be counted before it is noticed,
    // and no size may be stored.
    EXPECT_LE(fileSystem.ReadFolder(folder, sizes, names, cancel), 1u);
    EXPECT_TRUE(sizes.empty());
    fileSystem.CloseFolder(folder);
}

TEST(PosixFileSystemTest, SubfoldersOpenWithoutFollowingLinks) {
    TempFolder root;
    root.Folder("real");
    root.Link("real", "link");
    root.File("file", 1);
    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    const int real = fileSystem.OpenSubfolder(folder, "real");
    EXPECT_NE(real, CFileSystem::NO_FOLDER);
    EXPECT_EQ(fileSystem.OpenSubfolder(folder, "link"), CFileSystem::NO_FOLDER);
    EXPECT_EQ(fileSystem.OpenSubfolder(folder, "file"), CFileSystem::NO_FOLDER);
    EXPECT_EQ(fileSystem.OpenSubfolder(folder, "missing"), CFileSystem::NO_FOLDER);

    // The same folder reached through its parent's handle and through its full path must have one
    // identity; the inode is also compared with what stat says.
    FolderIdentity viaParent, viaPath;
    ASSERT_TRUE(fileSystem.GetIdentity(real, viaParent));
    const int byPath = fileSystem.OpenFolder(root / "real");
    ASSERT_TRUE(fileSystem.GetIdentity(byPath, viaPath));
    EXPECT_TRUE(viaParent.SameFolder(viaPath));
    struct stat status {};
    ASSERT_EQ(stat((root / "real").c_str(), &status), 0);
    EXPECT_EQ(viaPath.m_nInode, status.st_ino);
    EXPECT_GT(viaPath.m_nBlockSize, 0u);
    for (const int fd : {real, byPath, folder})
        fileSystem.CloseFolder(fd);
}

TEST(PosixFileSystemTest, ProbeFolderGivesTheReason) {
    TempFolder root;
    root.File("file", 1);
    CPosixFileSystem fileSystem;
    // ProbeFolder returns 0 or the errno value, which tells a missing folder from a plain file;
    // OpenFolder reports a failure without its reason.
    EXPECT_EQ(fileSystem.ProbeFolder(root.Path()), 0);
    EXPECT_EQ(fileSystem.ProbeFolder(root / "missing"), ENOENT);
    EXPECT_EQ(fileSystem.ProbeFolder(root / "file"), ENOTDIR);
    EXPECT_EQ(fileSystem.OpenFolder(root / "missing"), CFileSystem::NO_FOLDER);
}

TEST(PosixFileSystemTest, RootIconKinds) {
    CPosixFileSystem fileSystem;
    const int top = fileSystem.OpenFolder("/");
    EXPECT_EQ(fileSystem.GetRootIconKind(top), ICON_DRIVE); // "/" is its own parent
    fileSystem.CloseFolder(top);

    TempFolder root;
    root.Folder("home");
    const int plain = fileSystem.OpenFolder(root.Path());
    const int home = fileSystem.OpenFolder(root / "home");
    const char* saved = std::getenv("HOME");
    // The text is copied because changing HOME can invalidate the pointer getenv gave. The pointer
    // is used later only to tell whether HOME was set at all, since an empty value and none are
    // different.
    const std::string savedText = saved ? saved : "";
    setenv("HOME", (root / "home").c_str(), 1);
    EXPECT_EQ(fileSystem.GetRootIconKind(plain), ICON_FOLDER);
    EXPECT_EQ(fileSystem.GetRootIconKind(home), ICON_HOME_FOLDER);
    unsetenv("HOME");
    FolderIdentity identity;
    EXPECT_FALSE(fileSystem.GetHomeIdentity(identity));
    // The same handle was the home folder a moment ago, so HOME must be looked up at each call and
    // not remembered.
    EXPECT_EQ(fileSystem.GetRootIconKind(home), ICON_FOLDER);
    // HOME belongs to the whole process, so later tests would see the change. If it was unset
    // before, the unsetenv above has already restored that.
    if (saved)
        setenv("HOME", savedText.c_str(), 1);
    fileSystem.CloseFolder(plain);
    fileSystem.CloseFolder(home);
}

TEST(PosixFileSystemTest, NetworkFileSystemTypes) {
    struct Case {
        std::uint64_t m_nMagic;
        bool m_bNetwork;
    };
    const Case cases[] = {{0x6969, true},      {0xFF534D42, true}, {0xFE534D42, true},
                          {0x517B, true},      {0x00C36400, true}, {0xEF53, false}, // ext4
                          {0x9123683E, false}, {0x01021994, false}};                // btrfs, tmpfs
    for (const Case& c : cases)
        EXPECT_EQ(IsNetworkFileSystemType(c.m_nMagic), c.m_bNetwork) << std::hex << c.m_nMagic;
}

TEST(PosixFileSystemTest, VolumeFigures) {
    TempFolder root;
    CPosixFileSystem fileSystem;
    const VolumeFigures figures = fileSystem.GetVolumeFigures(root.Path());
    EXPECT_TRUE(figures.m_bValid);
    EXPECT_GT(figures.m_nClusterSize, 0u);
    // The real figures differ from machine to machine, so only relations that hold on each volume
    // are checked; a path that does not exist is reported through m_bValid.
    EXPECT_GE(figures.m_nTotal, figures.m_nFreeAvailable);
    EXPECT_FALSE(fileSystem.GetVolumeFigures(root / "missing").m_bValid);
}

} // namespace
