/*
 * Checks the export format from both ends: what the scan writes must read back as the same tree,
 * and ncdu and gdu must agree with it. Export() streams a scan into a file, Import() turns a file
 * into figures by folder path, and these are compared with an independent walk of the disk, a
 * direct scan or another program's result. Further tests push the limits: deep chains, few
 * descriptors, spilled output, a folder that cannot be listed and unusual bytes in names. Tests
 * that need POSIX calls or the other programs skip themselves where these are absent.
 */
#include "ExchangeFixtures.h"
#include "exchange/NcduReader.h"
#include "exchange/NcduWriter.h"
#include "platform/fs/SpillFile.h"
#include "scan/DriveScan.h"

#include <cstdio>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <sstream>
#include <tuple>

#ifndef _WIN32
#include "platform/fs/posix/PosixFileSystem.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using exchangetest::FiguresOf;
using testfs::TempFolder;

#ifndef _WIN32
using exchangetest::CExpectedScan;
using testfs::RunProgram;

// Asks the shell, so the program is looked up in PATH as usual. The name becomes part of a shell
// command and must be a plain word.
bool HaveProgram(const char* name) {
    return RunProgram({"sh", "-c", std::string("command -v ") + name}) == 0;
}
#endif

// The scan of `root` fed into a writer of `file`, as the tool exports;
// false when the scan found nothing or the file could not be written.
bool Export(const std::string& root, const std::string& file, CFileSystem* fileSystem = nullptr,
            std::size_t threads = 1, std::size_t heldBytes = CDriveScan::kHeldBytes) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    CSortableTree tree;
    // The second argument is the same in each export made here, so it adds no difference between
    // files that are compared byte for byte.
    CNcduWriter writer(out, 0);
    CDriveScan scan(root, &tree, fileSystem, threads);
    // Must come before Run(), which feeds the writer. Output that has to wait its turn may go to a
    // spill file in the export's own folder once it exceeds heldBytes; 0 keeps nothing in memory.
    scan.SetEntrySink(&writer, CSpillFile::FolderOf(file), heldBytes);
    scan.Run();
    // The order matters: Finish() is called just for a scan that worked and found something, so a
    // failed one is not completed as if it were whole.
    const bool written = scan.GetError() == 0 && !tree.IsEmpty() && writer.Finish();
    std::fclose(out);
    return written;
}

// A void function, as ASSERT needs one. A failure ends this function alone and the calling test
// runs on.
void ExportTo(const std::string& root, const std::string& file) {
    ASSERT_TRUE(Export(root, file));
}

void ImportInto(const std::string& file, CSortableTree& tree) {
    std::FILE* in = std::fopen(file.c_str(), "rb");
    ASSERT_NE(in, nullptr) << file;
    const ImportResult result = CNcduReader::Read(in, tree);
    std::fclose(in);
    // Checked after the file is closed, and with EXPECT, so the caller still gets to compare
    // whatever was read.
    EXPECT_TRUE(result.m_bOk) << file << ": byte " << result.m_nOffset << ": " << result.m_strError;
}

std::map<std::string, exchangetest::Figures> Import(const std::string& file) {
    CSortableTree tree;
    ImportInto(file, tree);
    return FiguresOf(tree);
}

#ifndef _WIN32

// gdu's summary of an export: the root's total in bytes.
std::uint64_t GduTotal(const std::string& file, bool apparent) {
    // No screen, summary only, plain numbers without unit prefixes, input from the file. The disk
    // is not read again, so the total rests on the export alone.
    std::vector<std::string> arguments = {"gdu", "-n", "-s", "--no-prefix", "-f", file};
    if (apparent)
        arguments.push_back("-a");
    std::string output;
    EXPECT_EQ(RunProgram(arguments, &output), 0) << output;
    std::istringstream fields(output);
    // Stays 0 if the output does not start with a number, and the caller's comparison then fails.
    std::uint64_t total = 0;
    fields >> total;
    return total;
}

class ExportRoundTripTest : public ::testing::Test {
protected:
    void SetUp() override {
        exchangetest::MakeRichTree(m_Root);
        m_Root.Folder("unlistable");
        m_Root.Write("unlistable/hidden", "kept out");
    }
    // Exports go to a folder of their own; inside the scanned tree each one would change the
    // figures of the next scan.
    TempFolder m_Root;
    TempFolder m_Out;
};

