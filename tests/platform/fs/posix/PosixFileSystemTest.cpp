/*
 * Runs the POSIX file system class against real temporary folders and compares its answers with
 * stat, lstat-like figures and statvfs. Folders are plain descriptors: a test opens one, lists it
 * or opens others relative to it, and closes it again. A listing puts the figures of files into a
 * vector and the names of subfolders into one string, each name closed by a null. Failures that
 * would upset the whole test program, such as having no descriptors left, are staged in a forked
 * child that reports through its exit status.
 */
#include "platform/fs/posix/PosixFileSystem.h"

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <iterator>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

using testfs::TempFolder;

// Every name needs its closing null, the last one too: without it find gives npos, and end + 1
// wraps to 0 and starts over. The names are sorted because the system lists entries in no fixed
// order.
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
    // Only a null ends a name, so a line break must come through as part of it.
    root.Folder("new\nline");
    root.Link("sub", "link-to-sub");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);

    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    ASSERT_NE(folder, CFileSystem::NO_FOLDER);
    std::vector<FileFigures> files;
    // The string is not empty at first, to show that a listing appends to it and keeps what was
    // there.
    std::string names = "kept";
    names += '\0';
    const std::atomic<bool> cancel{false};
    EXPECT_TRUE(fileSystem.ReadFolder(folder, files, names, cancel, nullptr));
    fileSystem.CloseFolder(folder);

    std::vector<std::uint64_t> sizes;
    for (const FileFigures& file : files)
        sizes.push_back(file.m_nSize);
    std::sort(sizes.begin(), sizes.end());
    // The fifo counts 0 and "small" 3. The other 3 is the link: its size is the length of its
    // text, "sub", and it counts as a file although it leads to a folder.
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{0, 3, 3, 6'000'000'000ull}));
    EXPECT_EQ(SplitNames(names), (std::vector<std::string>{"kept", "new\nline", "sub"}));
}

// With details asked for, each file comes with its name (in the order of the
// figures), its kind and link count, and the folder with its own sizes.
TEST(PosixFileSystemTest, ListingDetailsNameEveryFile) {
    TempFolder root;
    root.File("plain", 3);
    root.Folder("sub");
    root.Link("sub", "link-to-sub");
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0);
    root.File("linked", 5);
    // The second name is in the subfolder, so "linked" is listed once here but still has a link
    // count of 2.
    ASSERT_EQ(link((root / "linked").c_str(), (root / "sub/other-name").c_str()), 0);

    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    std::vector<FileFigures> files;
    std::string names;
    ListingDetails details;
    const std::atomic<bool> cancel{false};
    EXPECT_TRUE(fileSystem.ReadFolder(folder, files, names, cancel, &details));
    fileSystem.CloseFolder(folder);

    std::vector<std::string> fileNames;
    // These names are not sorted as SplitNames would do, because their order is what ties them to
    // the figures.
    for (std::size_t at = 0; at < details.m_strFileNames.size();) {
        const std::size_t end = details.m_strFileNames.find('\0', at);
        fileNames.push_back(details.m_strFileNames.substr(at, end - at));
        at = end + 1;
    }
    ASSERT_EQ(fileNames.size(), files.size());
    const struct {
        const char* m_pName;
        std::uint64_t m_nSize;
        bool m_bSpecial;
        std::uint32_t m_nLinks;
    } expected[] = {
        {"plain", 3, false, 1},
        {"link-to-sub", 3, true, 1},
        {"fifo", 0, true, 1},
        {"linked", 5, false, 2},
    };
    for (const auto& file : expected) {
        const auto found = std::find(fileNames.begin(), fileNames.end(), file.m_pName);
        ASSERT_NE(found, fileNames.end()) << file.m_pName;
        // The position of the name is also the position of its figures.
        const FileFigures& figures = files[static_cast<std::size_t>(found - fileNames.begin())];
        EXPECT_EQ(figures.m_nSize, file.m_nSize) << file.m_pName;
        EXPECT_EQ(figures.m_bSpecial, file.m_bSpecial) << file.m_pName;
        EXPECT_EQ(figures.m_nLinks, file.m_nLinks) << file.m_pName;
        EXPECT_FALSE(figures.m_bUnreadable) << file.m_pName;
    }
    struct stat own {};
    ASSERT_EQ(stat(root.Path().c_str(), &own), 0);
    EXPECT_EQ(details.m_nFolderSize, static_cast<std::uint64_t>(own.st_size));
    // st_blocks counts units of 512 bytes, whatever the block size of the file system.
    EXPECT_EQ(details.m_nFolderAllocated, static_cast<std::uint64_t>(own.st_blocks) * 512);
    EXPECT_FALSE(details.m_bIncomplete);
}

