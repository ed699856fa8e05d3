#include "scan/DriveScan.h"

#include "FakeFileSystem.h"
#include "model/PathSeparator.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#else
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testfs::TempFolder;

constexpr std::uint64_t kCluster = 4096;

std::map<std::string, const FolderInfo*> NodesByPath(const CSortableTree& tree) {
    std::map<std::string, const FolderInfo*> nodes;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        nodes[it.GetData()->GetPath()] = it.GetData();
    return nodes;
}

// The folders that are in the tree but were not walked, and why.
std::map<std::string, UnwalkedReason> MarksByPath(const CSortableTree& tree) {
    std::map<std::string, UnwalkedReason> marks;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        if (!it.GetData()->IsWalked())
            marks[it.GetData()->GetPath()] = it.GetData()->m_nUnwalked;
    return marks;
}

// The walked folders only.
std::map<std::string, const FolderInfo*> WalkedByPath(const CSortableTree& tree) {
    std::map<std::string, const FolderInfo*> nodes;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        if (it.GetData()->IsWalked())
            nodes[it.GetData()->GetPath()] = it.GetData();
    return nodes;
}

// A folder that was not walked has no figures at all.
void ExpectNoFigures(const FolderInfo& info) {
    EXPECT_EQ(info.m_nSize, 0u) << info.GetPath();
    EXPECT_EQ(info.m_nUsedSize, 0u) << info.GetPath();
    EXPECT_EQ(info.m_nFilesSize, 0u) << info.GetPath();
    EXPECT_EQ(info.m_nFileCount, 0u) << info.GetPath();
    EXPECT_EQ(info.m_nFolderCount, 0u) << info.GetPath();
    EXPECT_TRUE(info.GetFiles().empty()) << info.GetPath();
}

std::size_t ChildCount(const CSortableTree& tree, const std::string& path) {
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        if (it.GetData()->GetPath() != path)
            continue;
        const CTreeIterator node(it.GetNode());
        std::size_t count = 0;
        for (CVectorIterator c = tree.ChildrenBegin(node); c != tree.ChildrenEnd(node); ++c)
            ++count;
        return count;
    }
    return 0;
}

// Scans `root` directly on this thread, with `threads` workers.
std::unique_ptr<CSortableTree> Scan(const std::string& root, CFileSystem* fileSystem,
                                    std::size_t threads = 1) {
    auto tree = std::make_unique<CSortableTree>();
    CDriveScan scan(root, tree.get(), fileSystem, threads);
    EXPECT_EQ(scan.Run(), 0);
    EXPECT_EQ(scan.GetProgress(), 100);
    return tree;
}

std::unique_ptr<CSortableTree> ScanWithCluster(const std::string& root,
                                               std::uint64_t cluster = kCluster) {
    CFakeFileSystem fileSystem;
    fileSystem.m_Volume = FixedVolume(cluster);
    return Scan(root, &fileSystem);
}

// Every node's totals are its own files plus its children's totals.
void ExpectConsistentTotals(const CSortableTree& tree) {
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const FolderInfo& info = *it.GetData();
        std::uint64_t size = info.m_nFilesSize;
        std::uint64_t used = info.m_nFilesUsedSize;
        const CTreeIterator node(it.GetNode());
        for (CVectorIterator c = tree.ChildrenBegin(node); c != tree.ChildrenEnd(node); ++c) {
            size += c.GetData()->m_nSize;
            used += c.GetData()->m_nUsedSize;
        }
        EXPECT_EQ(info.m_nSize, size) << info.GetPath();
        EXPECT_EQ(info.m_nUsedSize, used) << info.GetPath();
    }
}

// Records what the job shows at each notification, on the job's thread.
struct Notification {
    bool m_bFinished;
    std::string m_strFolder;
    int m_nProgress;
    bool m_bFolderHasNode;
    std::uint32_t m_nFilesCounted;   // of the reported folder's node
    std::size_t m_nChildrenOfFolder; // child nodes of the reported folder so far
    std::uint64_t m_nFilesUsedSoFar; // sum over every node in the tree
};

class CRecordingTarget : public CNotifyTarget {
public:
    CRecordingTarget(CSortableTree& tree) : m_Tree(tree) {}

    void NotifyProgress() override { Record(false); }
    void NotifyFinished() override { Record(true); }

    void Record(bool finished) {
        Notification note{finished, {}, 0, false, 0, 0, 0};
        if (m_pJob != nullptr) {
            note.m_nProgress = m_pJob->GetProgress();
            // Once the thread has said it is finished the owner may destroy
            // the job at any moment: only the base's state is read then.
            if (!finished)
                note.m_strFolder = m_pJob->GetCurrentFolder();
        }
        if (!finished) {
            // The tree is touched only by the job's thread, which is this one.
            const auto nodes = NodesByPath(m_Tree);
            const auto found = nodes.find(note.m_strFolder);
            note.m_bFolderHasNode = found != nodes.end();
            if (note.m_bFolderHasNode)
                note.m_nFilesCounted = found->second->m_nFileCount;
            note.m_nChildrenOfFolder = ChildCount(m_Tree, note.m_strFolder);
            for (const auto& [path, info] : nodes)
                note.m_nFilesUsedSoFar += info->m_nFilesUsedSize;
        }
        {
            std::lock_guard guard(m_Lock);
            m_vNotes.push_back(note);
            if (!finished && ++m_nProgressSeen == m_nCancelAt && m_pJob != nullptr)
                m_pJob->Cancel();
        }
        if (m_pJob != nullptr && !finished)
            m_pJob->AcknowledgeProgress();
    }

    std::vector<Notification> Notes() {
        std::lock_guard guard(m_Lock);
        return m_vNotes;
    }

    CDriveScan* m_pJob = nullptr;
    std::size_t m_nCancelAt = 0; // cancel at this progress notification (1-based); 0 never

private:
    CSortableTree& m_Tree;
    std::mutex m_Lock;
    std::vector<Notification> m_vNotes;
    std::size_t m_nProgressSeen = 0;
};