#else

// Empty, so that the tests below still exist on Windows and report themselves as skipped.
class ExportRoundTripTest : public ::testing::Test {};

#endif

// On one thread and streamed from the parallel walk.
TEST_F(ExportRoundTripTest, OurExportReadBackGivesTheFiguresOfTheTree) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree holds a FIFO, a symbolic link and names that are not text, and its "
                    "figures come from an oracle walk with POSIX opendir and lstat";
#else
    // Taken once, before any export, by code that shares nothing with the scanner. Both thread
    // counts must match it.
    const CExpectedScan expected(m_Root.Path());
    for (const std::size_t threads : {1u, 4u}) {
        ASSERT_TRUE(Export(m_Root.Path(), m_Out / "scan.json", nullptr, threads));
        EXPECT_EQ(Import(m_Out / "scan.json"), expected.m_mapFolders) << threads << " threads";
    }
#endif
}

#ifndef _WIN32
std::string Contents(const std::string& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
#endif

// The parallel walk's folders written ahead on its workers, kept in memory
// or read back from the spill file, make the one-thread walk's file.
TEST_F(ExportRoundTripTest, FoldersWrittenAheadMakeTheOneThreadFileByteForByte) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree holds a FIFO, a symbolic link and names that are not text";
#else
    // Forty sibling branches for four workers to finish out of order. Their files hold 0 to 39
    // bytes, so a mix-up of two branches shows in the output.
    for (int i = 0; i < 40; ++i)
        m_Root.Write("wide/f" + std::to_string(i) + "/g/file", std::string(i, 'x'));
    ASSERT_TRUE(Export(m_Root.Path(), m_Out / "one.json"));
    const std::string one = Contents(m_Out / "one.json");
    // The first value lets finished folders wait in memory, the second forces them through the
    // spill file. Three runs each, because the threads' timing differs from run to run.
    for (const std::size_t held : {CDriveScan::kHeldBytes, std::size_t{0}})
        for (int run = 0; run < 3; ++run) {
            ASSERT_TRUE(Export(m_Root.Path(), m_Out / "many.json", nullptr, 4, held));
            EXPECT_EQ(Contents(m_Out / "many.json"), one) << held << " bytes held, run " << run;
        }
#endif
}

TEST_F(ExportRoundTripTest, GduReadsOurExportWithTheSameTotals) {
#ifdef _WIN32
    GTEST_SKIP() << "gdu and the POSIX oracle walk are not there on Windows";
#else
    if (!HaveProgram("gdu"))
        GTEST_SKIP() << "gdu is not installed";
    const CExpectedScan expected(m_Root.Path());
    ExportTo(m_Root.Path(), m_Out / "scan.json");
    // gdu counts the folders' own blocks, which the scan leaves out.
    const exchangetest::Figures& root = expected.m_mapFolders.at("");
    // The folder sums include the root itself. They can match just when the export carries the
    // folders' own figures, although the scan's totals omit them.
    EXPECT_EQ(GduTotal(m_Out / "scan.json", false), root.m_nUsed + expected.m_nFolderBlocks);
    EXPECT_EQ(GduTotal(m_Out / "scan.json", true), root.m_nSize + expected.m_nFolderLengths);
#endif
}

TEST_F(ExportRoundTripTest, ExportsOfNcduAndGduImportLikeTheTree) {
#ifdef _WIN32
    GTEST_SKIP() << "ncdu, gdu and the POSIX oracle walk are not there on Windows";
#else
    const CExpectedScan expected(m_Root.Path());
    // The output file must be called m_pName plus ".json", since the import below builds its path
    // from the name.
    struct Peer {
        const char* m_pName;
        std::vector<std::string> m_vArguments;
    } const peers[] = {
        {"ncdu", {"ncdu", "-0", "-x", "-o", m_Out / "ncdu.json", m_Root.Path()}},
        {"gdu", {"gdu", "-n", "-p", "-o", m_Out / "gdu.json", m_Root.Path()}},
    };
    int ran = 0;
    for (const Peer& peer : peers) {
        // One missing program is passed over and the other still tested; the test counts as
        // skipped only if neither ran.
        if (!HaveProgram(peer.m_pName))
            continue;
        ++ran;
        ASSERT_EQ(RunProgram(peer.m_vArguments), 0) << peer.m_pName;
        EXPECT_EQ(Import(m_Out / (std::string(peer.m_pName) + ".json")), expected.m_mapFolders)
            << peer.m_pName;
    }
    if (ran == 0)
        GTEST_SKIP() << "neither ncdu nor gdu is installed";
#endif
}