TEST(PosixFileSystemTest, ListingStopsWhenCancelled) {
    TempFolder root;
    for (int i = 0; i < 20; ++i)
        root.File("f" + std::to_string(i), 1);
    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    std::vector<FileFigures> files;
    std::string names;
    // Set before the call, so the listing stops before its first file. It still returns true:
    // being cancelled is not a failure to read.
    const std::atomic<bool> cancel{true};
    EXPECT_TRUE(fileSystem.ReadFolder(folder, files, names, cancel, nullptr));
    EXPECT_TRUE(files.empty());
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
    // The link leads to a folder that opens well by its own name, and is refused all the same.
    // Following it could take a scan out of its tree or round in a circle.
    EXPECT_EQ(fileSystem.OpenSubfolder(folder, "link"), CFileSystem::NO_FOLDER);
    EXPECT_EQ(fileSystem.OpenSubfolder(folder, "file"), CFileSystem::NO_FOLDER);
    EXPECT_EQ(fileSystem.OpenSubfolder(folder, "missing"), CFileSystem::NO_FOLDER);

    // The same folder reached from its parent and by its full path must have one identity.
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

// Appends one getdents64 record (inode, offset, length, type, name, padded to 8).
void AppendRecord(std::string& buffer, unsigned char type, const std::string& name) {
    // The fields before the name take 8 + 8 + 2 + 1 = 19 bytes, and the name needs a null. For
    // "sub" that is 23, rounded up to 24; for "typed-dir" it is 29, rounded up to 32.
    const std::size_t length = (19 + name.size() + 1 + 7) / 8 * 8;
    std::string record(length, '\0');
    const std::uint64_t inode = 1;
    const auto reclen = static_cast<unsigned short>(length);
    std::memcpy(record.data(), &inode, sizeof inode);
    // The length is what leads a reader to the next record. The offset before it, bytes 8 to 15,
    // stays zero.
    std::memcpy(record.data() + 16, &reclen, sizeof reclen);
    record[18] = static_cast<char>(type);
    // copy adds no null; the record was filled with zeros, which close the name and pad it.
    name.copy(record.data() + 19, name.size());
    buffer += record;
}

// Without entry types (some file systems give none) each entry is told apart
// by its status; entries of a known type are taken at their word.
TEST(PosixFileSystemTest, RecordsOfUnknownTypeAreToldApartByTheirStatus) {
    TempFolder root;
    root.Folder("sub");
    root.Write("file", std::string(5000, 'x'));
    root.Link("sub", "link");
    std::string records;
    // The folder itself and its parent must be left out by name, since their status would show
    // them as folders.
    AppendRecord(records, DT_UNKNOWN, ".");
    AppendRecord(records, DT_UNKNOWN, "..");
    AppendRecord(records, DT_UNKNOWN, "sub");
    AppendRecord(records, DT_UNKNOWN, "file");
    AppendRecord(records, DT_UNKNOWN, "link");  // a link to a folder is a file
    AppendRecord(records, DT_UNKNOWN, "gone");  // removed since it was listed
    // A known type does not give the size, so a regular file still needs its status and is dropped
    // when that fails.
    AppendRecord(records, DT_REG, "gone-too");  // the same, of a known type
    // No such folder exists on the disk; its name is listed because the type alone decides.
    AppendRecord(records, DT_DIR, "typed-dir"); // not looked at

    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    ASSERT_GE(folder, 0);
    std::vector<FileFigures> files;
    std::string names;
    std::atomic<bool> cancel{false};
    EXPECT_TRUE(DecodeFolderRecords(folder, records.data(), records.size(), files, names, cancel));
    EXPECT_EQ(SplitNames(names), (std::vector<std::string>{"sub", "typed-dir"}));
    std::vector<std::uint64_t> sizes;
    for (const FileFigures& file : files)
        sizes.push_back(file.m_nSize);
    std::sort(sizes.begin(), sizes.end());
    // The link's text has 3 bytes and the file 5000. Neither of the two missing entries leaves a
    // figure behind.
    EXPECT_EQ(sizes, (std::vector<std::uint64_t>{3, 5000}));

    // The decoder answers false when cancelled, where ReadFolder answers true. The vector is
    // emptied first, so that the check after it speaks of this call alone.
    cancel = true;
    files.clear();
    EXPECT_FALSE(DecodeFolderRecords(folder, records.data(), records.size(), files, names, cancel));
    EXPECT_TRUE(files.empty());
    fileSystem.CloseFolder(folder);
}

// Lengths are st_size, used space is the blocks allocated; the identity of a
// file is kept only when it has several links.
TEST(PosixFileSystemTest, FileFiguresAreLengthAndAllocatedSpace) {
    TempFolder root;
    // 10 GiB in length with nothing written, so length and allocated space lie far apart.
    root.File("sparse", 10ull << 30);
    root.Write("data", std::string(10000, 'd'));
    ASSERT_EQ(link((root / "data").c_str(), (root / "data-link").c_str()), 0);
    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root.Path());
    std::vector<FileFigures> files;
    std::string names;
    const std::atomic<bool> cancel{false};
    ASSERT_TRUE(fileSystem.ReadFolder(folder, files, names, cancel, nullptr));
    fileSystem.CloseFolder(folder);
    ASSERT_EQ(files.size(), 3u);
    // The order of the listing is not fixed, so the sparse file is known by its size. The other
    // two entries are two names of one file and must both match its status.
    for (const FileFigures& file : files) {
        if (file.m_nSize == 10ull << 30) {
            EXPECT_LT(file.m_nAllocated, 64u * 1024) << "a hole takes no space";
            EXPECT_FALSE(file.m_bLinked);
            continue;
        }
        struct stat status {};
        ASSERT_EQ(stat((root / "data").c_str(), &status), 0);
        EXPECT_EQ(file.m_nSize, 10000u);
        EXPECT_EQ(file.m_nAllocated, static_cast<std::uint64_t>(status.st_blocks) * 512);
        EXPECT_TRUE(file.m_bLinked);
        EXPECT_EQ(file.m_nInode, status.st_ino);
        EXPECT_EQ(file.m_nDevice, status.st_dev);
    }
}

