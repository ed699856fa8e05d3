#include "scan/EntrySink.h"

#include "DirectWalk.h"
#include "FakeFileSystem.h"
#include "scan/DriveScan.h"
#include "support/GeneratedTree.h"
#include "support/Repeats.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#ifndef _WIN32
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testfs::TempFolder;

// Every event as one line of text, in the order it came.
class CRecordingSink : public CEntrySink {
public:
    void BeginFolder(std::string_view name, const FolderEntry& folder) override {
        m_vEvents.push_back("begin " + std::string(name) + (folder.m_bIncomplete ? " partly" : ""));
        m_vFolderEntries.push_back(folder);
    }
    void AddFile(std::string_view name, const FileFigures& file) override {
        std::string event = "file " + std::string(name) + " " + std::to_string(file.m_nSize);
        if (file.m_bLinked)
            event += " links " + std::to_string(file.m_nLinks);
        if (file.m_bSpecial)
            event += " special";
        m_vEvents.push_back(event);
    }
    void AddUnwalkedFolder(std::string_view name, UnwalkedReason reason,
                           std::uint64_t device) override {
        static const char* const kReasons[] = {"walked", "other-volume", "loop", "unreadable",
                                               "changed"};
        m_vEvents.push_back("unwalked " + std::string(name) + " " +
                            kReasons[static_cast<int>(reason)] + (device != 0 ? " dev" : ""));
    }
    void EndFolder() override { m_vEvents.push_back("end"); }

    std::vector<std::string> m_vEvents;
    std::vector<FolderEntry> m_vFolderEntries;
};

#ifndef _WIN32
// What the walk must deliver, from readdir and lstat: pre-order, a folder's
// files before its subfolders, both in listing order.
void ExpectedEvents(const std::string& path, const std::string& name,
                    std::vector<std::string>& events) {
    events.push_back("begin " + name);
    std::vector<std::string> folders;
    DIR* dir = opendir(path.c_str());
    while (dirent* entry = readdir(dir)) {
        const std::string child = entry->d_name;
        if (child == "." || child == "..")
            continue;
        struct stat status {};
        lstat((path + "/" + child).c_str(), &status);
        if (S_ISDIR(status.st_mode)) {
            folders.push_back(child);
            continue;
        }
        std::string event = "file " + child + " " + std::to_string(status.st_size);
        if (status.st_nlink > 1)
            event += " links " + std::to_string(status.st_nlink);
        if (!S_ISREG(status.st_mode))
            event += " special";
        events.push_back(event);
    }
    closedir(dir);
    for (const std::string& folder : folders)
        ExpectedEvents(path + "/" + folder, folder, events);
    events.push_back("end");
}
#endif

void Scan(const std::string& root, CEntrySink& sink, CFileSystem* fileSystem = nullptr,
          std::size_t threads = 1, const std::string& spillFolder = {},
          std::size_t heldBytes = CDriveScan::kHeldBytes,
          std::size_t tailPiece = CDriveScan::kTailPiece) {
    CSortableTree tree;
    CDriveScan scan(root, &tree, fileSystem, threads);
    scan.SetEntrySink(&sink, spillFolder, heldBytes, tailPiece);
    scan.Run();
    EXPECT_EQ(scan.GetError(), 0);
}

#ifndef _WIN32
void MakeTree(const TempFolder& root) {
    for (const char* folder : {"a", "a/b", "a/b/c", "a/empty", "d", "d/e"})
        root.Folder(folder);
    for (int i = 0; i < 12; ++i)
        root.Write("a/f" + std::to_string(i), std::string(static_cast<std::size_t>(i) * 7, 'x'));
    root.Write("top", "12345");
    root.Write("a/b/c/deep", "z");
    root.Write("d/e/name with\ttab\nand newline", "nl");
    ASSERT_EQ(link((root / "top").c_str(), (root / "d/top-link").c_str()), 0);
    root.Link("a", "link-to-a"); // a file of its own, never followed
}
#endif