TEST(ExportScanTest, ImportOfAnExportEqualsADirectScan) {
    // Plain files only: no hard links or holes, where the figures of the
    // scan and of the disk could part.
    TempFolder root, out;
    root.Folder("a");
    root.Folder("a/b");
    root.Folder("c");
    root.Write("top", std::string(3000, 't'));
    root.Write("a/one", std::string(9000, 'o'));
    root.Write("a/b/two", "2");
    root.Write("a/b/empty", "");
    // Exactly 4096 bytes, next to lengths of 0, 1, 3000 and 9000: an empty file, a full block of
    // the common size and partly filled ones.
    root.Write("c/three", std::string(4096, '3'));
    ExportTo(root.Path(), out / "scan.json");

    CSortableTree scanned;
    CDriveScan scan(root.Path(), &scanned);
    scan.Run();
    EXPECT_EQ(Import(out / "scan.json"), FiguresOf(scanned));
}

// A tree's folders in pre-order by name (the root by path), depth and
// figures: a chain 100,000 deep would spell out 10 GB of paths.
#ifndef _WIN32
using PreorderRow = std::tuple<std::string, std::int32_t, exchangetest::Figures>;
// Name and depth in pre-order fix the place of each folder, so the full path is not needed. For
// the chain of 20,000 below, with two more bytes per level, the paths alone would come to about
// 400 MB.
std::vector<PreorderRow> PreorderRows(const CSortableTree& tree) {
    std::vector<PreorderRow> rows;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it) {
        const FolderInfo& info = *it.GetData();
        rows.emplace_back(
            it.m_nDepth == 0 ? info.GetPath() : std::string(info.GetName()), it.m_nDepth,
            exchangetest::Figures{info.m_nSize, info.m_nUsedSize, info.m_nFilesSize,
                                  info.m_nFilesUsedSize, info.m_nFolderCount, info.m_nFileCount});
    }
    return rows;
}
#endif