// A folder that cannot be listed is a failure; an empty one is a listing.
TEST(PosixFileSystemTest, ListingFailureIsNotAnEmptyListing) {
    TempFolder root;
    root.Folder("empty");
    root.File("file", 1);
    CPosixFileSystem fileSystem;
    std::vector<FileFigures> files;
    std::string names;
    const std::atomic<bool> cancel{false};
    // The good case comes first with the same vector and string, and leaves both empty for the
    // checks at the end.
    const int empty = fileSystem.OpenFolder(root / "empty");
    EXPECT_TRUE(fileSystem.ReadFolder(empty, files, names, cancel, nullptr));
    fileSystem.CloseFolder(empty);
    // Opened directly, since OpenFolder would refuse a file and there would be no descriptor to
    // list.
    const int file = open((root / "file").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_FALSE(fileSystem.ReadFolder(file, files, names, cancel, nullptr)); // not a folder
    close(file);
    EXPECT_TRUE(files.empty());
    EXPECT_TRUE(names.empty());
}

// Makes every open of this process fail with `error`, as the kernel would:
// for the forked child of a test only.
bool FailEveryOpen(int error) {
    // The low 16 bits of the filter's answer carry the error number that the refused call reports.
    const auto fail = static_cast<std::uint32_t>(SECCOMP_RET_ERRNO | (error & SECCOMP_RET_DATA));
    // The program loads the number of the system call and compares it. On a match it goes on to
    // the next line, which fails the call; otherwise it skips that line. Calls that match nothing
    // are let through. Some architectures have no plain open call, hence the condition.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_openat, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail),
#ifdef SYS_open
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_open, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, fail),
#endif
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    const sock_fprog filter{static_cast<unsigned short>(std::size(program)), program};
    // Without special rights the kernel takes a filter only after the first call has given up
    // gaining new ones. A filter cannot be removed again, so it would stay with the process to its
    // end.
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
           prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// A process out of descriptors (EMFILE) and a system out of them (ENFILE)
// are both a lack of descriptors, which the walk waits out or retries; any
// other failure is the folder's.
TEST(PosixFileSystemTest, FailedOpensSayWhetherDescriptorsRanShort) {
    TempFolder root;
    root.Folder("sub");
    CPosixFileSystem fileSystem;
    // Opened before the fork: the child inherits the descriptor and needs it for the relative
    // opens, when it can no longer open anything itself.
    const int folder = fileSystem.OpenFolder(root / "sub");
    ASSERT_GE(folder, 0);
    const struct {
        int m_nError;
        int m_nResult;
    } cases[] = {
        {EMFILE, CFileSystem::NO_DESCRIPTOR},
        {ENFILE, CFileSystem::NO_DESCRIPTOR},
        {EACCES, CFileSystem::NO_FOLDER},
        {ENOENT, CFileSystem::NO_FOLDER},
    };
    // A new child for each error, because a filter lasts as long as its process.
    for (const auto& c : cases) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (!FailEveryOpen(c.m_nError))
                _exit(3);
            // All three ways to open a folder must tell the two kinds of failure apart alike.
            const bool sound = fileSystem.OpenFolder(root.Path()) == c.m_nResult &&
                               fileSystem.OpenSubfolder(folder, "..") == c.m_nResult &&
                               fileSystem.OpenParent(folder) == c.m_nResult;
            // _exit runs no destructors, so the child does not delete the temporary folder its
            // parent still uses. Status 1 means a wrong answer, 3 that the failure could not be
            // set up.
            _exit(sound ? 0 : 1);
        }
        int exitStatus = 0;
        waitpid(child, &exitStatus, 0);
        EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0)
            << std::strerror(c.m_nError) << ": " << exitStatus;
    }
    fileSystem.CloseFolder(folder);
}

