#include "scan/ParallelWalk.h"

#include "DirectWalk.h"
#include "FakeFileSystem.h"
#include "platform/fs/ScanThreads.h"
#include "scan/DriveScan.h"
#include "support/NativePath.h"
#include "support/Repeats.h"
#include "support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <new>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testfs::TempFolder;

constexpr std::uint64_t kCluster = 4096;

// Everything a view can see of a tree, one line per node in pre-order, then
// the flat list and every child vector in their order.
std::string Dump(const CSortableTree& tree) {
    std::ostringstream out;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it) {
        const FolderInfo& info = *it.GetData();
        out << it.m_nDepth << ' ' << info.GetPath() << ' ' << info.m_nSize << ' '
            << info.m_nUsedSize << ' ' << info.m_nFilesSize << ' ' << info.m_nFilesUsedSize << ' '
            << info.m_nFolderCount << ' ' << info.m_nFileCount << ' ' << info.m_nIconIndex << ' '
            << static_cast<int>(info.m_nUnwalked) << ' ' << info.m_nUnwalkedError << ' '
            << info.m_nLastChange << '\n';
        for (const FileRecord& file : info.GetFiles())
            out << " file " << file.GetName() << ' ' << file.m_nSize << ' ' << file.m_nUsedSize
                << ' ' << file.m_nMtime << ' ' << static_cast<int>(file.m_nKind) << ' '
                << file.m_bHardLinked << file.m_bCounted << '\n';
        const CTreeIterator node(it.GetNode());
        out << " children:";
        for (CVectorIterator c = tree.ChildrenBegin(node); c != tree.ChildrenEnd(node); ++c)
            out << ' ' << c.GetData()->GetName();
        out << '\n';
    }
    out << "list:";
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        out << ' ' << it.GetData()->GetPath();
    return out.str();
}

std::string ScanDump(const std::string& root, std::size_t threads,
                     CFakeFileSystem* fileSystem = nullptr) {
    CFakeFileSystem own;
    CFakeFileSystem& used = fileSystem != nullptr ? *fileSystem : own;
    if (!used.m_Volume)
        used.m_Volume = FixedVolume(kCluster);
    CSortableTree tree;
    CDriveScan scan(root, &tree, &used, threads);
    EXPECT_EQ(scan.Run(), 0);
    EXPECT_EQ(used.OpenNow(), 0) << threads << " threads";
    return Dump(tree);
}

// Shapes that stress the order and the descriptors of a walk.
void MakeMixedTree(const TempFolder& root) {
    root.File("top", 5000);
#ifdef _WIN32
    // Windows names hold no control characters and no bytes that are not text.
    const std::vector<std::string> names{std::string(255, 'x'), "z", "a"};
#else
    const std::vector<std::string> names{"new\nline", "bad\xff\xfe", std::string(255, 'x'), "z",
                                         "a"};
#endif
    for (const std::string& name : names) {
        root.Folder(name);
        root.File(name + "/" + name, 4097);
        root.Folder(name + "/inner");
        root.File(name + "/inner/f", 3);
    }
    root.Folder("links");
#ifndef _WIN32
    // Symbolic links need a privilege on Windows; FIFOs are POSIX's.
    root.Link("..", "links/up");
    root.Link("../top", "links/file");
    EXPECT_EQ(mkfifo((root / "links/fifo").c_str(), 0644), 0);
#endif
    std::string path = "deep";
    root.Folder(path);
    for (int i = 0; i < 150; ++i) {
        root.Folder(path + "/side");
        root.File(path + "/side/f", static_cast<std::uint64_t>(i));
        path += "/d";
        root.Folder(path);
    }
    root.Folder("wide");
    for (int i = 0; i < 400; ++i) {
        const std::string sub = "wide/w" + std::to_string(i);
        root.Folder(sub);
        if (i % 3 == 0) {
            root.Folder(sub + "/x");
            root.File(sub + "/x/f", static_cast<std::uint64_t>(i) * 10);
        }
    }
    root.Folder("empty");
    // Hard links within a folder and across folders met in either order.
    root.File("z/linked", 70000);
    for (const char* name : {"z/again", "a/there", "deep/d/d/side/here", "wide/w3/x/far"})
        EXPECT_EQ(testfs::HardLink(root / "z/linked", root / name), 0);
    root.File("a/inner/first", 9000);
    EXPECT_EQ(testfs::HardLink(root / "a/inner/first", root / "wide/w0/second"), 0);
}