TEST(ExportScanTest, ADeepChainReadsBackAsTheScanFoundIt) {
#ifdef _WIN32
    GTEST_SKIP()
        << "the chain is made with openat and mkdirat, far deeper than a Windows path may reach";
#else
    // A chain on disk; the importer's own depth is tested on a chain in
    // memory five times deeper.
    constexpr int kDepth = 20'000;
    TempFolder root, out;
    // The chain is built through descriptors relative to the current folder, because its full path
    // of some 40,000 bytes is beyond what a path argument may hold.
    int fd = open(root.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < kDepth && fd >= 0; ++level) {
        if (level % 1000 == 0) {
            const int file = openat(fd, "f", O_WRONLY | O_CREAT, 0644);
            // Every thousandth level gets a file of 1 to 10 bytes: level 0 has 1 byte, level 9000
            // has 10, level 10,000 has 1 again. The lengths let a subtotal added at the wrong
            // level show.
            const auto length = static_cast<std::size_t>(level / 1000 % 10 + 1);
            ASSERT_EQ(write(file, "0123456789", length), static_cast<ssize_t>(length));
            close(file);
        }
        ASSERT_EQ(mkdirat(fd, "d", 0755), 0) << level;
        const int next = openat(fd, "d", O_RDONLY | O_DIRECTORY);
        // The parent is closed once its child is open, so building the chain holds one folder at a
        // time whatever the depth.
        close(fd);
        fd = next;
    }
    // Catches a failed openat, which ends the loop without a message of its own.
    ASSERT_GE(fd, 0);
    close(fd);
    ASSERT_TRUE(Export(root.Path(), out / "scan.json"));

    CSortableTree scanned, imported;
    CDriveScan scan(root.Path(), &scanned);
    scan.Run();
    std::FILE* in = std::fopen((out / "scan.json").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const ImportResult result = CNcduReader::Read(in, imported);
    std::fclose(in);
    ASSERT_TRUE(result.m_bOk) << "byte " << result.m_nOffset << ": " << result.m_strError;
    // The root counts as a node beside the 20,000 folders below it.
    ASSERT_EQ(scanned.GetNodeCount(), static_cast<std::size_t>(kDepth) + 1);
    // A plain truth check, so a failure does not try to print thousands of rows.
    EXPECT_TRUE(PreorderRows(imported) == PreorderRows(scanned));
#endif
}

#ifndef _WIN32
// A file system that lets the walk keep only a few folders open, and counts
// what it holds.
class CFewDescriptors : public CPosixFileSystem {
public:
    // The three ways to open a folder all go through Count(), and CloseFolder() is the one way
    // back. An open that skipped Count() would drive m_nOpen below zero.
    int OpenFolder(const std::string& path) override {
        return Count(CPosixFileSystem::OpenFolder(path));
    }
    int OpenSubfolder(int parent, const char* name) override {
        return Count(CPosixFileSystem::OpenSubfolder(parent, name));
    }
    int OpenParent(int folder) override { return Count(CPosixFileSystem::OpenParent(folder)); }
    void CloseFolder(int folder) override {
        // A negative value stands for an open that failed and was not counted, so it must not be
        // taken off either.
        if (folder >= 0)
            --m_nOpen;
        CPosixFileSystem::CloseFolder(folder);
    }
    // Small on purpose, so that even a modest tree forces the walk to give up folders and reopen
    // them.
    std::size_t GetDescriptorLimit() override { return 16; }

    // Plain integers without a lock: this class is for a walk on one thread, which is the default
    // of Export().
    int m_nOpen = 0;
    int m_nMostOpen = 0;
    int m_nOpens = 0;

private:
    int Count(int folder) {
        if (folder >= 0) {
            ++m_nOpens;
            // Opens two folders, closes one and opens another: m_nOpen ends at 2, m_nMostOpen
            // stays 2 and m_nOpens is 3.
            m_nMostOpen = std::max(m_nMostOpen, ++m_nOpen);
        }
        return folder;
    }
};
#endif

TEST(ExportScanTest, ADeepTreeWithSiblingsIsWalkedWholeWithFewDescriptors) {
#ifdef _WIN32
    GTEST_SKIP() << "the descriptor count wraps the POSIX file system";
#else
    TempFolder root, out;
    std::string path;
    constexpr int kLevels = 40;
    for (int level = 0; level < kLevels; ++level) {
        path += (path.empty() ? "" : "/") + std::string("d") + std::to_string(level);
        root.Folder(path);
        // A sibling beside each folder of the chain gives the walk a reason to return to a parent
        // it may have closed on the way down.
        root.Folder(path + "-sibling");
        root.Write(path + "-sibling/f", std::string(static_cast<std::size_t>(level) * 100, 's'));
        root.Write(path + "/f", "x");
    }
    const CExpectedScan expected(root.Path());
    CFewDescriptors fileSystem;
    ASSERT_TRUE(Export(root.Path(), out / "scan.json", &fileSystem));
    // Each folder opened was closed again, including those reached a second time.
    EXPECT_EQ(fileSystem.m_nOpen, 0);
    // The walk's budget is a quarter of the limit, and one more for a moment.
    EXPECT_LE(fileSystem.m_nMostOpen, 5);
    // Folders given up are reached again with "..", not from the nearest open
    // ancestor down: the opens stay linear in the folders, not quadratic.
    EXPECT_LE(fileSystem.m_nOpens, 4 * 2 * kLevels);
    EXPECT_EQ(Import(out / "scan.json"), expected.m_mapFolders);
#endif
}

TEST(ExportScanTest, AFolderThatCannotBeListedIsMarkedAndReadBackMarked) {
#ifdef _WIN32
    GTEST_SKIP() << "the unlistable folder is made with POSIX permission bits and read by a child "
                    "of fork that took another user's identity with setuid";
#else
    // As root a permission does not stop a listing: a child process takes
    // another user's identity for the export.
    TempFolder root, out;
    root.Folder("open");
    root.Folder("locked");
    root.Write("open/f", "abc");
    root.Write("locked/f", "hidden");
    // The other user must be able to enter the root and write into the output folder, while locked
    // stays closed to all but its owner.
    chmod(root.Path().c_str(), 0755);
    chmod(out.Path().c_str(), 0777);
    chmod((root / "locked").c_str(), 0700);
    const pid_t child = fork();
    if (child == 0) {
        // The group goes first: after setuid the process has no right left to change it.
        if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0))
            _exit(3);
        // _exit leaves out the exit handlers and stream buffers copied from the parent, which
        // would otherwise run twice. The child can report through its exit code alone: 3 for the
        // identity, 4 for the export.
        _exit(Export(root.Path(), out / "scan.json") ? 0 : 4);
    }
    int status = 0;
    waitpid(child, &status, 0);
    // The raw wait status is printed, with the exit code in its upper byte: 3 shows as 768 and 4
    // as 1024.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    std::string text;
    {
        std::ifstream in(out / "scan.json");
        text.assign(std::istreambuf_iterator<char>(in), {});
    }
    const std::size_t locked = text.find("[{\"name\":\"locked\"");
    ASSERT_NE(locked, std::string::npos) << text;
    // The text "read_error":true is 17 characters long, so the first closing brace after the name
    // must be the one that follows it. The "]" right behind it shows that the folder's list ends
    // there, with no entries.
    EXPECT_EQ(text.find("\"read_error\":true}]", locked) + 17, text.find('}', locked)) << text;
    CSortableTree tree;
    ImportInto(out / "scan.json", tree);
    const auto folders = FiguresOf(tree);
    ASSERT_EQ(folders.count("locked"), 1u);
    EXPECT_EQ(folders.at("locked"), exchangetest::Figures{}); // nothing of it counted
    ASSERT_EQ(folders.count(""), 1u);
    // The locked folder still counts as a folder of its parent, but just the 3 bytes of open/f
    // make up the size.
    EXPECT_EQ(folders.at("").m_nFolders, 2u);
    EXPECT_EQ(folders.at("").m_nSize, 3u);
    // Looks at each folder, the root included, so a mark that spread to the parent or the sibling
    // would be found too.
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        EXPECT_EQ(it.GetData()->m_nUnwalked, it.GetData()->GetName() == "locked"
                                                 ? UnwalkedReason::Unreadable
                                                 : UnwalkedReason::None)
            << it.GetData()->GetPath();
