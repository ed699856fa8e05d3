// The export written from a tree in memory (Save Scan) against the export
// streamed from the walk (spacewarden-scan --export) of the same folders.
#include "ExchangeFixtures.h"
#include "exchange/NcduReader.h"
#include "exchange/NcduWriter.h"
#include "exchange/ScanFileJobs.h"
#include "exchange/TreeEntries.h"
#include "platform/fs/SpillFile.h"
#include "scan/DriveScan.h"
#include "support/ExportText.h"
#include "support/MemoryStream.h"
#include "support/TempFolder.h"
#include "support/ToolRunner.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

#ifndef _WIN32
#include "platform/fs/posix/PosixFileSystem.h"
#include "support/GeneratedTree.h"
#include "support/ScratchMount.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

// Exports compared as text, the time each was made aside.
const auto Text = testexport::WithoutTimestamp;
using testfs::TempFolder;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The bytes a writer makes of what `feed` hands it, at timestamp 0.
std::string Written(const std::function<bool(CNcduWriter&)>& feed) {
    testfs::CWritingStream out;
    if (out.Stream() == nullptr)
        return {};
    bool written = false;
    {
        CNcduWriter writer(out.Stream(), 0);
        written = feed(writer) && writer.Finish();
    }
    const std::string text = out.Text();
    return written ? text : "(not written)";
}

// The export written from `tree`, as Save Scan writes it.
[[maybe_unused]] std::string TreeExport(const CSortableTree& tree) {
    return Written(
        [&](CNcduWriter& writer) { return SendTreeEntries(tree, writer, [] { return false; }); });
}

// The export streamed from a walk of `root`, as the tool makes it.
[[maybe_unused]] std::string StreamedExport(const std::string& root, std::size_t threads,
                                            CFileSystem* fileSystem = nullptr) {
    TempFolder spill;
    return Written([&](CNcduWriter& writer) {
        CSortableTree tree;
        CDriveScan scan(root, &tree, fileSystem, threads);
        scan.SetKeepFiles(false);
        scan.SetEntrySink(&writer, spill.Path());
        scan.Run();
        return scan.GetError() == 0 && !tree.IsEmpty();
    });
}

std::string ToolExport(const std::string& root, std::size_t threads) {
    const testtool::ToolRun run =
        testtool::RunTool({"--export", "-", "--threads", std::to_string(threads), root});
    EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
    return run.m_strOut;
}

std::unique_ptr<CSortableTree> Scan(const std::string& root, std::size_t threads,
                                    CFileSystem* fileSystem = nullptr) {
    auto tree = std::make_unique<CSortableTree>();
    CDriveScan scan(root, tree.get(), fileSystem, threads);
    EXPECT_EQ(scan.Run(), 0);
    return tree;
}

[[maybe_unused]] std::unique_ptr<CSortableTree> Import(const std::string& text) {
    auto tree = std::make_unique<CSortableTree>();
    std::FILE* in = testfs::ReadingStream(text);
    EXPECT_NE(in, nullptr);
    if (in == nullptr)
        return tree;
    const ImportResult result = CNcduReader::Read(in, *tree);
    std::fclose(in);
    EXPECT_TRUE(result.m_bOk) << "byte " << result.m_nOffset << ": " << result.m_strError;
    return tree;
}

#ifndef _WIN32

// The trees whose export differs from a plain listing: hard links within and
// across folders, sparse files, symbolic links, a FIFO, odd names, empty
// folders; a larger one of irregular shape; a mount point below the root.
struct TreeCase {
    const char* m_pName;
    std::function<void(const TempFolder&)> m_fnMake;
};

const TreeCase kTreeCases[] = {
    {"rich",
     [](const TempFolder& root) {
         exchangetest::MakeRichTree(root);
         ASSERT_EQ(mkfifo((root / "a/fifo").c_str(), 0644), 0);
         root.Folder("a/b/c/empty");
     }},
    {"irregular",
     [](const TempFolder& root) {
         const CIrregularTree tree(300, 7);
         ASSERT_EQ(testfs::RunProgram({"cp", "-a", tree.Root() + "/.", root.Path()}), 0);
     }},
};

#endif