// Runs a scan on its own thread and waits for its end.
std::vector<Notification> ScanOnThread(const std::string& root, CSortableTree& tree,
                                       CFileSystem* fileSystem, std::size_t cancelAt = 0) {
    CRecordingTarget target(tree); // outlives the job, whose thread posts to it
    {
        CDriveScan job(root, &tree, fileSystem, 1);
        target.m_pJob = &job;
        target.m_nCancelAt = cancelAt;
        job.Start(&target);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!job.IsStopped() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        EXPECT_TRUE(job.IsStopped()) << "the scan did not end within a minute";
        // The thread posts its finished notification after setting the
        // stopped flag; the destructor waits for it (and stops a scan that hangs).
    }
    return target.Notes();
}

// The space a file takes on disk, as du counts it.
std::uint64_t Allocated(const std::string& path) {
#ifdef _WIN32
    // The file system's own figure, asked of the file itself.
    const HANDLE file =
        CreateFileW(LongPath(path).c_str(), FILE_READ_ATTRIBUTES,
                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    FILE_STANDARD_INFO info{};
    EXPECT_TRUE(file != INVALID_HANDLE_VALUE &&
                GetFileInformationByHandleEx(file, FileStandardInfo, &info, sizeof info))
        << path;
    if (file != INVALID_HANDLE_VALUE)
        CloseHandle(file);
    return static_cast<std::uint64_t>(info.AllocationSize.QuadPart);
#else
    struct stat status {};
    EXPECT_EQ(lstat(path.c_str(), &status), 0) << path;
    return static_cast<std::uint64_t>(status.st_blocks) * 512;
#endif
}

// A small tree with the worked sizes:
//   root/one (1 byte of data), root/exact (8192), root/empty (0)
//   root/big/huge (5,000,000,000, sparse: one hole)
//   root/big/inner/odd (4097 of data), root/leaf/ (no entries)
void MakeWorkedTree(const TempFolder& root) {
    root.Write("one", "1");
    root.Write("exact", std::string(8192, 'e'));
    root.File("empty", 0);
    root.Folder("big");
    root.File("big/huge", 5'000'000'000ull);
    root.Folder("big/inner");
    root.Write("big/inner/odd", std::string(4097, 'o'));
    root.Folder("leaf");
}

// Sizes are lengths; used sizes the space allocated, whatever the cluster
// size says, so a sparse file of 5 GB uses next to nothing.
TEST(DriveScanTest, WorkedSizesAreLengthsAndAllocatedSpaceIn64Bits) {
    TempFolder root;
    MakeWorkedTree(root);
    const std::uint64_t one = Allocated(root / "one"), exact = Allocated(root / "exact");
    const std::uint64_t huge = Allocated(root / "big/huge"),
                        odd = Allocated(root / "big/inner/odd");
    for (const std::uint64_t cluster : {std::uint64_t{512}, kCluster, std::uint64_t{65536}}) {
        const auto tree = ScanWithCluster(root.Path(), cluster);
        const auto nodes = NodesByPath(*tree);
        ASSERT_EQ(nodes.size(), 4u);

        const FolderInfo& top = *nodes.at(root.Path());
        EXPECT_EQ(top.m_nFileCount, 3u);
        EXPECT_EQ(top.m_nFolderCount, 2u);
        EXPECT_EQ(top.m_nFilesSize, 1u + 8192u);
        EXPECT_EQ(top.m_nFilesUsedSize, one + exact);

        const FolderInfo& big = *nodes.at(root / "big");
        EXPECT_EQ(big.m_nFilesSize, 5'000'000'000ull); // whole size, no wrap
        EXPECT_EQ(big.m_nFilesUsedSize, huge);
        EXPECT_LT(huge, 1u << 20);
        EXPECT_EQ(big.m_nSize, 5'000'000'000ull + 4097u);
        EXPECT_EQ(big.m_nUsedSize, huge + odd);

        const FolderInfo& leaf = *nodes.at(root / "leaf");
        EXPECT_EQ(leaf.m_nFileCount, 0u);
        EXPECT_EQ(leaf.m_nFolderCount, 0u);
        EXPECT_EQ(leaf.m_nSize, 0u);

        EXPECT_EQ(top.m_nSize, 1u + 8192u + 5'000'000'000ull + 4097u);
        EXPECT_EQ(top.m_nUsedSize, one + exact + huge + odd);
        ExpectConsistentTotals(*tree);
    }
}

// A 10 GiB sparse file shows its length and a few KB used.
TEST(DriveScanTest, SparseFileUsesWhatItOccupies) {
    TempFolder root;
    root.File("sparse", 10ull << 30);
    const auto tree = ScanWithCluster(root.Path());
    const FolderInfo& info = *tree->Begin().GetData();
    EXPECT_EQ(info.m_nSize, 10ull << 30);
    EXPECT_EQ(info.m_nUsedSize, Allocated(root / "sparse"));
    EXPECT_LT(info.m_nUsedSize, 64u * 1024);
}

TEST(DriveScanTest, PathsJoinTheRootAndNamesWithOneSeparator) {
    TempFolder root;
    root.Folder("a");
    root.Folder("a/b");
    for (const std::string& given : {root.Path(), root.Path() + kPathSeparator}) {
        const auto tree = ScanWithCluster(given);
        const auto nodes = NodesByPath(*tree);
        EXPECT_EQ(tree->Begin().GetData()->GetPath(), given);
        EXPECT_TRUE(nodes.count(root / "a")) << given;
        EXPECT_TRUE(nodes.count(root / "a/b")) << given;
    }
}

TEST(DriveScanTest, NodesAreInsertedParentFirstInListingOrder) {
    TempFolder root;
    for (const char* name : {"p", "q", "r"}) {
        root.Folder(name);
        root.Folder(std::string(name) + "/x");
    }
    const auto tree = ScanWithCluster(root.Path());
    std::vector<std::string> preorder;
    std::vector<int> depths;
    for (CPreorderIterator it = tree->Begin(); it != tree->End(); ++it) {
        preorder.push_back(it.GetData()->GetPath());
        depths.push_back(it.m_nDepth);
    }
    std::vector<std::string> flat;
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it)
        flat.push_back(it.GetData()->GetPath());
    // Insertion order (the flat list before sorting) is the depth-first order.
    EXPECT_EQ(preorder, flat);
    ASSERT_EQ(preorder.size(), 7u);
    EXPECT_EQ(depths, (std::vector<int>{0, 1, 2, 1, 2, 1, 2}));
    for (std::size_t i = 1; i < preorder.size(); i += 2)
        EXPECT_EQ(preorder[i + 1], preorder[i] + kPathSeparator + "x");
}

TEST(DriveScanTest, SubfolderThatCannotBeListedIsAMarkedNodeWithoutFigures) {
    TempFolder root;
    for (const char* name : {"a", "b", "c", "locked"})
        root.Folder(name);
    root.File("locked/inside", 100);
    struct Case {
        bool m_bFailOpen;
        std::uint16_t m_nError; // what the fake leaves in errno
    };
    for (const std::size_t threads : {1u, 2u, 8u})
        for (const Case& c : {Case{true, EACCES}, Case{false, EIO}}) {
            SCOPED_TRACE(std::to_string(threads) + " workers");
            CFakeFileSystem fileSystem;
            fileSystem.m_Volume = FixedVolume(kCluster);
            (c.m_bFailOpen ? fileSystem.m_setUnopenable : fileSystem.m_setUnlistable)
                .insert("locked");
            const auto tree = Scan(root.Path(), &fileSystem, threads);
            const FolderInfo& top = *tree->Begin().GetData();
            EXPECT_EQ(top.m_nFolderCount, 4u);
            EXPECT_EQ(ChildCount(*tree, root.Path()), 4u);
            EXPECT_EQ(top.m_nSize, 0u);
            EXPECT_EQ(MarksByPath(*tree), (std::map<std::string, UnwalkedReason>{
                                              {root / "locked", UnwalkedReason::Unreadable}}));
            const FolderInfo& locked = *NodesByPath(*tree).at(root / "locked");
            ExpectNoFigures(locked);
            EXPECT_EQ(locked.m_nUnwalkedError, c.m_nError);
        }
}

TEST(DriveScanTest, FolderUnreadableForAnOrdinaryUser) {
#ifdef _WIN32
    GTEST_SKIP() << "makes a folder unreadable for an ordinary user (fork, then setuid to nobody)";
#else
    TempFolder root;
    chmod(root.Path().c_str(), 0755);
    root.Folder("open");
    root.File("open/f", 10);
    root.Folder("closed");
    root.File("closed/f", 20);
    chmod((root / "closed").c_str(), 0);
    // Root reads every folder; the walk is checked in a child without its rights.
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(3);
        CSortableTree tree;
        CDriveScan scan(root.Path(), &tree, nullptr, 1);
        scan.Run();
        const auto nodes = NodesByPath(tree);
        const bool sound =
            nodes.size() == 3 && nodes.count(root / "open") && nodes.count(root / "closed") &&
            nodes.at(root / "closed")->m_nUnwalked == UnwalkedReason::Unreadable &&
            nodes.at(root / "closed")->m_nUnwalkedError == EACCES &&
            nodes.at(root / "closed")->m_nSize == 0 &&
            tree.Begin().GetData()->m_nFolderCount == 2 && tree.Begin().GetData()->m_nSize == 10;
        _exit(sound ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
#endif
}

TEST(DriveScanTest, SymbolicLinksCountAsFilesOfTheirOwnSize) {
#ifdef _WIN32
    GTEST_SKIP()
        << "this Windows cannot make a symbolic link without a privilege (Wine cannot at all)";
#else
    TempFolder root;
    root.Folder("real");
    root.File("real/data", 50000);
    root.Link("real", "to-folder");          // 4 bytes of link text
    root.Link(root.Path(), "to-root");       // would loop if followed
    root.Link("nowhere/at/all", "dangling"); // 14 bytes
    const auto tree = ScanWithCluster(root.Path());
    const FolderInfo& top = *tree->Begin().GetData();
    EXPECT_EQ(tree->GetNodeCount(), 2u);
    EXPECT_EQ(top.m_nFolderCount, 1u);
    EXPECT_EQ(top.m_nFileCount, 3u);
    EXPECT_EQ(top.m_nFilesSize, 4u + root.Path().size() + 14u);
    EXPECT_EQ(top.m_nSize, top.m_nFilesSize + 50000u);
#endif
}

TEST(DriveScanTest, OtherDevicesAndAncestorsAreCountedButNotWalked) {
#ifdef _WIN32
    GTEST_SKIP() << "mounts a scratch volume, which needs Linux mount(2)";
#else
    TempFolder root;
    for (const char* name : {"plain", "mounted", "loop"}) {
        root.Folder(name);
        root.File(std::string(name) + "/f", 1000);
    }
    for (const std::size_t threads : {1u, 2u, 8u}) {
        SCOPED_TRACE(std::to_string(threads) + " workers");
        CFakeFileSystem fileSystem;
        fileSystem.m_Volume = FixedVolume(kCluster);
        FolderIdentity rootIdentity;
        {
            const int fd = fileSystem.OpenFolder(root.Path());
            ASSERT_TRUE(fileSystem.GetIdentity(fd, rootIdentity));
            fileSystem.CloseFolder(fd);
        }
        fileSystem.m_fnIdentity = [&](const std::string& name, FolderIdentity& identity) {
            if (name == "mounted")
                identity.m_nDevice ^= 0x5a5a; // the mount point of another volume
            if (name == "loop")
                identity = rootIdentity; // a bind mount of the root inside itself
        };
        const auto tree = Scan(root.Path(), &fileSystem, threads);
        const auto nodes = WalkedByPath(*tree);
        EXPECT_EQ(nodes.size(), 2u);
        EXPECT_TRUE(nodes.count(root / "plain"));
        EXPECT_EQ(MarksByPath(*tree), (std::map<std::string, UnwalkedReason>{
                                          {root / "mounted", UnwalkedReason::OtherVolume},
                                          {root / "loop", UnwalkedReason::Loop}}));
        for (const char* name : {"mounted", "loop"})
            ExpectNoFigures(*NodesByPath(*tree).at(root / name));
        EXPECT_EQ(tree->Begin().GetData()->m_nFolderCount, 3u);
        EXPECT_EQ(tree->Begin().GetData()->m_nSize, 1000u);
        EXPECT_EQ(fileSystem.OpenNow(), 0);
    }
#endif
}

TEST(DriveScanTest, FiveThousandNestedFoldersBeyondPathMax) {
#ifdef _WIN32
    GTEST_SKIP() << "builds the chain with mkdirat relative to descriptors, which is POSIX";
#else
    TempFolder root;
    constexpr int kDepth = 5000;
    int fd = open(root.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0);
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
        ASSERT_GE(fd, 0);
    }
    const int file = openat(fd, "bottom", O_WRONLY | O_CREAT, 0644);
    ASSERT_EQ(ftruncate(file, 777), 0);
    struct stat status {};
    ASSERT_EQ(fstat(file, &status), 0);
    close(file);
    close(fd);

    CFakeFileSystem fileSystem;
    fileSystem.m_Volume = FixedVolume(kCluster);
    const auto tree = Scan(root.Path(), &fileSystem);
    EXPECT_EQ(tree->GetNodeCount(), static_cast<std::size_t>(kDepth + 1));
    EXPECT_EQ(tree->Begin().GetData()->m_nSize, 777u);
    EXPECT_EQ(tree->Begin().GetData()->m_nUsedSize,
              static_cast<std::uint64_t>(status.st_blocks) * 512);
    // The flat list ends with the deepest folder.
    CVectorIterator last = tree->ListBegin();
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it)
        last = it;
    EXPECT_EQ(last.GetData()->m_nFileCount, 1u);
    EXPECT_EQ(last.GetData()->GetPath().size(), root.Path().size() + 2u * kDepth);
    EXPECT_LE(fileSystem.m_nOpenPeak, 3);
    EXPECT_EQ(fileSystem.m_nOpenNow, 0);
#endif
}

TEST(DriveScanTest, DeepTreesWithSiblingsReopenReleasedFolders) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows reopens a released folder by its final path, one lookup per level: "
                    "under Wine this 200-level case takes minutes (it passes)";
#else
    // Every level has a leaf sibling next to the way down, so each folder
    // still has a subfolder to walk when its first one is entered.
    TempFolder root;
    constexpr int kDepth = 400;
    std::string path;
    for (int i = 0; i < kDepth; ++i) {
        root.Folder(path + "a");
        root.Folder(path + "b");
        root.File(path + "b/f", 1);
        path += "a/";
    }
    CFakeFileSystem fileSystem;
    fileSystem.m_Volume = FixedVolume(kCluster);
    const auto tree = Scan(root.Path(), &fileSystem);
    EXPECT_EQ(tree->GetNodeCount(), static_cast<std::size_t>(2 * kDepth + 1));
    EXPECT_EQ(tree->Begin().GetData()->m_nSize, static_cast<std::uint64_t>(kDepth));
    EXPECT_LE(fileSystem.m_nOpenPeak, 130);
    EXPECT_EQ(fileSystem.m_nOpenNow, 0);
    ExpectConsistentTotals(*tree);
#endif
}

TEST(DriveScanTest, OddNamesAreKeptByteForByte) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names cannot hold control characters or bytes that are not text";
#else
    TempFolder root;
    const std::vector<std::string> names = {
        "new\nline",   "tab\there", "bad\xff\xfeutf8", std::string(255, 'n'), "back\\slash",
        " lead space", "-dash"};
    for (const std::string& name : names) {
        root.Folder(name);
        root.File(name + "/" + name, 3);
    }
    const auto tree = ScanWithCluster(root.Path());
    const auto nodes = NodesByPath(*tree);
    EXPECT_EQ(nodes.size(), names.size() + 1);
    for (const std::string& name : names) {
        ASSERT_TRUE(nodes.count(root / name)) << name;
        EXPECT_EQ(nodes.at(root / name)->m_nFilesSize, 3u);
    }
#endif
}

TEST(DriveScanTest, SpecialFilesAreCountedNeverOpened) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs and sockets in a folder are POSIX special files";
#else
    TempFolder root;
    ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0644), 0); // opening it would block
    const int sock = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string sockPath = root / "sock";
    ASSERT_LT(sockPath.size(), sizeof address.sun_path);
    sockPath.copy(address.sun_path, sockPath.size());
    ASSERT_EQ(bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    std::uint32_t expected = 2;
    if (mknod((root / "null").c_str(), S_IFCHR | 0600, makedev(1, 3)) == 0)
        ++expected;
    const auto tree = ScanWithCluster(root.Path());
    close(sock);
    const FolderInfo& top = *tree->Begin().GetData();
    EXPECT_EQ(top.m_nFileCount, expected);
    EXPECT_EQ(top.m_nFolderCount, 0u);
    EXPECT_EQ(top.m_nSize, 0u);
#endif
}

