/*
 * Checks the file records a drive scan keeps for each folder, and the last change it works out,
 * against a separate walk with readdir and lstat. MakeTree builds the tree, Walk fills a map from
 * folder path to expected files and newest time, and the first test compares each scanned folder
 * with its entry at several thread counts. The second test scans the same tree with and without
 * kept files and expects equal folder figures. The tree must not change between the reference walk
 * and the scans, since times and listing order are compared exactly.
 */
#include "FakeFileSystem.h"
#include "scan/DriveScan.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#endif

namespace {

#ifndef _WIN32

using testfs::TempFolder;

// A file as lstat sees it, in the fields the tree keeps.
struct ExpectedFile {
    std::string m_strName;
    std::uint64_t m_nSize;
    std::uint64_t m_nUsed;
    std::int64_t m_nMtime;
    EntryKind m_nKind;
    bool m_bHardLinked;
    // Also supplies the == that compares whole vectors of files, field by field.
    auto operator<=>(const ExpectedFile&) const = default;
};

// The values are matched to ExpectedFile by position, so both must keep the same field order.
ExpectedFile FromRecord(const FileRecord& file) {
    return {
        std::string(file.GetName()), file.m_nSize, file.m_nUsedSize, file.m_nMtime, file.m_nKind,
        file.m_bHardLinked};
}

// The reference: a folder's files from readdir and lstat in listing order,
// and its last change over everything below it.
struct Reference {
    std::vector<ExpectedFile> m_vFiles;
    std::int64_t m_nLastChange = 0;
};

// Fills one entry for the folder and one for each folder below it, and returns the newest time
// found in that branch so that the caller can fold it into its own.
std::int64_t Walk(const std::string& path, std::map<std::string, Reference>& out) {
    Reference& folder = out[path];
    struct stat own {};
    lstat(path.c_str(), &own);
    // Starts from the folder's own time, so an empty folder still has a last change.
    std::int64_t newest = own.st_mtim.tv_sec;
    std::vector<std::string> subfolders;
    DIR* dir = opendir(path.c_str());
    while (const dirent* entry = readdir(dir)) {
        // Copied, because the next readdir may overwrite the entry.
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat status {};
        lstat((path + "/" + name).c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            // Subfolders wait until the listing is closed, so only one directory stream is open
            // however deep the tree is. Their times come in through the recursion.
            subfolders.push_back(name);
            continue;
        }
        // lstat does not follow links, so a link is seen as itself; the FIFO falls to Other.
        const EntryKind kind = S_ISREG(status.st_mode)   ? EntryKind::Regular
                               : S_ISLNK(status.st_mode) ? EntryKind::SymbolicLink
                                                         : EntryKind::Other;
        // On Linux st_blocks counts 512-byte units whatever the file system's block size. More
        // than one name marks a file as hard linked, so "top" and its two other names all carry
        // the flag.
        folder.m_vFiles.push_back({name, static_cast<std::uint64_t>(status.st_size),
                                   static_cast<std::uint64_t>(status.st_blocks) * 512,
                                   status.st_mtim.tv_sec, kind, status.st_nlink > 1});
        newest = std::max<std::int64_t>(newest, status.st_mtim.tv_sec);
    }
    closedir(dir);
    for (const std::string& name : subfolders)
        newest = std::max(newest, Walk(path + "/" + name, out));
    out[path].m_nLastChange = newest;
    return newest;
}

void SetMtime(const std::string& path, std::int64_t seconds) {
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    // Sets a link's own time rather than its target's. A failure ends this helper only.
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
}

// Regular files, links, a FIFO, hard links within and across folders, and
// times that make the newest change lie deep down in one branch.
void MakeTree(const TempFolder& root) {
    root.Folder("a");
    root.Folder("a/b");
    root.Folder("a/b/c");
    root.Folder("old");
    root.Folder("wide");
    root.File("top", 5000);
    root.File("a/b/c/deep", 12345);
    root.File("old/kept", 100);
    root.Link("../top", "a/link");
    ASSERT_EQ(mkfifo((root / "a/fifo").c_str(), 0644), 0);
    // Sizes run from 0 to 299, the empty file included. The newest of these times, 1'000'000'299,
    // stays below the 1'100'000'000 given to "wide" later, so there the folder's own time decides.
    for (int i = 0; i < 300; ++i) {
        root.File("wide/f" + std::to_string(i), static_cast<std::uint64_t>(i));
        SetMtime(root / ("wide/f" + std::to_string(i)), 1'000'000'000 + i);
    }
    // Three names for one file, in the root, a/b and old. They share one inode, so setting the
    // time of "top" below sets it for all three.
    ASSERT_EQ(link((root / "top").c_str(), (root / "a/b/second").c_str()), 0);
    ASSERT_EQ(link((root / "top").c_str(), (root / "old/third").c_str()), 0);
    for (const char* path : {"top", "a/link", "a/fifo", "old/kept"})
        SetMtime(root / path, 1'000'000'000);
    // The newest time of all; it must rise through a/b/c, a/b and a up to the root.
    SetMtime(root / "a/b/c/deep", 1'700'000'000);
    // Folders last: adding entries above changed their times.
    for (const char* path : {"a/b/c", "a/b", "a", "old", "wide", ""})
        SetMtime(root / path, 1'100'000'000);
    // Newer than the files in "old" but older than "deep", so it decides for "old" and not for the
    // root.
    SetMtime(root / "old", 1'200'000'000);
}

#endif

TEST(KeptFilesTest, EveryFileOfEveryFolderWithItsFiguresAndTheLastChange) {
#ifdef _WIN32
    GTEST_SKIP() << "the reference reads POSIX lstat, and the tree needs a FIFO and utimensat";
#else
    TempFolder root;
    MakeTree(root);
    std::map<std::string, Reference> reference;
    Walk(root.Path(), reference);
    for (const std::size_t threads : {1u, 2u, 8u}) {
        CSortableTree tree;
        CFakeFileSystem fileSystem;
        // SetKeepFiles is not called here, so the test also relies on files being kept by default.
        CDriveScan scan(root.Path(), &tree, &fileSystem, threads);
        ASSERT_EQ(scan.Run(), 0);
        std::set<std::string> seen;
        std::map<std::pair<std::uint64_t, std::string>, int> countedLinks;
        std::uint64_t countedSize = 0;
        for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
            const FolderInfo& info = *it.GetData();
            const std::string path = info.GetPath();
            // Must come before the reference[path] lookups: on an unknown path those would insert
            // an empty entry and upset the size check at the end.
            ASSERT_TRUE(reference.count(path)) << path;
            seen.insert(path);
            std::vector<ExpectedFile> files;
            for (const FileRecord& file : info.GetFiles()) {
                files.push_back(FromRecord(file));
                // A file with several names must add its size once: "top" gives 5000, not 15000.
                if (file.m_bCounted)
                    countedSize += file.m_nSize;
                // Keyed by size, not by name, so any of the three names may be the counted one.
                if (file.m_bHardLinked && file.m_bCounted)
                    ++countedLinks[{file.m_nSize, "linked"}];
            }
            // The order counts too: files must stand as readdir listed them.
            EXPECT_EQ(files, reference[path].m_vFiles) << path << ", " << threads << " threads";
            EXPECT_EQ(info.m_nLastChange, reference[path].m_nLastChange)
                << path << ", " << threads << " threads";
        }
        // Each path seen is known to be in the reference, so equal sizes mean that no folder was
        // missed.
        EXPECT_EQ(seen.size(), reference.size());
        // Of the three names of "top", one counts; the counted files are the root's size.
        EXPECT_EQ(countedLinks,
                  (std::map<std::pair<std::uint64_t, std::string>, int>{{{5000, "linked"}, 1}}));
        EXPECT_EQ(countedSize, tree.Begin().GetData()->m_nSize) << threads << " threads";
        EXPECT_EQ(tree.Begin().GetData()->m_nLastChange, 1'700'000'000);
    }
#endif
}

// Not keeping files changes no figure of any folder.
TEST(KeptFilesTest, WithoutFilesTheFiguresStay) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree needs a FIFO and utimensat, which Windows lacks";
#else
    TempFolder root;
    MakeTree(root);
    for (const std::size_t threads : {1u, 4u}) {
        // Indexed by the keep flag: 0 without files, 1 with them.
        std::vector<
            std::tuple<std::string, std::uint64_t, std::uint64_t, std::uint32_t, std::int64_t>>
            figures[2];
        for (const bool keep : {false, true}) {
            CSortableTree tree;
            CFakeFileSystem fileSystem;
            CDriveScan scan(root.Path(), &tree, &fileSystem, threads);
            scan.SetKeepFiles(keep);
            ASSERT_EQ(scan.Run(), 0);
            for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
                const FolderInfo& info = *it.GetData();
                // Without keeping, the list must be empty everywhere; with it, exactly where the
                // file count is zero.
                EXPECT_EQ(info.GetFiles().empty(), !keep || info.m_nFileCount == 0);
                figures[keep].emplace_back(info.GetPath(), info.m_nSize, info.m_nUsedSize,
                                           info.m_nFileCount, info.m_nLastChange);
            }
        }
        // Compares vectors, so the folders must also come in the same list order in both scans.
        EXPECT_EQ(figures[0], figures[1]) << threads << " threads";
    }
#endif
}

} // namespace