TEST(TreeExportTest, TheTreesExportIsTheToolsByteForByteAtAnyThreadCount) {
#ifdef _WIN32
    GTEST_SKIP() << "the trees hold a FIFO, symbolic links and names that are not text, and are "
                    "copied with cp -a";
#else
    for (const TreeCase& c : kTreeCases) {
        SCOPED_TRACE(c.m_pName);
        TempFolder root;
        c.m_fnMake(root);
        const std::string tool = ToolExport(root.Path(), 1);
        ASSERT_NE(tool.find("\"name\""), std::string::npos);
        for (const std::size_t threads : {1u, 4u}) {
            EXPECT_EQ(Text(ToolExport(root.Path(), threads)), Text(tool)) << threads << " threads";
            const auto tree = Scan(root.Path(), threads);
            EXPECT_EQ(Text(TreeExport(*tree)), Text(tool)) << threads << " threads";
        }
        // Read back, the same file again: the tree keeps what the format holds.
        EXPECT_EQ(Text(TreeExport(*Import(tool))), Text(tool));
    }
#endif
}

TEST(TreeExportTest, AnotherVolumeBelowTheRootIsMarkedWithItsDevice) {
#ifdef _WIN32
    GTEST_SKIP() << "the other volume is a tmpfs mount, which Windows does not have";
#else
    TempFolder root;
    exchangetest::MakeRichTree(root);
    root.Folder("mnt");
    const CScratchMount mount(root / "mnt");
    if (!mount)
        GTEST_SKIP() << "cannot mount a tmpfs (not root?)";
    root.Write("mnt/inside", "not walked");
    const std::string tool = ToolExport(root.Path(), 1);
    struct stat volume {};
    ASSERT_EQ(stat((root / "mnt").c_str(), &volume), 0);
    EXPECT_NE(tool.find("{\"name\":\"mnt\",\"dev\":" + std::to_string(volume.st_dev) +
                        ",\"excluded\":\"otherfs\"}"),
              std::string::npos)
        << tool;
    for (const std::size_t threads : {1u, 4u})
        EXPECT_EQ(Text(TreeExport(*Scan(root.Path(), threads))), Text(tool))
            << threads << " threads";
    EXPECT_EQ(Text(TreeExport(*Import(tool))), Text(tool));
#endif
}

#ifndef _WIN32

// A file system whose listing of one folder fails part-way, after what it
// read (the real listing, whole).
class CPartialListing : public CPosixFileSystem {
public:
    explicit CPartialListing(std::uint64_t inode) : m_nInode(inode) {}
    bool ReadFolder(int folder, std::vector<FileFigures>& files, std::string& folderNames,
                    const std::atomic<bool>& cancel, ListingDetails* details) override {
        const bool listed =
            CPosixFileSystem::ReadFolder(folder, files, folderNames, cancel, details);
        FolderIdentity identity;
        if (listed && details != nullptr && GetIdentity(folder, identity) &&
            identity.m_nInode == m_nInode)
            details->m_bIncomplete = true;
        return listed;
    }

private:
    std::uint64_t m_nInode;
};

#endif

TEST(TreeExportTest, AListingThatFailedPartWayIsMarkedAsTheWalkMarksIt) {
#ifdef _WIN32
    GTEST_SKIP() << "the failing listing wraps the POSIX file system and finds its folder by "
                    "inode";
#else
    TempFolder root;
    exchangetest::MakeRichTree(root);
    struct stat folder {};
    ASSERT_EQ(stat((root / "a/b").c_str(), &folder), 0);
    CPartialListing fileSystem(folder.st_ino);
    const std::string streamed = StreamedExport(root.Path(), 1, &fileSystem);
    EXPECT_NE(streamed.find("\"name\":\"b\",\"asize\":"), std::string::npos);
    const std::size_t b = streamed.find("\"name\":\"b\"");
    EXPECT_NE(streamed.find("\"read_error\":true}", b), std::string::npos) << streamed;
    for (const std::size_t threads : {1u, 4u})
        EXPECT_EQ(Text(TreeExport(*Scan(root.Path(), threads, &fileSystem))), Text(streamed))
            << threads << " threads";
    const auto imported = Import(streamed);
    EXPECT_EQ(Text(TreeExport(*imported)), Text(streamed));
#endif
}