TEST(DriveScanTest, FoldersVanishingAndAppearingDuringTheScan) {
    TempFolder root;
    root.Folder("stays");
    root.Folder("goes");
    root.File("goes/f", 5);
    CFakeFileSystem fileSystem;
    fileSystem.m_Volume = FixedVolume(kCluster);
    fileSystem.m_fnAfterRead = [&](const std::string& name) {
        if (name != root.Path())
            return;
        // After the root was listed: one folder goes, another comes.
        testfs::RemoveAll(root / "goes");
        std::filesystem::create_directory(testfs::FsPath(root / "new"));
    };
    const auto tree = Scan(root.Path(), &fileSystem);
    const auto nodes = WalkedByPath(*tree);
    EXPECT_EQ(nodes.size(), 2u);
    EXPECT_TRUE(nodes.count(root / "stays"));
    EXPECT_EQ(MarksByPath(*tree),
              (std::map<std::string, UnwalkedReason>{{root / "goes", UnwalkedReason::Changed}}));
    EXPECT_EQ(tree->Begin().GetData()->m_nFolderCount, 2u);
    EXPECT_EQ(tree->Begin().GetData()->m_nSize, 0u);
}

TEST(DriveScanTest, RootThatCannotBeListedGivesOnlyTheFinishedNotification) {
    TempFolder root;
    root.File("f", 1);
    struct Case {
        std::string m_strRoot;
        bool m_bUnlistable;
    };
    for (const Case& c :
         {Case{root / "missing", false}, Case{root / "f", false}, Case{root.Path(), true}}) {
        CFakeFileSystem fileSystem;
        if (c.m_bUnlistable)
            fileSystem.m_setUnlistable.insert(root.Path());
        CSortableTree tree;
        const auto notes = ScanOnThread(c.m_strRoot, tree, &fileSystem);
        EXPECT_TRUE(tree.IsEmpty()) << c.m_strRoot;
        ASSERT_FALSE(notes.empty());
        for (const Notification& note : notes) {
            EXPECT_TRUE(note.m_bFinished);
        }
        EXPECT_EQ(fileSystem.m_nOpenNow, 0);
    }
}