// Workers sharing the process's descriptor table, and workers with tables of
// their own, which never use one another's descriptors.
TEST(ParallelWalkTest, SameTreeAsTheOneThreadWalkAtAnyThreadCount) {
    TempFolder root;
    MakeMixedTree(root);
    const std::string expected = ScanDump(root.Path(), 1);
    for (const bool ownTables : {false, true}) {
        int inheritedUses = 0;
        for (const std::size_t threads : {2u, 3u, 4u, 8u, 16u})
            for (int run = 0; run < Repeats(4); ++run) {
                CFakeFileSystem fileSystem;
                fileSystem.m_bOwnTables = ownTables;
                ASSERT_EQ(ScanDump(root.Path(), threads, &fileSystem), expected)
                    << threads << " threads, own tables " << ownTables;
                EXPECT_EQ(fileSystem.m_nForeignUses, 0) << threads << " threads";
                EXPECT_EQ(fileSystem.m_nOwnTables > 0, ownTables) << threads << " threads";
                inheritedUses += fileSystem.m_nInheritedUses;
            }
        // Thieves with tables of their own opened what they took from the root.
        EXPECT_EQ(inheritedUses > 0, ownTables);
    }
}

// A thief with a table of its own opens what it takes down from the root by
// name: a folder put in the place of one listed is not walked for it.
TEST(ParallelWalkTest, AThiefWithATableOfItsOwnWalksNoFolderPutInPlaceOfTheListedOne) {
#ifdef _WIN32
    GTEST_SKIP() << "renames a folder that a worker holds open";
#else
    TempFolder base;
    base.Folder("scan");
    for (const char* top : {"scan/top", "impostor"}) {
        base.Folder(top);
        for (int i = 0; i < 48; ++i) {
            const std::string child = std::string(top) + "/c" + std::to_string(i);
            base.Folder(child);
            base.File(child + "/f", top == std::string("impostor") ? 777777 : 1000 + i);
        }
    }
    const std::string root = base / "scan";
    CFakeFileSystem fileSystem;
    fileSystem.m_bOwnTables = true;
    std::atomic<int> opensOfTop{0};
    std::atomic<bool> swapped{false};
    fileSystem.m_fnRefuseOpen = [&](const std::string&, const std::string& name) {
        // The first open of "top" lists it; the next is a thief's, down from
        // the root: the folder is swapped just before it.
        if (name == "top" && ++opensOfTop == 2) {
            const bool moved =
                std::rename((base / "scan/top").c_str(), (base / "moved").c_str()) == 0 &&
                std::rename((base / "impostor").c_str(), (base / "scan/top").c_str()) == 0;
            swapped = moved;
        }
        return false;
    };
    fileSystem.m_fnAfterRead = [](const std::string& name) {
        if (name.rfind('c', 0) == 0) // slow listings, so that thieves come for them
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    };
    CSortableTree tree;
    CDriveScan scan(root, &tree, &fileSystem, 8);
    ASSERT_EQ(scan.Run(), 0);
    ASSERT_TRUE(swapped.load());
    EXPECT_EQ(fileSystem.m_nForeignUses, 0);
    int walked = 0, changed = 0;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it) {
        const FolderInfo& info = *it.GetData();
        if (it.m_nDepth != 2)
            continue;
        if (info.m_nUnwalked == UnwalkedReason::Changed) {
            ++changed;
            continue;
        }
        ++walked;
        EXPECT_EQ(info.m_nSize, 1000 + std::stoull(std::string(info.GetName().substr(1))))
            << info.GetName();
    }
    EXPECT_GT(changed, 0);
    EXPECT_GT(walked, 0);
    EXPECT_EQ(walked + changed, 48);
    EXPECT_EQ(fileSystem.OpenNow(), 0);
#endif
}