// As root a permission stops nothing: a child process takes another user's
// identity. A folder it cannot list is a mark; in one it can list but not
// enter, every entry's status is unreadable and every subfolder a mark.
TEST(TreeExportTest, WhatCannotBeReadIsWrittenAsTheWalkWritesIt) {
#ifdef _WIN32
    GTEST_SKIP() << "what cannot be read is made with POSIX permission bits and read by a child "
                    "of fork that took another user's identity with setuid";
#else
    TempFolder root, out;
    root.Write("open/f", "abc");
    root.Write("locked/f", "hidden");
    root.Write("blind/file", "unseen");
    root.Folder("blind/sub");
    root.Link("file", "blind/link");
    ASSERT_EQ(mkfifo((root / "blind/fifo").c_str(), 0644), 0);
    chmod(root.Path().c_str(), 0755);
    chmod((root / "open").c_str(), 0755);
    chmod((root / "locked").c_str(), 0700);
    chmod((root / "blind").c_str(), 0744);
    chmod(out.Path().c_str(), 0777);
    const pid_t child = fork();
    if (child == 0) {
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        std::ofstream(out / "streamed.json") << StreamedExport(root.Path(), 1);
        std::ofstream(out / "tool.json") << ToolExport(root.Path(), 1);
        for (const std::size_t threads : {1u, 4u})
            std::ofstream(out / ("tree" + std::to_string(threads) + ".json"))
                << TreeExport(*Scan(root.Path(), threads));
        _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    const std::string streamed = ReadFile(out / "streamed.json");
    EXPECT_NE(streamed.find("[{\"name\":\"locked\",\"read_error\":true}]"), std::string::npos)
        << streamed;
    EXPECT_NE(streamed.find("[{\"name\":\"sub\",\"read_error\":true}]"), std::string::npos)
        << streamed;
    EXPECT_NE(streamed.find("{\"name\":\"file\",\"read_error\":true}"), std::string::npos)
        << streamed;
    EXPECT_NE(streamed.find("{\"name\":\"fifo\",\"read_error\":true,\"notreg\":true}"),
              std::string::npos)
        << streamed;
    EXPECT_EQ(Text(ReadFile(out / "tool.json")), Text(streamed));
    EXPECT_EQ(Text(ReadFile(out / "tree1.json")), Text(streamed));
    EXPECT_EQ(Text(ReadFile(out / "tree4.json")), Text(streamed));
    EXPECT_EQ(Text(TreeExport(*Import(streamed))), Text(streamed));
#endif
}

// Save Scan's job: the file is the tree's export, put in place whole; a tree
// it cannot write whole is refused.
TEST(TreeExportTest, TheExportJobWritesTheTreeIntoTheFile) {
    TempFolder root, out;
#ifdef _WIN32
    // Hard links within and across folders, an empty folder: Windows has no
    // FIFOs, and its names are text.
    root.Write("a/b/one", "1");
    root.Write("a/two", "22");
    root.Folder("a/b/empty");
    ASSERT_EQ(testfs::HardLink(root / "a/two", root / "a/b/again"), 0);
    ASSERT_EQ(testfs::HardLink(root / "a/two", root / "a/beside"), 0);
#else
    exchangetest::MakeRichTree(root);
#endif
    const auto tree = Scan(root.Path(), 2);
    std::ofstream(out / "scan.json") << "old";
    CExportJob job(*tree, out / "scan.json");
    EXPECT_EQ(job.Run(), 0) << job.GetErrorText();
    EXPECT_EQ(Text(ReadFile(out / "scan.json")), Text(ToolExport(root.Path(), 1)));
    EXPECT_EQ(job.GetFoldersCounted(), tree->GetNodeCount());
    std::vector<std::string> listing;
    for (const auto& entry : std::filesystem::directory_iterator(testfs::FsPath(out.Path())))
        listing.push_back(entry.path().filename().string());
    EXPECT_EQ(listing, std::vector<std::string>{"scan.json"});

    // Nothing to save, or a scan without its files: said, no file made.
    CSortableTree empty, folders;
    CDriveScan scan(root.Path(), &folders, nullptr, 1);
    scan.SetKeepFiles(false);
    ASSERT_EQ(scan.Run(), 0);
    for (const CSortableTree* tree : {&empty, &folders}) {
        CExportJob refused(*tree, out / "refused.json");
        EXPECT_EQ(refused.Run(), 1);
        EXPECT_FALSE(refused.GetErrorText().empty());
        EXPECT_FALSE(std::filesystem::exists(testfs::FsPath(out / "refused.json")));
    }
}

} // namespace