#endif
}

// Every byte a name can hold, each in a folder of its own, reaches ncdu and
// gdu: ncdu reads the export and writes the same names back, gdu lists them.
TEST(ExportScanTest, EveryByteOfANameReachesNcduAndGdu) {
#ifdef _WIN32
    GTEST_SKIP()
        << "ncdu and gdu are not there on Windows, and Windows names cannot hold every byte";
#else
    if (!HaveProgram("ncdu") || !HaveProgram("gdu"))
        GTEST_SKIP() << "ncdu and gdu are needed";
    TempFolder root, out;
    std::set<std::string> names;
    // Zero cannot be part of a name and the slash separates names, which leaves 254. The letters
    // around the byte keep a dot, a dash or a space from standing at the edge of the name.
    for (int byte = 1; byte <= 0xFF; ++byte)
        if (byte != '/') {
            const std::string name = "n" + std::string(1, static_cast<char>(byte)) + "x";
            names.insert(name);
            root.Folder(name);
        }
    ExportTo(root.Path(), out / "ours.json");
    // ncdu acts as the judge: it reads our file and writes its own, and the names are then taken
    // from the file it wrote.
    ASSERT_EQ(RunProgram({"ncdu", "-f", out / "ours.json", "-o", out / "ncdu.json"}), 0);
    CSortableTree tree;
    std::FILE* in = std::fopen((out / "ncdu.json").c_str(), "rb");
    ASSERT_NE(in, nullptr);
    const ImportResult result = CNcduReader::Read(in, tree);
    std::fclose(in);
    ASSERT_TRUE(result.m_bOk) << "byte " << result.m_nOffset << ": " << result.m_strError;
    std::set<std::string> back;
    // The root has no parent and is left out, as its name is not one of those made above.
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        if (it.GetData()->m_pParent != nullptr)
            back.insert(std::string(it.GetData()->GetName()));
    EXPECT_EQ(back, names) << "ncdu read " << back.size() << " of " << names.size();

    std::string listed;
    ASSERT_EQ(RunProgram({"gdu", "-n", "-f", out / "ours.json"}, &listed), 0);
    std::size_t rows = 0;
    // Counts occurrences and not lines, since one of the names contains a newline. No name can
    // hold " /n" itself, because the slash was left out, so each match is one folder.
    for (std::size_t at = 0; (at = listed.find(" /n", at)) != std::string::npos; ++at)
        ++rows;
    EXPECT_EQ(rows, names.size()) << listed;
#endif
}

} // namespace