TEST(DriveScanTest, EmptyRootFolderGivesOneNode) {
    TempFolder root;
    const auto tree = ScanWithCluster(root.Path());
    ASSERT_EQ(tree->GetNodeCount(), 1u);
    const FolderInfo& top = *tree->Begin().GetData();
    EXPECT_EQ(top.m_nFileCount + top.m_nFolderCount, 0u);
    EXPECT_EQ(top.m_nIconIndex, ICON_FOLDER);
}

// Progress notifications name a folder of the walk, the first the root, with
// a percentage that never goes down; then Run's end at 100 and the thread's.
TEST(DriveScanTest, ProgressNotificationsNameFoldersThenTheEnd) {
    TempFolder root;
    MakeWorkedTree(root);
    CFakeFileSystem fileSystem;
    const std::uint64_t filesUsed = Allocated(root / "one") + Allocated(root / "exact") +
                                    Allocated(root / "big/huge") +
                                    Allocated(root / "big/inner/odd");
    fileSystem.m_Volume = FixedVolume(kCluster, 4 * filesUsed, 2 * filesUsed);
    CSortableTree tree;
    const auto notes = ScanOnThread(root.Path(), tree, &fileSystem);
    ASSERT_GE(notes.size(), 3u);
    EXPECT_FALSE(notes[0].m_bFinished);
    EXPECT_EQ(notes[0].m_strFolder, root.Path());
    const auto nodes = NodesByPath(tree);
    int last = 0;
    for (std::size_t i = 0; i + 2 < notes.size(); ++i) {
        EXPECT_FALSE(notes[i].m_bFinished);
        EXPECT_TRUE(nodes.count(notes[i].m_strFolder)) << notes[i].m_strFolder;
        EXPECT_GE(notes[i].m_nProgress, last);
        EXPECT_LE(notes[i].m_nProgress, 50);
        last = notes[i].m_nProgress;
    }
    EXPECT_TRUE(notes[notes.size() - 2].m_bFinished);
    EXPECT_EQ(notes[notes.size() - 2].m_nProgress, 100); // Run's own end
    EXPECT_TRUE(notes.back().m_bFinished);
    EXPECT_EQ(notes.back().m_nProgress, 0); // the thread's end resets it
    EXPECT_EQ(tree.GetNodeCount(), 4u);
}