TEST(PosixFileSystemTest, ParentAndLackOfDescriptors) {
    TempFolder root;
    root.Folder("sub");
    CPosixFileSystem fileSystem;
    const int folder = fileSystem.OpenFolder(root / "sub");
    const int parent = fileSystem.OpenParent(folder);
    FolderIdentity viaParent, direct;
    ASSERT_TRUE(fileSystem.GetIdentity(parent, viaParent));
    struct stat status {};
    ASSERT_EQ(stat(root.Path().c_str(), &status), 0);
    // The folder was opened as "sub", so the parent must be the temporary folder itself.
    EXPECT_EQ(viaParent.m_nInode, status.st_ino);
    fileSystem.CloseFolder(parent);

    // In a child whose limit leaves no descriptor free, every open says so.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // dup takes the lowest free number, and closing it frees that number again. The limit is
        // one more than the highest number allowed: with 0 to 4 in use, lowest is 5, and a limit
        // of 5 leaves no room for another.
        const int lowest = dup(0);
        close(lowest);
        const rlimit limit{static_cast<rlim_t>(lowest), static_cast<rlim_t>(lowest)};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(3);
        // The descriptor opened before the limit fell stays usable, so the relative opens fail for
        // want of a new number and not because of their starting folder.
        const bool sound = fileSystem.GetDescriptorLimit() == static_cast<std::size_t>(lowest) &&
                           fileSystem.OpenFolder(root.Path()) == CFileSystem::NO_DESCRIPTOR &&
                           fileSystem.OpenSubfolder(folder, "..") == CFileSystem::NO_DESCRIPTOR &&
                           fileSystem.OpenParent(folder) == CFileSystem::NO_DESCRIPTOR;
        _exit(sound ? 0 : 1);
    }
    int exitStatus = 0;
    waitpid(child, &exitStatus, 0);
    EXPECT_TRUE(WIFEXITED(exitStatus) && WEXITSTATUS(exitStatus) == 0) << exitStatus;
    fileSystem.CloseFolder(folder);
}

TEST(PosixFileSystemTest, ProbeFolderGivesTheReason) {
    TempFolder root;
    root.File("file", 1);
    CPosixFileSystem fileSystem;
    EXPECT_EQ(fileSystem.ProbeFolder(root.Path()), 0);
    // The probe returns the error number itself, 0 for a folder that opens. OpenFolder, checked
    // last, tells only that it failed.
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
    // Opened before HOME is changed: the kind must follow the variable as it is at the time of the
    // question.
    const int home = fileSystem.OpenFolder(root / "home");
    {
        const ScopedEnv homeHere("HOME", root / "home");
        EXPECT_EQ(fileSystem.GetRootIconKind(plain), ICON_FOLDER);
        EXPECT_EQ(fileSystem.GetRootIconKind(home), ICON_HOME_FOLDER);
    }
    {
        // Takes HOME away until the end of the block. The same descriptor that was the home folder
        // above is then an ordinary one.
        const ScopedEnv noHome("HOME", std::nullopt);
        FolderIdentity identity;
        EXPECT_FALSE(fileSystem.GetHomeIdentity(identity));
        EXPECT_EQ(fileSystem.GetRootIconKind(home), ICON_FOLDER);
    }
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
    // Printed in hexadecimal on failure, to match the way the table is written.
    for (const Case& c : cases)
        EXPECT_EQ(IsNetworkFileSystemType(c.m_nMagic), c.m_bNetwork) << std::hex << c.m_nMagic;
}

