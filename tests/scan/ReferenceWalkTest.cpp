// The scan's tree, folder for folder, against the plain recursive walk of
// tests/support at every worker count.
#include "platform/fs/ScanThreads.h"
#include "scan/DriveScan.h"
#include "support/TempFolder.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifndef _WIN32
#include "support/ReferenceWalk.h"

#include <fcntl.h>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32
using testfs::ReferenceRow;
using testfs::TempFolder;

// Scans into a fresh tree and flattens it in preorder. The caller compares the vectors element by
// element, so a folder in another position fails just as a wrong figure does.
std::vector<ReferenceRow> ScannedRows(const std::string& root, std::size_t threads) {
    CSortableTree tree;
    CDriveScan scan(root, &tree, nullptr, threads);
    // EXPECT rather than ASSERT, because a fatal assertion can only stand in a function that
    // returns void.
    EXPECT_EQ(scan.Run(), 0);
    std::vector<ReferenceRow> rows;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it) {
        const FolderInfo& info = *it.GetData();
        rows.push_back({info.GetPath(), info.m_nSize, info.m_nUsedSize, info.m_nFilesSize,
                        info.m_nFilesUsedSize, info.m_nFolderCount, info.m_nFileCount});
    }
    return rows;
}

void MakeMixed(const TempFolder& root) {
    root.File("top", 5000);
    for (const std::string& name :
         std::vector<std::string>{"new\nline", "bad\xff\xfe", std::string(255, 'x'), "z", "a"}) {
        root.Folder(name);
        // One byte more than 4096, so with 4 KiB blocks the used size differs from the length.
        root.File(name + "/" + name, 4097);
        root.Folder(name + "/inner");
        root.File(name + "/inner/f", 3);
    }
    root.Folder("links");
    // This link leads back to the root: a walk that followed it would go round in a loop.
    root.Link("..", "links/up");
    root.Link("../top", "links/file");
    ASSERT_EQ(mkfifo((root / "links/fifo").c_str(), 0644), 0);
    root.Folder("wide");
    for (int i = 0; i < 300; ++i) {
        root.Folder("wide/w" + std::to_string(i));
        // Every third folder gets a file, 100 in all, from 0 bytes in w0 to 2990 in w299; the
        // other 200 stay empty.
        if (i % 3 == 0)
            root.File("wide/w" + std::to_string(i) + "/f", static_cast<std::uint64_t>(i) * 10);
    }
    root.Folder("empty");
}

// Links within a folder and across folders, met in either order of the walk.
void MakeHardLinks(const TempFolder& root) {
    for (const char* folder : {"a", "a/inner", "b", "c", "c/deep"})
        root.Folder(folder);
    root.File("a/inner/data", 100'000);
    root.File("c/deep/other", 9000);
    // With the original, the file now has five names, in the root, a, a/inner, b and c, so the
    // folder its size is credited to depends on which name counts as the first.
    for (const char* name : {"top-link", "a/inner/same", "b/again", "c/third"})
        ASSERT_EQ(link((root / "a/inner/data").c_str(), (root / name).c_str()), 0);
    ASSERT_EQ(link((root / "c/deep/other").c_str(), (root / "a/early").c_str()), 0);
}

// Holes: the used size is what the file occupies, not its length.
void MakeSparse(const TempFolder& root) {
    root.Folder("s");
    for (const char* name : {"s/hole", "s/tail"}) {
        const int fd = open((root / name).c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Extends the file to 50,000,000 bytes without writing any data.
        ASSERT_EQ(ftruncate(fd, 50'000'000), 0);
        if (std::string(name) == "s/tail") {
            // Offset 49,999,999 is the last byte, so the length stays the same while the end of
            // the file now holds data.
            ASSERT_EQ(pwrite(fd, "x", 1, 49'999'999), 1);
        }
        close(fd);
    }
}

// A chain with a sibling at every level: deeper than any descriptor window.
void MakeDeepChain(const TempFolder& root) {
    std::string path;
    for (int i = 0; i < 400; ++i) {
        root.Folder(path + "d");
        root.Folder(path + "s");
        // The length is the level's number, so a file credited to the wrong level changes that
        // level's figures.
        root.File(path + "s/f", static_cast<std::uint64_t>(i));
        // Only the d branch goes deeper. After 400 rounds there are 801 folders with the root.
        path += "d/";
    }
}

#endif

TEST(ReferenceWalkTest, EveryFolderAsThePlainWalkSeesItAtAnyWorkerCount) {
#ifdef _WIN32
    GTEST_SKIP() << "the oracle walk reads POSIX opendir and lstat, and the fixture needs a FIFO";
#else
    const struct {
        const char* m_szName;
        std::function<void(const TempFolder&)> m_fnMake;
    } fixtures[] = {
        {"mixed", MakeMixed},
        {"hard links", MakeHardLinks},
        {"sparse", MakeSparse},
        {"deep chain", MakeDeepChain},
    };
    for (const auto& fixture : fixtures) {
        // A new root for each fixture, so that no fixture's folders appear in another's rows.
        TempFolder root;
        fixture.m_fnMake(root);
        const std::vector<ReferenceRow> expected = testfs::CReferenceWalk().Walk(root.Path());
        // Without this, an empty walk and an empty scan would compare equal and the test would
        // pass on nothing.
        ASSERT_GT(expected.size(), 1u) << fixture.m_szName;
        // The elements are all std::size_t because the braced list must deduce a single type. The
        // default may repeat one of the fixed counts, which only repeats a scan.
        for (const std::size_t threads :
             {std::size_t{1}, std::size_t{2}, std::size_t{4}, std::size_t{8}, DefaultScanThreads()})
            EXPECT_EQ(ScannedRows(root.Path(), threads), expected)
                << fixture.m_szName << ", " << threads << " workers";
    }
#endif
}

} // namespace