TEST(DriveScanTest, DirectRunPostsNothing) {
    TempFolder root;
    MakeWorkedTree(root);
    CSortableTree tree;
    CRecordingTarget target(tree);
    CDriveScan job(root.Path(), &tree, nullptr, 1);
    target.m_pJob = &job;
    EXPECT_EQ(job.Run(), 0);
    EXPECT_TRUE(target.Notes().empty());
    EXPECT_EQ(job.GetProgress(), 100);
    EXPECT_EQ(tree.GetNodeCount(), 4u);
    EXPECT_FALSE(job.GetCurrentFolder().empty()); // a watcher can still read it
}

TEST(DriveScanTest, CancelAtAnyNotificationLeavesAnEmptyTree) {
    TempFolder root;
    MakeWorkedTree(root);
    root.Folder("leaf/more");
    CSortableTree whole;
    std::size_t progressCount = 0;
    for (const Notification& note : ScanOnThread(root.Path(), whole, nullptr))
        progressCount += note.m_bFinished ? 0 : 1;
    ASSERT_GE(progressCount, 1u);
    for (std::size_t cancelAt = 1; cancelAt <= progressCount; ++cancelAt) {
        CSortableTree tree;
        std::size_t seen = 0;
        for (const Notification& note : ScanOnThread(root.Path(), tree, nullptr, cancelAt))
            seen += note.m_bFinished ? 0 : 1;
        // Progress that waits for its acknowledgement is merged: a slower run
        // may notify less often and finish before the cancel point comes.
        if (seen < cancelAt)
            continue;
        EXPECT_TRUE(tree.IsEmpty()) << cancelAt;
    }
}

TEST(DriveScanTest, CancelDuringAListingEndsTheScan) {
    TempFolder root;
    for (int i = 0; i < 50; ++i)
        root.File("f" + std::to_string(i), 10);
    root.Folder("sub");
    CFakeFileSystem fileSystem;
    CSortableTree tree;
    CDriveScan job(root.Path(), &tree, &fileSystem, 1);
    fileSystem.m_fnAfterRead = [&](const std::string&) { job.Cancel(); };
    job.Run();
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(job.GetProgress(), 100);
    EXPECT_EQ(fileSystem.m_nOpenNow, 0);
}

TEST(DriveScanTest, StopWhileRunningAndDestroyWhileRunning) {
    TempFolder root;
    for (int i = 0; i < 200; ++i)
        root.Folder("d" + std::to_string(i));
    {
        CSortableTree tree;
        CRecordingTarget target(tree);
        CDriveScan job(root.Path(), &tree, nullptr, 1);
        job.Start(&target);
        job.Stop();
        EXPECT_TRUE(job.IsStopped());
        EXPECT_EQ(job.GetProgress(), 0);
        // Either it had finished already or it was cancelled and cleared.
        EXPECT_TRUE(tree.IsEmpty() || tree.GetNodeCount() == 201u);
    }
    {
        CSortableTree tree;
        auto job = std::make_unique<CDriveScan>(root.Path(), &tree);
        job->Start(nullptr);
        job.reset(); // waits for the walk before its state goes
    }
}

TEST(DriveScanTest, OpenCasesOfTheVolumeFigures) {
    TempFolder root;
    root.Write("f", "1");
    const std::uint64_t used = Allocated(root / "f");
    VolumeFigures zeroCluster = FixedVolume(0);
    VolumeFigures noneUsed = FixedVolume(1024, 1000, 1000);
    for (const VolumeFigures& volume : {VolumeFigures{}, zeroCluster, noneUsed}) {
        CFakeFileSystem fileSystem;
        fileSystem.m_Volume = volume;
        CSortableTree tree;
        const auto notes = ScanOnThread(root.Path(), tree, &fileSystem);
        ASSERT_FALSE(tree.IsEmpty());
        EXPECT_EQ(tree.Begin().GetData()->m_nFilesUsedSize, used);
        ASSERT_GE(notes.size(), 3u);
        for (std::size_t i = 0; i + 2 < notes.size(); ++i)
            EXPECT_EQ(notes[i].m_nProgress, 0); // nothing known in use: 0 until the end
    }
}