TEST(ParallelWalkTest, SameRulesForFoldersThatAreNotWalked) {
    TempFolder root;
    for (const char* name : {"plain", "mounted", "loop", "unopenable", "unlistable"}) {
        root.Folder(name);
        root.File(std::string(name) + "/f", 1000);
        root.Folder(std::string(name) + "/below");
    }
    FolderIdentity rootIdentity;
    {
        CFakeFileSystem probe;
        const int fd = probe.OpenFolder(root.Path());
        ASSERT_TRUE(probe.GetIdentity(fd, rootIdentity));
        probe.CloseFolder(fd);
    }
    const auto prepare = [&](CFakeFileSystem& fileSystem) {
        fileSystem.m_setUnopenable.insert("unopenable");
        fileSystem.m_setUnlistable.insert("unlistable");
        fileSystem.m_fnIdentity = [&](const std::string& name, FolderIdentity& identity) {
            if (name == "mounted")
                identity.m_nDevice ^= 0x5a5a;
            if (name == "loop")
                identity = rootIdentity;
        };
    };
    CFakeFileSystem sequential;
    prepare(sequential);
    const std::string expected = ScanDump(root.Path(), 1, &sequential);
    EXPECT_NE(expected.find(Native("plain/below")), std::string::npos);
    EXPECT_EQ(expected.find(Native("mounted/below")), std::string::npos);
    for (const std::size_t threads : {2u, 5u}) {
        CFakeFileSystem parallel;
        prepare(parallel);
        EXPECT_EQ(ScanDump(root.Path(), threads, &parallel), expected) << threads;
    }
}