// The parallel walk hands the entries on in the one-thread walk's order.
TEST(EntrySinkTest, EntriesComeInTheWalksPreOrderWithFilesBeforeSubfolders) {
#ifdef _WIN32
    GTEST_SKIP() << "the expected events come from POSIX readdir and lstat";
#else
    TempFolder root;
    MakeTree(root);
    std::vector<std::string> expected;
    ExpectedEvents(root.Path(), root.Path(), expected);
    for (const std::size_t threads : {1u, 2u, 4u}) {
        CRecordingSink sink;
        Scan(root.Path(), sink, nullptr, threads);
        EXPECT_EQ(sink.m_vEvents, expected) << threads << " threads";
    }
#endif
}

// Many folders, so that workers take work from one another and list folders
// ahead of the frontier; several runs, since which worker lists what varies.
// What is left when the walk ends goes in pieces gathered on several threads:
// of one byte, every folder with subfolders is cut into pieces of its own.
TEST(EntrySinkTest, AParallelWalkGivesTheOneThreadWalksEntriesOnABroadTree) {
    const CGeneratedTree tree(6, 4); // 1,554 folders below the root
    CRecordingSink reference;
    Scan(tree.Root(), reference, nullptr, 1);
    ASSERT_EQ(std::count(reference.m_vEvents.begin(), reference.m_vEvents.end(), "end"),
              static_cast<std::ptrdiff_t>(tree.FolderCount() + 1));
    for (int run = 0; run < Repeats(5); ++run)
        for (const std::size_t threads : {2u, 8u})
            for (const std::size_t piece :
                 {CDriveScan::kTailPiece, std::size_t{1}, std::size_t{2000}}) {
                CRecordingSink sink;
                Scan(tree.Root(), sink, nullptr, threads, {}, CDriveScan::kHeldBytes, piece);
                ASSERT_EQ(sink.m_vEvents, reference.m_vEvents)
                    << threads << " threads, pieces of " << piece << ", run " << run;
            }
}

// With no memory for folders listed ahead, they wait in the spill file; with
// no spill file either, in memory after all. The sink cannot tell, whether
// the frontier reads them back or, after the walk, several threads at once.
TEST(EntrySinkTest, FoldersListedAheadComeInOrderFromTheSpillFileOrFromMemory) {
    const CGeneratedTree tree(6, 4);
    CRecordingSink reference;
    Scan(tree.Root(), reference, nullptr, 1);
    TempFolder spill;
    for (const std::string& folder : {spill.Path(), spill / "missing"})
        for (int run = 0; run < Repeats(3); ++run)
            for (const std::size_t piece : {CDriveScan::kTailPiece, std::size_t{1}}) {
                CRecordingSink sink;
                Scan(tree.Root(), sink, nullptr, 4, folder, 0, piece);
                ASSERT_EQ(sink.m_vEvents, reference.m_vEvents)
                    << folder << ", pieces of " << piece << ", run " << run;
            }
}

// The rest after the walk is gathered on threads of its own; without them,
// or with fewer, the calling thread gathers it. A cancel at any point of it
// leaves nothing behind (the sanitizers see every record freed once).
TEST(EntrySinkTest, WhatIsLeftAfterTheWalkComesInOrderOnAnyThreadsAndStopsAtACancel) {
    const CGeneratedTree tree(6, 4);
    CRecordingSink reference;
    Scan(tree.Root(), reference, nullptr, 1);
    TempFolder spill;
    struct CCancellingSink : CRecordingSink {
        void EndFolder() override {
            CRecordingSink::EndFolder();
            if (++m_nEnds == m_nCancelAt)
                m_pCancel->store(true);
        }
        std::atomic<bool>* m_pCancel = nullptr;
        int m_nEnds = 0;
        int m_nCancelAt = -1;
    };
    const auto walk = [&](std::size_t allowed, int cancelAt, std::vector<std::string>& events) {
        std::atomic<bool> cancel{false};
        CCancellingSink sink;
        sink.m_pCancel = &cancel;
        sink.m_nCancelAt = cancelAt;
        WalkSettings settings;
        settings.m_nThreads = 6;
        settings.m_pSink = &sink;
        settings.m_nHeldBytes = 0;
        settings.m_strSpillFolder = spill.Path();
        settings.m_nTailPiece = 1000;
        CQuietListener listener;
        CFakeFileSystem fileSystem;
        CFewThreadsWalk walk(fileSystem, cancel, listener, settings);
        walk.m_nAllowed = allowed;
        CSortableTree top;
        const FolderInfo* root = WalkDirectly(walk, fileSystem, tree.Root(), top);
        events = std::move(sink.m_vEvents);
        EXPECT_EQ(fileSystem.OpenNow(), 0);
        return root;
    };
    // The emitter and five workers come first, then the gatherers.
    for (const std::size_t allowed : {0u, 6u, 7u, 100u}) {
        std::vector<std::string> events;
        EXPECT_NE(walk(allowed, -1, events), nullptr) << allowed << " threads allowed";
        EXPECT_EQ(events, reference.m_vEvents) << allowed << " threads allowed";
    }
    for (const int cancelAt : {1, 200, 800, 1400}) {
        std::vector<std::string> events;
        EXPECT_EQ(walk(100, cancelAt, events), nullptr) << "cancelled at " << cancelAt;
        ASSERT_LE(events.size(), reference.m_vEvents.size());
        EXPECT_TRUE(std::equal(events.begin(), events.end(), reference.m_vEvents.begin()))
            << "cancelled at " << cancelAt;
    }
}