// The percentage measures against the volume's used blocks (df's Used), not
// total minus available, which counts the blocks kept for the superuser as
// used; a folder below its volume's top has no total at all.
TEST(DriveScanTest, ProgressBaseIsTheVolumesUsedSpace) {
    TempFolder root;
    root.Write("f", std::string(64 * 1024, 'x'));
    const std::uint64_t used = Allocated(root / "f");
    ASSERT_GT(used, 0u);
    struct Case {
        VolumeFigures m_Volume;
        int m_nLastProgress; // at the last progress report, before the end
        bool m_bHasTotal;
    };
    // Total 8 units, 2 available to the user, 4 free (2 reserved): 4 in use.
    VolumeFigures reserved = FixedVolume(kCluster, 8 * used, 2 * used, 4 * used);
    VolumeFigures below = reserved;
    below.m_bIsVolumeTop = false;
    const Case cases[] = {{reserved, 25, true}, {below, 0, false}};
    for (const Case& c : cases) {
        CFakeFileSystem fileSystem;
        fileSystem.m_Volume = c.m_Volume;
        CSortableTree tree;
        CRecordingTarget target(tree);
        CDriveScan job(root.Path(), &tree, &fileSystem, 1);
        target.m_pJob = &job;
        job.Start(&target);
        while (!job.IsStopped())
            std::this_thread::yield();
        const auto notes = target.Notes();
        ASSERT_GE(notes.size(), 3u);
        EXPECT_FALSE(notes[notes.size() - 3].m_bFinished);
        EXPECT_EQ(notes[notes.size() - 3].m_nProgress, c.m_nLastProgress) << c.m_bHasTotal;
        EXPECT_EQ(job.HasProgressTotal(), c.m_bHasTotal);
        EXPECT_EQ(job.GetUsedCounted(), used); // the counts move either way
    }
}

// Descriptors run out while several workers walk: the scan starts again with
// one, and its counts (the used size included) are those of that walk alone.
TEST(DriveScanTest, AWalkThatStartsAgainCountsFromZero) {
    TempFolder root;
    for (int i = 0; i < 40; ++i) {
        root.Folder("d" + std::to_string(i));
        root.Folder("d" + std::to_string(i) + "/e");
        root.Write("d" + std::to_string(i) + "/f", std::string(5000, 'x'));
        root.Write("d" + std::to_string(i) + "/e/f", std::string(5000, 'x'));
    }
    CFakeFileSystem fileSystem;
    std::atomic<int> listed{0};
    std::atomic<bool> restarted{false};
    fileSystem.m_fnAfterRead = [&](const std::string&) {
        if (++listed == 6)
            fileSystem.BlockDescriptors(true); // the workers wait in vain
    };
    fileSystem.m_fnAfterClose = [&](const std::string&) {
        // The first walk has given up when it holds no descriptor any more.
        if (listed >= 6 && fileSystem.OpenNow() == 0 && !restarted.exchange(true))
            fileSystem.BlockDescriptors(false);
    };
    CSortableTree tree;
    CDriveScan scan(root.Path(), &tree, &fileSystem, 8);
    ASSERT_EQ(scan.Run(), 0);
    ASSERT_TRUE(restarted);
    const FolderInfo& top = *tree.Begin().GetData();
    EXPECT_EQ(scan.GetFoldersCounted(), tree.GetNodeCount());
    EXPECT_EQ(scan.GetFilesCounted(), 80u);
    EXPECT_EQ(scan.GetUsedCounted(), top.m_nUsedSize);
    EXPECT_EQ(top.m_nSize, 80u * 5000);
    EXPECT_EQ(fileSystem.OpenNow(), 0);
}

TEST(DriveScanTest, IconKinds) {
    TempFolder root;
    root.Folder("home");
    root.Folder("other");
#ifdef _WIN32
    const ScopedEnv homeHere("USERPROFILE", root / "home");
#else
    const ScopedEnv homeHere("HOME", root / "home");
#endif
    CFakeFileSystem fileSystem;
    auto tree = Scan(root.Path(), &fileSystem);
    auto nodes = NodesByPath(*tree);
    EXPECT_EQ(nodes.at(root.Path())->m_nIconIndex, ICON_FOLDER);
    EXPECT_EQ(nodes.at(root / "home")->m_nIconIndex, ICON_HOME_FOLDER);
    EXPECT_EQ(nodes.at(root / "other")->m_nIconIndex, ICON_FOLDER);
    fileSystem.m_RootIcon = ICON_NETWORK_DRIVE;
    tree = Scan(root.Path(), &fileSystem);
    EXPECT_EQ(tree->Begin().GetData()->m_nIconIndex, ICON_NETWORK_DRIVE);
}

