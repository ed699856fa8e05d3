/*
 * Checks that a folder recorded by a scan can be opened again later only if every level on the way
 * to it is still the same folder. Each test scans a small real tree, finds the records by path and
 * calls WalkDownTo on one. The second test changes the disk between scan and walk, so the records
 * hold identities that no longer match.
 */
#include "platform/fs/FolderWalkDown.h"

#include "model/Tree.h"
#include "platform/fs/posix/PosixFileSystem.h"
#include "scan/DriveScan.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using testfs::TempFolder;

// EXPECT and not ASSERT, because a fatal check can only be used in a function that returns
// nothing.
std::unique_ptr<CSortableTree> Scan(const std::string& root, std::size_t threads) {
    auto tree = std::make_unique<CSortableTree>();
    CPosixFileSystem fileSystem;
    CDriveScan scan(root, tree.get(), &fileSystem, threads);
    EXPECT_EQ(scan.Run(), 0);
    return tree;
}

// The pointers lead into the tree, so the map must not be used after the tree is gone.
std::map<std::string, const FolderInfo*> NodesByPath(const CSortableTree& tree) {
    std::map<std::string, const FolderInfo*> nodes;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        nodes[it.GetData()->GetPath()] = it.GetData();
    return nodes;
}

void MakeFixture(const TempFolder& temp) {
    temp.Folder("root");
    temp.Folder("root/a");
    temp.Folder("root/a/b");
    temp.Folder("root/a/b/c");
    temp.Folder("root/a/sibling");
    temp.File("root/a/b/c/file", 10);
    // The same names elsewhere, for a link or a copy to lead to.
    temp.Folder("outside");
    temp.Folder("outside/b");
    temp.Folder("outside/b/c");
}

// A failed check here ends only this helper, not the test that called it.
void Rename(const std::string& from, const std::string& to) {
    ASSERT_EQ(std::rename(from.c_str(), to.c_str()), 0) << from;
}

TEST(FolderWalkDownTest, EveryScannedFolderReopensAsItself) {
    // Identities must be recorded the same way by one thread and by several.
    for (std::size_t threads : {1, 4}) {
        TempFolder temp;
        MakeFixture(temp);
        const auto tree = Scan(temp / "root", threads);
        const auto nodes = NodesByPath(*tree);
        // root, a, b, c and sibling; the folders under "outside" are not below the scanned root.
        ASSERT_EQ(nodes.size(), 5u);
        for (const auto& [path, info] : nodes) {
            struct stat status {};
            ASSERT_EQ(lstat(path.c_str(), &status), 0) << path;
            EXPECT_EQ(info->m_nDevice, static_cast<std::uint64_t>(status.st_dev)) << path;
            EXPECT_EQ(info->m_nInode, static_cast<std::uint64_t>(status.st_ino)) << path;

            const WalkDownResult result = WalkDownTo(*info);
            ASSERT_TRUE(result) << result.Describe();
            struct stat opened {};
            ASSERT_EQ(fstat(result.m_Folder.Get(), &opened), 0);
            // The opened descriptor itself is compared, which shows that the walk ended at the
            // recorded folder and not just at one with its name.
            EXPECT_EQ(opened.st_ino, status.st_ino) << path;
        }
    }
}

TEST(FolderWalkDownTest, RefusesWhereAnyLevelChanged) {
    struct Case {
        const char* m_szName;
        std::function<void(const TempFolder&)> m_fnChange;
        WalkDownFailure m_Failure;
        const char* m_szWhere; // the level it stops at, under the temporary folder
    };
    const Case cases[] = {
        {"middle level swapped for a link to a copy outside",
         [](const TempFolder& t) {
             Rename(t / "root/a/b", t / "root/a/b.old");
             t.Link(t / "outside/b", "root/a/b");
         },
         WalkDownFailure::BecameLink, "root/a/b"},
        {"the folder itself swapped for a link",
         [](const TempFolder& t) {
             Rename(t / "root/a/b/c", t / "root/a/b/c.old");
             t.Link(t / "outside/b/c", "root/a/b/c");
         },
         WalkDownFailure::BecameLink, "root/a/b/c"},
        {"middle level replaced by another folder of the same name",
         [](const TempFolder& t) {
             // The newcomer has a "c" of its own, so a walk by names alone would succeed. Only the
             // recorded identity tells the two apart.
             Rename(t / "root/a/b", t / "root/a/b.old");
             Rename(t / "outside/b", t / "root/a/b");
         },
         WalkDownFailure::Replaced, "root/a/b"},
        {"middle level replaced by a file",
         [](const TempFolder& t) {
             Rename(t / "root/a/b", t / "root/a/b.old");
             t.File("root/a/b");
         },
         WalkDownFailure::NotFolder, "root/a/b"},
        {"middle level gone",
         [](const TempFolder& t) { Rename(t / "root/a/b", t / "outside/gone"); },
         WalkDownFailure::Gone, "root/a/b"},
        {"root replaced",
         [](const TempFolder& t) {
             // The old folder is renamed rather than deleted: it keeps its inode number in use, so
             // the new one cannot be given the same number.
             Rename(t / "root", t / "root.old");
             t.Folder("root");
         },
         WalkDownFailure::Replaced, "root"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_szName);
        TempFolder temp;
        MakeFixture(temp);
        const auto tree = Scan(temp / "root", 1);
        const auto nodes = NodesByPath(*tree);
        const FolderInfo* target = nodes.at(temp / "root/a/b/c");
        // The change has to come after the scan, or the scan would record the new state.
        c.m_fnChange(temp);

        const WalkDownResult result = WalkDownTo(*target);
        EXPECT_EQ(result.m_Failure, c.m_Failure);
        // The path names the level where the walk stopped, not the target: with b swapped it is
        // root/a/b, although root/a/b/c was asked for.
        EXPECT_EQ(result.m_strPath, temp / c.m_szWhere);
        EXPECT_FALSE(result.m_Folder);
        EXPECT_NE(result.Describe().find(temp / c.m_szWhere), std::string::npos);
        // An untouched branch still reopens.
        EXPECT_TRUE(WalkDownTo(*nodes.at(temp / "root/a/sibling")) ||
                    c.m_Failure == WalkDownFailure::Replaced);
    }
}

TEST(FolderWalkDownTest, ARecordWithoutIdentityIsRefused) {
    TempFolder temp;
    FolderInfo root;
    root.SetPath(temp.Path()); // as a scan read from a file makes it
    const WalkDownResult result = WalkDownTo(root);
    // The folder exists, but a record with no device and inode has nothing to compare it with.
    EXPECT_EQ(result.m_Failure, WalkDownFailure::NotScanned);
    EXPECT_FALSE(result.m_Folder);
}

} // namespace