TEST(EntrySinkTest, AFolderComesWithItsOwnSizesAndDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "the folder's own figures are compared with POSIX lstat";
#else
    TempFolder root;
    root.Folder("sub");
    CRecordingSink sink;
    Scan(root.Path(), sink);
    ASSERT_EQ(sink.m_vFolderEntries.size(), 2u);
    struct stat status {};
    ASSERT_EQ(lstat((root / "sub").c_str(), &status), 0);
    const FolderEntry& sub = sink.m_vFolderEntries[1];
    EXPECT_EQ(sub.m_nSize, static_cast<std::uint64_t>(status.st_size));
    EXPECT_EQ(sub.m_nAllocated, static_cast<std::uint64_t>(status.st_blocks) * 512);
    EXPECT_EQ(sub.m_nDevice, status.st_dev);
    EXPECT_FALSE(sub.m_bIncomplete);
#endif
}

// Each way a subfolder is counted but not walked has its own mark, at its
// place in the listing, and the walk goes on after it.
TEST(EntrySinkTest, SubfoldersNotWalkedAreMarkedWithTheReason) {
#ifdef _WIN32
    GTEST_SKIP() << "the expected events come from POSIX readdir and lstat";
#else
    TempFolder root;
    for (const char* name : {"mounted", "loop", "unopenable", "unlistable", "plain"}) {
        root.Folder(name);
        root.Write(std::string(name) + "/f", "1");
    }
    CFakeFileSystem fileSystem;
    FolderIdentity rootIdentity;
    {
        const int fd = fileSystem.OpenFolder(root.Path());
        ASSERT_TRUE(fileSystem.GetIdentity(fd, rootIdentity));
        fileSystem.CloseFolder(fd);
    }
    fileSystem.m_fnIdentity = [&](const std::string& name, FolderIdentity& identity) {
        if (name == "mounted")
            identity.m_nDevice ^= 0x5a5a;
        if (name == "loop")
            identity = rootIdentity;
    };
    fileSystem.m_setUnopenable = {"unopenable"};
    fileSystem.m_setUnlistable = {"unlistable"};

    std::vector<std::string> expected;
    ExpectedEvents(root.Path(), root.Path(), expected);
    const std::map<std::string, std::vector<std::string>> marks = {
        {"mounted", {"unwalked mounted other-volume dev"}},
        {"loop", {"unwalked loop loop"}},
        {"unopenable", {"unwalked unopenable unreadable"}},
        {"unlistable", {"unwalked unlistable unreadable"}},
    };
    // Each marked folder's three events (begin, its file, end) become its mark.
    for (const auto& [name, mark] : marks) {
        const auto begin = std::find(expected.begin(), expected.end(), "begin " + name);
        ASSERT_NE(begin, expected.end());
        expected.insert(expected.erase(begin, begin + 3), mark.begin(), mark.end());
    }
    for (const std::size_t threads : {1u, 4u})
        for (const std::size_t piece : {CDriveScan::kTailPiece, std::size_t{1}}) {
            CRecordingSink sink;
            Scan(root.Path(), sink, &fileSystem, threads, {}, CDriveScan::kHeldBytes, piece);
            EXPECT_EQ(sink.m_vEvents, expected) << threads << " threads, pieces of " << piece;
            EXPECT_EQ(fileSystem.OpenNow(), 0);
        }
#endif
}