// A file with several links adds to the sizes at its first entry in the walk's
// order (a folder's own files before its subfolders), and only there; every
// entry counts as a file.
TEST(DriveScanTest, HardLinksCountOnceAtTheirFirstEntry) {
    TempFolder root;
    root.Folder("a");
    root.Folder("a/inner");
    root.Write("a/inner/data", std::string(100'000, 'd'));
    const std::uint64_t used = Allocated(root / "a/inner/data");
    ASSERT_EQ(testfs::HardLink(root / "a/inner/data", root / "top-link"), 0);
    ASSERT_EQ(testfs::HardLink(root / "a/inner/data", root / "a/inner/same-folder"), 0);
    root.Folder("many");
    root.Write("many/source", std::string(5000, 's'));
    const std::uint64_t manyUsed = Allocated(root / "many/source");
    for (int i = 0; i < 999; ++i)
        ASSERT_EQ(testfs::HardLink(root / "many/source", root / ("many/l" + std::to_string(i))), 0);

    const auto tree = ScanWithCluster(root.Path());
    const auto nodes = NodesByPath(*tree);
    const FolderInfo& top = *nodes.at(root.Path());
    const FolderInfo& a = *nodes.at(root / "a");
    const FolderInfo& inner = *nodes.at(root / "a/inner");
    const FolderInfo& many = *nodes.at(root / "many");
    // The root's own file is met before anything in its subfolders.
    EXPECT_EQ(top.m_nFileCount, 1u);
    EXPECT_EQ(top.m_nFilesSize, 100'000u);
    EXPECT_EQ(top.m_nFilesUsedSize, used);
    EXPECT_EQ(inner.m_nFileCount, 2u);
    EXPECT_EQ(inner.m_nFilesSize, 0u);
    EXPECT_EQ(inner.m_nFilesUsedSize, 0u);
    EXPECT_EQ(a.m_nSize, 0u);
    EXPECT_EQ(a.m_nUsedSize, 0u);
    EXPECT_EQ(many.m_nFileCount, 1000u);
    EXPECT_EQ(many.m_nFilesSize, 5000u);
    EXPECT_EQ(many.m_nFilesUsedSize, manyUsed);
    EXPECT_EQ(top.m_nSize, 100'000u + 5000u);
    EXPECT_EQ(top.m_nUsedSize, used + manyUsed);
    ExpectConsistentTotals(*tree);
}

// Sums stop at the largest value instead of wrapping, also up the tree.
TEST(DriveScanTest, SizesSaturateInsteadOfWrapping) {
    TempFolder root;
    root.Folder("huge");
    for (const char* name : {"huge/a", "huge/b", "huge/c"})
        root.File(name, 1);
    root.Folder("small");
    root.File("small/f", 1);
    CFakeFileSystem fileSystem;
    fileSystem.m_fnFiles = [](const std::string& name, std::vector<FileFigures>& files) {
        if (name != "huge")
            return;
        for (FileFigures& file : files)
            file.m_nSize = file.m_nAllocated = 8ull << 60; // 8 EiB each
    };
    const auto tree = Scan(root.Path(), &fileSystem);
    const auto nodes = NodesByPath(*tree);
    constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
    for (const std::string& path : {root / "huge", root.Path()}) {
        const FolderInfo& info = *nodes.at(path);
        EXPECT_EQ(info.m_nSize, kMax) << path;
        EXPECT_EQ(info.m_nUsedSize, kMax) << path;
    }
    EXPECT_EQ(nodes.at(root / "huge")->m_nFilesSize, kMax);
    EXPECT_EQ(nodes.at(root / "huge")->m_nFilesUsedSize, kMax);
    tree->SortChildren(SORT_SIZE);
    const CTreeIterator top = tree->Begin();
    EXPECT_EQ(tree->ChildrenBegin(top).GetData()->GetPath(), root / "huge");
}

// An empty listing (a file system that gives not even "." and "..") is a
// folder with nothing in it, not a folder that cannot be listed.
TEST(DriveScanTest, AnEmptyListingGetsItsNode) {
    TempFolder root;
    root.Folder("bare");
    root.File("bare/hidden", 10);
    CFakeFileSystem fileSystem;
    fileSystem.m_setEmptyListing = {"bare", root.Path()};
    // The root too: it is listed (empty), so the tree is not empty.
    auto tree = Scan(root.Path(), &fileSystem);
    ASSERT_EQ(tree->GetNodeCount(), 1u);
    fileSystem.m_setEmptyListing = {"bare"};
    tree = Scan(root.Path(), &fileSystem);
    const auto nodes = NodesByPath(*tree);
    ASSERT_TRUE(nodes.count(root / "bare"));
    EXPECT_EQ(nodes.at(root / "bare")->m_nFileCount, 0u);
    EXPECT_EQ(tree->Begin().GetData()->m_nFolderCount, 1u);
}

// A tree where the walk must give up the descriptor of "p" (three descriptors
// at most) while it still has a subfolder to walk: p/x/1/2 and p/y/1/2,
// each chain with a file of 100 bytes at its end. `elsewhere` holds an
// intruder with subfolders of the same names and files of 7777 bytes.
[[maybe_unused]] void MakeSwapTrees(const TempFolder& root, const TempFolder& elsewhere) {
    root.Folder("p");
    elsewhere.Folder("intruder");
    for (const std::string name : {"x", "y"}) {
        root.Folder("p/" + name);
        root.Folder("p/" + name + "/1");
        root.Folder("p/" + name + "/1/2");
        root.File("p/" + name + "/1/2/f", 100);
        elsewhere.Folder("intruder/" + name);
        elsewhere.File("intruder/" + name + "/f", 7777);
    }
}

// Between giving up a folder's descriptor and opening it again, the folder
// is swapped for another: the walk goes on in the folder it listed, or, when
// it cannot reach that one any more, walks nothing in its place. At any
// number of workers: each holds at most three descriptors, so the one that
// walks p gives p's up on its way down, and no other may take a second
// descriptor of p, so p's second subfolder waits for that one to come back.
TEST(DriveScanTest, AFolderSwappedWhileReleasedIsNotWalked) {
#ifdef _WIN32
    GTEST_SKIP() << "swaps folders through POSIX descriptors while the walk holds none";
#else
    enum class Way { CLIMB, BY_NAME_AFTER_SWAP, CLIMB_REACHES_ANOTHER };
    struct Case {
        const char* m_pszName;
        Way m_nWay;
        std::uint64_t m_nSize;       // what the root ends with
        std::size_t m_nNodes;        // the root, p and what is below p
        std::size_t m_nChangedMarks; // subfolders of p that were not walked
    };
    const Case cases[] = {
        {"the way up reaches the folder listed", Way::CLIMB, 200, 2 + 6, 0},
        {"by name, the folder there now is another", Way::BY_NAME_AFTER_SWAP, 100, 2 + 3 + 1, 1},
        {"the way up reaches another, the name the one listed", Way::CLIMB_REACHES_ANOTHER, 200,
         2 + 6, 0},
    };
    for (const std::size_t threads : {1u, 2u, 8u})
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.m_pszName) + ", threads " + std::to_string(threads));
            TempFolder root, elsewhere;
            MakeSwapTrees(root, elsewhere);
            CFakeFileSystem fileSystem;
            fileSystem.m_nDescriptorsPerThread = 3;
            fileSystem.m_fnRefuseOpen = [](const std::string& parent, const std::string& name) {
                return parent == "p" && name == ".";
            };
            std::atomic<bool> swapped{false};
            if (c.m_nWay != Way::CLIMB_REACHES_ANOTHER)
                fileSystem.m_fnAfterClose = [&](const std::string& name) {
                    if (name != "p" || swapped.exchange(true))
                        return;
                    ASSERT_EQ(rename((root / "p").c_str(), (elsewhere / "p.old").c_str()), 0);
                    ASSERT_EQ(rename((elsewhere / "intruder").c_str(), (root / "p").c_str()), 0);
                };
            if (c.m_nWay == Way::BY_NAME_AFTER_SWAP)
                fileSystem.m_fnOpenParent = [](int, const std::string&) {
                    return CFileSystem::NO_FOLDER;
                };
            if (c.m_nWay == Way::CLIMB_REACHES_ANOTHER)
                fileSystem.m_fnOpenParent = [&](int, const std::string&) {
                    return open((elsewhere / "intruder").c_str(),
                                O_RDONLY | O_DIRECTORY | O_CLOEXEC);
                };
            const auto tree = Scan(root.Path(), &fileSystem, threads);
            ASSERT_FALSE(tree->IsEmpty());
            EXPECT_GT(fileSystem.m_nRefused, 0) << "p's descriptor was never given up";
            EXPECT_EQ(swapped.load(), c.m_nWay != Way::CLIMB_REACHES_ANOTHER);
            EXPECT_EQ(NodesByPath(*tree).at(root / "p")->m_nFolderCount, 2u);
            EXPECT_EQ(tree->Begin().GetData()->m_nSize, c.m_nSize) << "not the listed folder";
            EXPECT_EQ(tree->GetNodeCount(), c.m_nNodes);
            const auto marks = MarksByPath(*tree);
            EXPECT_EQ(marks.size(), c.m_nChangedMarks);
            for (const auto& [path, reason] : marks)
                EXPECT_EQ(reason, UnwalkedReason::Changed) << path;
            EXPECT_EQ(fileSystem.OpenNow(), 0);
        }
#endif
}

// Deep trees with a sibling at every level cost a bounded number of opens
// per folder, however deep.
TEST(DriveScanTest, DeepTreesCostOpensInProportionToTheirFolders) {
#ifdef _WIN32
    GTEST_SKIP() << "builds the chain with mkdirat relative to descriptors, which is POSIX";
#else
    TempFolder root;
    constexpr int kDepth = 2000;
    int fd = open(root.Path().c_str(), O_RDONLY | O_DIRECTORY);
    // Names differ by level, so the way down comes first at some levels and
    // last at others, whatever order the file system lists them in.
    for (int i = 0; i < kDepth; ++i) {
        const std::string down = "a" + std::to_string(i), side = "b" + std::to_string(i);
        ASSERT_EQ(mkdirat(fd, down.c_str(), 0755), 0);
        ASSERT_EQ(mkdirat(fd, side.c_str(), 0755), 0);
        const int next = openat(fd, down.c_str(), O_RDONLY | O_DIRECTORY);
        close(fd);
        fd = next;
    }
    close(fd);
    for (const std::size_t limit : {std::size_t{1024}, std::size_t{16}}) {
        CFakeFileSystem fileSystem;
        fileSystem.m_nDescriptorLimit = limit;
        const auto tree = Scan(root.Path(), &fileSystem);
        const auto folders = static_cast<int>(tree->GetNodeCount());
        EXPECT_EQ(folders, 2 * kDepth + 1);
        EXPECT_LE(fileSystem.m_nOpenCalls, 3 * folders) << limit;
        EXPECT_LE(fileSystem.m_nOpenPeak, static_cast<int>(limit / 4) + 2) << limit;
        EXPECT_EQ(fileSystem.m_nOpenNow, 0);
    }
#endif
}

// A lack of descriptors is not a folder that cannot be listed: the walk gives
// up the ones it can open again and goes on, with the same figures.
TEST(DriveScanTest, TooFewDescriptorsChangeNoFigure) {
    TempFolder root;
    std::string path;
    for (int i = 0; i < 40; ++i) {
        root.Folder(path + "a");
        root.Folder(path + "b");
        root.File(path + "b/f", 1000);
        path += "a/";
    }
    CFakeFileSystem plain;
    const auto expected = Scan(root.Path(), &plain);
    for (const int available : {3, 4, 6}) {
        CFakeFileSystem fileSystem;
        fileSystem.m_nDescriptorsAvailable = available; // fewer than the limit says
        CSortableTree tree;
        CDriveScan scan(root.Path(), &tree, &fileSystem, 1);
        scan.Run();
        EXPECT_EQ(scan.GetError(), 0) << available;
        EXPECT_EQ(tree.GetNodeCount(), expected->GetNodeCount()) << available;
        ASSERT_FALSE(tree.IsEmpty());
        EXPECT_EQ(tree.Begin().GetData()->m_nSize, 40'000u) << available;
        EXPECT_EQ(tree.Begin().GetData()->m_nUsedSize, expected->Begin().GetData()->m_nUsedSize);
        EXPECT_EQ(fileSystem.m_nOpenNow, 0);
    }
    // With no descriptor beyond the one being walked the scan fails, and says so.
    CFakeFileSystem starved;
    starved.m_nDescriptorsAvailable = 1;
    CSortableTree tree;
    CDriveScan scan(root.Path(), &tree, &starved, 1);
    EXPECT_NE(scan.Run(), 0);
    EXPECT_EQ(scan.GetError(), EMFILE);
    EXPECT_TRUE(tree.IsEmpty());
}

// Running out of memory ends the scan as a failure with an empty tree.
TEST(DriveScanTest, OutOfMemoryIsAFailedScan) {
    TempFolder root;
    root.Folder("a");
    root.Folder("b");
    CFakeFileSystem fileSystem;
    fileSystem.m_fnAfterRead = [](const std::string& name) {
        if (name == "b")
            throw std::bad_alloc();
    };
    CSortableTree tree;
    CDriveScan scan(root.Path(), &tree, &fileSystem, 1);
    EXPECT_NE(scan.Run(), 0);
    EXPECT_EQ(scan.GetError(), ENOMEM);
    EXPECT_TRUE(tree.IsEmpty());
    EXPECT_EQ(fileSystem.m_nOpenNow, 0);
}

} // namespace