TEST(ParallelWalkTest, DescriptorsStayWithinTheBudget) {
#ifdef _WIN32
    GTEST_SKIP()
        << "limits the process's descriptors with setrlimit in a forked child, which is POSIX";
#else
    // A chain with a sibling at every level, and a folder with many siblings.
    TempFolder root;
    std::string path;
    for (int i = 0; i < 600; ++i) {
        root.Folder(path + "a");
        root.Folder(path + "b");
        root.File(path + "b/f", 1);
        path += "a/";
    }
    root.Folder("many");
    for (int i = 0; i < 2000; ++i)
        root.Folder("many/s" + std::to_string(i));
    const std::string expected = ScanDump(root.Path(), 1);
    for (const std::size_t threads : {2u, 8u}) {
        CFakeFileSystem fileSystem;
        EXPECT_EQ(ScanDump(root.Path(), threads, &fileSystem), expected);
        EXPECT_LE(static_cast<std::size_t>(fileSystem.OpenPeak()), FolderDescriptorBudget() + 2)
            << threads;
    }
    // Under a small limit the budget shrinks and the figures stay the same.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{16, 16};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(3);
        CFakeFileSystem fileSystem;
        const bool same = ScanDump(root.Path(), 8, &fileSystem) == expected;
        _exit(same && fileSystem.OpenPeak() <= 8 ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(ParallelWalkTest, DescriptorsRunningOutMidWalkAreWaitedFor) {
#ifdef _WIN32
    GTEST_SKIP()
        << "limits the process's descriptors with setrlimit in a forked child, which is POSIX";
#else
    // Another part of the process takes all but three of the descriptors left
    // once the walk has sized its budget, and gives them back later: no
    // folder may be taken for unlistable meanwhile, and the scan succeeds
    // (the workers wait, or give way to the one-thread walk).
    TempFolder root;
    for (int i = 0; i < 40; ++i) {
        root.Folder("d" + std::to_string(i));
        root.Folder("d" + std::to_string(i) + "/e");
        root.File("d" + std::to_string(i) + "/e/f", 10);
    }
    const std::string expected = ScanDump(root.Path(), 1);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const rlimit limit{40, 40};
        if (setrlimit(RLIMIT_NOFILE, &limit) != 0)
            _exit(3);
        CFakeFileSystem fileSystem;
        std::vector<int> hog;
        std::thread giveBack;
        std::atomic<int> listed{0};
        fileSystem.m_fnAfterRead = [&](const std::string&) {
            if (++listed != 2)
                return;
            for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
                hog.push_back(fd);
            for (int i = 0; i < 3 && !hog.empty(); ++i) {
                close(hog.back());
                hog.pop_back();
            }
            giveBack = std::thread([&] {
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
                for (const int fd : hog)
                    close(fd);
            });
        };
        const bool same = ScanDump(root.Path(), 4, &fileSystem) == expected;
        giveBack.join();
        _exit(same && !hog.empty() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

// Counts the folders the workers start after the cancel.
class CCountingListener : public CWalkListener {
public:
    explicit CCountingListener(std::atomic<bool>& cancel, int cancelAt)
        : m_bCancel(cancel), m_nCancelAt(cancelAt) {}
    void FolderStarted(const FolderInfo&) override {
        if (m_bCancel.load())
            ++m_nStartedAfterCancel;
        if (++m_nStarted == m_nCancelAt)
            m_bCancel = true;
    }
    void FolderListed(const FolderInfo&, std::uint64_t) override {}

    std::atomic<bool>& m_bCancel;
    const int m_nCancelAt;
    std::atomic<int> m_nStarted{0};
    std::atomic<int> m_nStartedAfterCancel{0};
};

// Each worker may hold three descriptors, whatever the others hold, and must
// give up one of its own to go on. A chain with a leaf beside it at every
// level may pass from thief to thief, none going deep, when the leaf is
// listed first; in a tree where both subfolders of every folder have
// subfolders, the worker that enters it always takes the first and a thief
// only the second, so it runs short three levels down in any listing order.
// At any number of workers the tree is the same, with no fallback to another
// walk: the walk itself must succeed.
TEST(ParallelWalkTest, AWorkerShortOfDescriptorsGivesUpItsOwnAndGoesOn) {
    TempFolder root;
    MakeMixedTree(root);
    std::vector<std::string> level{"pairs"};
    for (int depth = 0; depth < 4; ++depth) {
        std::vector<std::string> below;
        for (const std::string& folder : level) {
            root.Folder(folder);
            root.File(folder + "/f", 100);
            below.push_back(folder + "/a");
            below.push_back(folder + "/b");
        }
        level = below;
    }
    std::atomic<bool> cancel{false};
    CQuietListener listener;
    const auto walkDump = [&](std::size_t threads, CFakeFileSystem& fileSystem) {
        WalkSettings settings;
        settings.m_nThreads = threads;
        settings.m_nDescriptors = 1024;
        CParallelWalk walk(fileSystem, cancel, listener, settings);
        CSortableTree tree;
        const FolderInfo* top = WalkDirectly(walk, fileSystem, root.Path(), tree);
        EXPECT_NE(top, nullptr) << threads << " threads";
        EXPECT_EQ(walk.GetError(), 0) << threads << " threads";
        return Dump(tree);
    };
    CFakeFileSystem plain;
    const std::string expected = walkDump(1, plain);
    for (const std::size_t threads : {1u, 2u, 8u}) {
        CFakeFileSystem fileSystem;
        fileSystem.m_nDescriptorsPerThread = 3;
        EXPECT_EQ(walkDump(threads, fileSystem), expected) << threads << " threads";
        EXPECT_GT(fileSystem.m_nRefused, 0) << threads << " threads: no worker ran short";
        EXPECT_EQ(fileSystem.OpenNow(), 0) << threads << " threads";
    }
}

TEST(ParallelWalkTest, TooFewDescriptorsChangeNoFigure) {
    TempFolder root;
    MakeMixedTree(root);
    const std::string expected = ScanDump(root.Path(), 1);
    for (const int available : {3, 5, 9}) {
        CFakeFileSystem fileSystem;
        fileSystem.m_nDescriptorsAvailable = available; // fewer than the limit says
        EXPECT_EQ(ScanDump(root.Path(), 4, &fileSystem), expected) << available;
    }
}

TEST(ParallelWalkTest, OutOfMemoryOnAWorkerIsAFailedScan) {
    TempFolder root;
    for (int i = 0; i < 20; ++i)
        root.Folder("d" + std::to_string(i));
    CFakeFileSystem fileSystem;
    fileSystem.m_fnAfterRead = [](const std::string& name) {
        if (name == "d7")
            throw std::bad_alloc();
    };
    CSortableTree tree;
    CDriveScan scan(root.Path(), &tree, &fileSystem, 4);
    EXPECT_NE(scan.Run(), 0);
    EXPECT_EQ(scan.GetError(), ENOMEM);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(fileSystem.OpenNow(), 0);
}

TEST(ParallelWalkTest, CancelStopsEveryWorkerAndLeavesNoNode) {
    TempFolder root;
    for (int i = 0; i < 30; ++i)
        for (int j = 0; j < 10; ++j)
            root.Folder("d" + std::to_string(i) + (j == 0 ? "" : "/e" + std::to_string(j)));
    WalkSettings settings;
    settings.m_nThreads = 6;
    for (const int cancelAt : {1, 2, 5, 40, 150, 299}) {
        std::atomic<bool> cancel{false};
        CCountingListener listener(cancel, cancelAt);
        CFakeFileSystem fileSystem;
        CSortableTree tree;
        CParallelWalk walk(fileSystem, cancel, listener, settings);
        EXPECT_EQ(WalkDirectly(walk, fileSystem, root.Path(), tree), nullptr) << cancelAt;
        EXPECT_TRUE(tree.IsEmpty()) << cancelAt;
        EXPECT_EQ(fileSystem.OpenNow(), 0) << cancelAt;
        // At most one folder per worker was being opened when the flag rose.
        EXPECT_LE(listener.m_nStartedAfterCancel.load(), 6) << cancelAt;
    }
}

TEST(ParallelWalkTest, ThreadsThatCannotBeCreatedLeaveFewerWorkers) {
    TempFolder root;
    MakeMixedTree(root);
    const std::string expected = ScanDump(root.Path(), 1);
    WalkSettings settings;
    settings.m_nThreads = 8;
    for (const std::size_t allowed : {0u, 2u}) {
        std::atomic<bool> cancel{false};
        CCountingListener listener(cancel, -1);
        CFakeFileSystem fileSystem;
        CSortableTree tree;
        CFewThreadsWalk walk(fileSystem, cancel, listener, settings);
        walk.m_nAllowed = allowed;
        ASSERT_NE(WalkDirectly(walk, fileSystem, root.Path(), tree), nullptr);
        EXPECT_EQ(walk.GetThreadsUsed(), allowed + 1);
        EXPECT_EQ(Dump(tree), expected);
        EXPECT_EQ(fileSystem.OpenNow(), 0) << allowed;
    }
}

TEST(ParallelWalkTest, ScanProgressNeverGoesDownAndAlwaysFinishes) {
    TempFolder root;
    MakeMixedTree(root);
    struct CTarget : CNotifyTarget {
        void NotifyFinished() override { ++m_nFinished; }
        void NotifyProgress() override {
            const int progress = m_pJob->GetProgress();
            m_bMonotone = m_bMonotone && progress >= m_nLast;
            m_nLast = progress;
            m_bNamed = m_bNamed && !m_pJob->GetCurrentFolder().empty();
            m_pJob->AcknowledgeProgress();
        }
        CDriveScan* m_pJob = nullptr;
        int m_nLast = 0;
        bool m_bMonotone = true;
        bool m_bNamed = true;
        std::atomic<int> m_nFinished{0};
    } target;
    CFakeFileSystem fileSystem;
    fileSystem.m_Volume = FixedVolume(kCluster, 1 << 24, 1 << 22);
    CSortableTree tree;
    {
        CDriveScan job(root.Path(), &tree, &fileSystem, 4);
        target.m_pJob = &job;
        job.Start(&target);
        while (!job.IsStopped())
            std::this_thread::yield();
    }
    EXPECT_TRUE(target.m_bMonotone);
    EXPECT_TRUE(target.m_bNamed);
    EXPECT_EQ(target.m_nFinished.load(), 2); // Run's end and the thread's end
    EXPECT_EQ(Dump(tree), ScanDump(root.Path(), 1));
}

TEST(ParallelWalkTest, DefaultThreadCount) {
    struct Case {
        std::size_t m_nCores;
        std::size_t m_nThreads;
    };
    for (const Case& c :
         {Case{1, 1}, Case{2, 2}, Case{15, 15}, Case{16, 16}, Case{64, 16}, Case{0, 1}})
        EXPECT_EQ(ScanThreadsFor(c.m_nCores), c.m_nThreads) << c.m_nCores;
    EXPECT_EQ(DefaultScanThreads(), ScanThreadsFor(OnlineCores()));
}

} // namespace