// Marks spread through a tree large enough that many are left when the walk
// ends: those gathered after it come at their places, as the one-thread
// walk's do.
TEST(EntrySinkTest, SubfoldersNotWalkedKeepTheirPlacesInWhatIsLeftAfterTheWalk) {
    const CGeneratedTree tree(8, 4); // 780 folders walked, 468 marked
    CFakeFileSystem fileSystem;
    fileSystem.m_setUnopenable = {"folder5"};
    fileSystem.m_setUnlistable = {"folder6"};
    fileSystem.m_fnIdentity = [](const std::string& name, FolderIdentity& identity) {
        if (name == "folder7")
            identity.m_nDevice ^= 0x5a5a;
    };
    CRecordingSink reference;
    Scan(tree.Root(), reference, &fileSystem, 1);
    ASSERT_EQ(std::count(reference.m_vEvents.begin(), reference.m_vEvents.end(), "end"), 781);
    for (int run = 0; run < Repeats(3); ++run)
        for (const std::size_t piece : {CDriveScan::kTailPiece, std::size_t{1}}) {
            CRecordingSink sink;
            Scan(tree.Root(), sink, &fileSystem, 8, {}, 0, piece);
            ASSERT_EQ(sink.m_vEvents, reference.m_vEvents)
                << "pieces of " << piece << ", run " << run;
            EXPECT_EQ(fileSystem.OpenNow(), 0);
        }
}

} // namespace

// A scan wanted for its sink alone keeps the root: its totals are the whole
// tree's, files with several links counted once (one in the root itself
// counts in the root's own files, being its first entry), and the sink gets
// the same entries.
TEST(EntrySinkTest, WithoutTheFoldersTheRootKeepsTheWholeTreesTotals) {
    const CIrregularTree tree(300);
    const std::string deep = tree.Root() + "/f1/file1";
    std::filesystem::create_directories(tree.Root() + "/f1");
    std::ofstream(deep, std::ios::binary) << std::string(5000, 'x');
    std::error_code ignored; // as the tree's own links: where the system allows them
    std::filesystem::create_hard_link(deep, tree.Root() + "/top-link", ignored);

    CRecordingSink reference;
    CSortableTree full;
    {
        CDriveScan scan(tree.Root(), &full, nullptr, 1);
        scan.SetEntrySink(&reference);
        scan.Run();
        ASSERT_EQ(scan.GetError(), 0);
    }
    const FolderInfo& whole = *full.Begin().GetData();
    ASSERT_GT(full.GetNodeCount(), 300u);
    for (const std::size_t threads : {1u, 2u, 8u}) {
        CRecordingSink sink;
        CSortableTree top;
        CDriveScan scan(tree.Root(), &top, nullptr, threads);
        scan.SetEntrySink(&sink);
        scan.SetKeepFolders(false);
        scan.Run();
        ASSERT_EQ(scan.GetError(), 0) << threads << " threads";
        EXPECT_EQ(sink.m_vEvents, reference.m_vEvents) << threads << " threads";
        ASSERT_EQ(top.GetNodeCount(), 1u) << threads << " threads";
        const FolderInfo& root = *top.Begin().GetData();
        EXPECT_EQ(root.m_nSize, whole.m_nSize) << threads << " threads";
        EXPECT_EQ(root.m_nUsedSize, whole.m_nUsedSize) << threads << " threads";
        EXPECT_EQ(root.m_nFilesSize, whole.m_nFilesSize) << threads << " threads";
        EXPECT_EQ(root.m_nFilesUsedSize, whole.m_nFilesUsedSize) << threads << " threads";
        EXPECT_EQ(root.m_nFileCount, whole.m_nFileCount) << threads << " threads";
        EXPECT_EQ(root.m_nFolderCount, whole.m_nFolderCount) << threads << " threads";
        EXPECT_EQ(root.m_nLastChange, whole.m_nLastChange) << threads << " threads";
    }
}