TEST(PosixFileSystemTest, VolumeFigures) {
    TempFolder root;
    CPosixFileSystem fileSystem;
    const VolumeFigures figures = fileSystem.GetVolumeFigures(root.Path());
    EXPECT_TRUE(figures.m_bValid);
    EXPECT_GT(figures.m_nClusterSize, 0u);
    EXPECT_GE(figures.m_nTotal, figures.m_nFreeAvailable);
    // A path that cannot be asked about is marked in the result and not reported in another way.
    EXPECT_FALSE(fileSystem.GetVolumeFigures(root / "missing").m_bValid);

    // The volume's own figures in fragment-size units. Other programs (and
    // the tests running beside this one) write to the volume meanwhile, so
    // the live figures may differ from the readings around them by what they
    // wrote: 256 MiB of slack, far less than the reserved blocks (5 % of an
    // ext4 volume) that taking free space from the wrong field would add.
    struct statvfs before {};
    ASSERT_EQ(statvfs(root.Path().c_str(), &before), 0);
    const VolumeFigures live = fileSystem.GetVolumeFigures(root.Path());
    struct statvfs after {};
    ASSERT_EQ(statvfs(root.Path().c_str(), &after), 0);
    const std::uint64_t unit = before.f_frsize;
    // The total is compared exactly, as writing files moves only the used and the free space.
    EXPECT_EQ(live.m_nTotal, before.f_blocks * unit);
    constexpr std::uint64_t kSlack = std::uint64_t{256} << 20;
    // Others may write or delete in between, so either reading can be the larger one. The slack is
    // added on both sides and never subtracted, since an unsigned value below it would wrap round.
    const auto near = [&](std::uint64_t value, std::uint64_t a, std::uint64_t b) {
        return value + kSlack >= std::min(a, b) && value <= std::max(a, b) + kSlack;
    };
    EXPECT_TRUE(near(live.m_nUsed, (before.f_blocks - before.f_bfree) * unit,
                     (after.f_blocks - after.f_bfree) * unit));
    EXPECT_TRUE(near(live.m_nFreeAvailable, before.f_bavail * unit, after.f_bavail * unit));

    // Reserved blocks are free, not used: a volume with 100 blocks of 4 KB
    // (fragments of 1 KB), 30 free and 20 available has 70 in use.
    struct statvfs reserved {};
    reserved.f_bsize = 4096;
    // The counts are in fragments, not in blocks. The two sizes differ here so that a mix-up
    // shows: 70 * 1024 is 71,680, while 70 * 4096 would be four times that.
    reserved.f_frsize = 1024;
    reserved.f_blocks = 100;
    reserved.f_bfree = 30;
    reserved.f_bavail = 20;
    const VolumeFigures fromReserved = FiguresFromStatvfs(reserved);
    // Used is 100 - 30 = 70. Taking the available 20 from the total instead would give 80 and
    // count the 10 reserved blocks as used, though they belong to neither figure.
    EXPECT_EQ(fromReserved.m_nUsed, 70u * 1024);
    EXPECT_EQ(fromReserved.m_nFreeAvailable, 20u * 1024);
    EXPECT_EQ(fromReserved.m_nTotal, 100u * 1024);
    EXPECT_EQ(fromReserved.m_nClusterSize, 1024u);

    // Only the top folder of a volume measures against the volume.
    root.Folder("below");
    // The root is the top of its volume, while "below" lies on the same volume as its parent.
    EXPECT_TRUE(fileSystem.GetVolumeFigures("/").m_bIsVolumeTop);
    EXPECT_FALSE(fileSystem.GetVolumeFigures(root / "below").m_bIsVolumeTop);
}

} // namespace
