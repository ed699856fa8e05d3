/*
 * Runs the command-line tool as a separate process on small temporary trees and checks its exit
 * status, its output and the files it leaves. Scans are exported, read back, compared with each
 * other and compared with the live folder. Across the tests status 0 means success, 1 means the
 * work failed with a reason on standard error, and 2 means the arguments do not fit together. Scan
 * files go into a scratch folder apart from the scanned root, so an export does not change the
 * tree it describes.
 */
#include "ExchangeFixtures.h"
#include "support/ExportText.h"
#include "support/NativePath.h"
#include "support/ToolRunner.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using testfs::TempFolder;
using testtool::RunTool;
using testtool::ToolRun;

// Binary mode keeps the bytes as they are. A file that cannot be opened gives an empty string, not
// an error.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows of a --tsv report without the root's own path, so that two roots compare.
std::string RowsBelowRoot(std::string tsv, const std::string& root) {
    // Each pass erases one occurrence, so the loop ends once none is left. The root must not be
    // empty, since an empty string is found every time. With root "/tmp/r", "/tmp/r/grows" becomes
    // "/grows" and the root's own path becomes "".
    for (std::size_t at; (at = tsv.find(root)) != std::string::npos;)
        tsv.erase(at, root.size());
    return tsv;
}

TEST(ExchangeToolTest, AnExportReadBackPrintsWhatTheScanPrints) {
    TempFolder root, scratch;
    root.Folder("a");
    root.Folder("a/b");
    root.Write("a/one", std::string(9000, 'o'));
    root.Write("a/b/two", "2");
    root.Write("three", std::string(3000, '3'));
    const ToolRun exported = RunTool({"--export", scratch / "scan.json", root.Path()});
    ASSERT_EQ(exported.m_nStatus, 0) << exported.m_strErr;
    EXPECT_EQ(exported.m_strOut, "");
    // The direct scan is the reference for the imports below, both from a file and from standard
    // input.
    const ToolRun scanned = RunTool({"--tsv", "--no-progress", root.Path()});
    for (const std::vector<std::string>& layout :
         {std::vector<std::string>{"--tsv"}, {"--tsv", "--tree", "--sort", "files"}}) {
        // A copy, because the layout's size is still needed below to tell the two cases apart.
        std::vector<std::string> arguments = layout;
        arguments.insert(arguments.end(), {"--import", scratch / "scan.json"});
        const ToolRun imported = RunTool(arguments);
        ASSERT_EQ(imported.m_nStatus, 0) << imported.m_strErr;
        // Just the plain layout has the same options as the direct scan; the tree layout differs
        // by design and is checked for the row of a/b alone.
        if (layout.size() == 1) {
            EXPECT_EQ(imported.m_strOut, scanned.m_strOut);
        }
        EXPECT_NE(imported.m_strOut.find(root / "a/b\t1\t"), std::string::npos);
    }
    // Standard output and standard input are files too.
    const ToolRun piped = RunTool({"--export", "-", root.Path()});
    ASSERT_EQ(piped.m_nStatus, 0);
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // tool reads it.
    std::ofstream(scratch / "piped.json") << piped.m_strOut;
    const ToolRun fromStdin =
        RunTool({"--tsv", "--import", "-"}, {.m_strInput = scratch / "piped.json"});
    EXPECT_EQ(fromStdin.m_strOut, scanned.m_strOut) << fromStdin.m_strErr;
}

// The file is the walk's pre-order whatever the thread count: the parallel
// walk streams the same bytes as the one-thread walk.
TEST(ExchangeToolTest, AnExportIsTheSameFileAtAnyThreadCount) {
#ifdef _WIN32
    GTEST_SKIP() << "the tree has hard links, a symbolic link and names Windows does not allow";
#else
    TempFolder root, scratch;
    exchangetest::MakeRichTree(root);
    // Thirty branches give several threads work at once. The files are 0 to 29 bytes long, so a
    // branch written in the wrong place changes the text.
    for (int i = 0; i < 30; ++i) {
        root.Folder("wide" + std::to_string(i));
        root.Folder("wide" + std::to_string(i) + "/below");
        root.Write("wide" + std::to_string(i) + "/below/f",
                   std::string(static_cast<std::size_t>(i), 'w'));
    }
    const auto exported = [&](const char* threads) {
        const ToolRun run = RunTool({"--export", "-", "--threads", threads, root.Path()});
        EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
        // The timestamp may differ between two runs of the same scan, so it is taken out before
        // comparing.
        return testexport::WithoutTimestamp(run.m_strOut);
    };
    const std::string one = exported("1");
    // Guards against outputs that agree only because they are empty or cut short.
    ASSERT_NE(one.find("wide29"), std::string::npos);
    for (const char* threads : {"2", "8"})
        EXPECT_EQ(exported(threads), one) << threads << " threads";
#endif
}

TEST(ExchangeToolTest, FailuresEndWithStatusOneAndSayWhy) {
    TempFolder scratch;
    // The text is 39 bytes long and ends inside a key, so the error is expected at byte 39, the
    // very end of the input.
    std::ofstream(scratch / "cut.json") << "[1,2,{},[{\"name\":\"/r\"},{\"name\":\"f\",\"asi";
    // The version is refused once "[9," has been read, hence byte 3 in the message expected below.
    std::ofstream(scratch / "v9.json") << "[9,0,{},[{\"name\":\"/r\"}]]";
    // Each case pairs arguments with a part of the expected message. The check below names the
    // first two arguments when it fails, so a case needs at least two.
    const struct {
        std::vector<std::string> m_vArguments;
        const char* m_pMessage;
    } cases[] = {
        {{"--import", scratch / "cut.json"}, "cut.json: byte 39: "},
        {{"--import", scratch / "v9.json"}, "byte 3: not an export of version 1"},
        {{"--import", scratch / "missing.json"}, "cannot read"},
        {{"--export", scratch / "no/such/folder.json", scratch.Path()}, "cannot write"},
#ifndef _WIN32 // no device that is always full
        {{"--export", "/dev/full", scratch.Path()}, "cannot write '/dev/full': No space left"},
#endif
        {{"--export", scratch / "x.json", scratch / "missing"}, "cannot list"},
        {{"--compare", scratch / "cut.json", scratch.Path()}, "cut.json: byte"},
    };
    for (const auto& c : cases) {
        const ToolRun run = RunTool(c.m_vArguments);
        EXPECT_EQ(run.m_nStatus, 1) << c.m_vArguments[0] << " " << c.m_vArguments[1];
        EXPECT_NE(run.m_strErr.find(c.m_pMessage), std::string::npos) << run.m_strErr;
    }
    EXPECT_FALSE(std::filesystem::exists(testfs::FsPath(scratch / "x.json")))
        << "no file left for a failed export";
    // An earlier export of that name is kept when the root cannot be read.
    std::ofstream(scratch / "last.json") << "kept";
    // The target may not be opened for writing before the root has proved readable, or the older
    // export would be emptied by a scan that yields nothing.
    EXPECT_EQ(RunTool({"--export", scratch / "last.json", scratch / "missing"}).m_nStatus, 1);
    EXPECT_EQ(ReadFile(scratch / "last.json"), "kept");
}

TEST(ExchangeToolTest, ModesThatDoNotFitTogetherAreUsageErrors) {
    TempFolder scratch;
    // Missing values, a root too few or too many, and two modes at once. The files to be read do
    // not exist, so a tool that got as far as opening one would end with status 1 instead of 2.
    const std::vector<std::string> cases[] = {
        {"--export"},
        {"--export", "f.json"},
        {"--import"},
        {"--import", "f.json", scratch.Path()},
        {"--compare", "old.json"},
        {"--compare", "a", "b", scratch.Path()},
        {"--import", "a", "--compare", "b", "c"},
        {"--export", "f", "--import", "g", scratch.Path()},
    };
    for (const std::vector<std::string>& arguments : cases) {
        const ToolRun run = RunTool(arguments);
        // The number of arguments is printed too, as several cases begin with the same option.
        EXPECT_EQ(run.m_nStatus, 2) << arguments[0] << " " << arguments.size();
    }
}

TEST(ExchangeToolTest, CompareShowsWhatGrewFirstAndMarksNewAndGoneFolders) {
    TempFolder root, scratch;
    root.Folder("keeps");
    root.Folder("grows");
    root.Folder("goes");
    root.Write("keeps/f", "same");
    root.Write("grows/f", "x");
    root.Write("goes/f", std::string(10000, 'g'));
    // The old state must be on disk before the tree changes below. In file lengths, grows then
    // gains 99,999 bytes, comes 50,000, goes loses 10,000, and the root gains the sum, 139,999.
    ASSERT_EQ(RunTool({"--export", scratch / "old.json", root.Path()}).m_nStatus, 0);
    root.Write("grows/f", std::string(100000, 'x'));
    root.Folder("comes");
    root.Write("comes/f", std::string(50000, 'c'));
    testfs::RemoveAll(root / "goes");
    ASSERT_EQ(RunTool({"--export", scratch / "new.json", root.Path()}).m_nStatus, 0);

    const ToolRun files =
        RunTool({"--tsv", "--compare", scratch / "old.json", scratch / "new.json"});
    ASSERT_EQ(files.m_nStatus, 0) << files.m_strErr;
    std::vector<std::string> lines;
    std::istringstream rows(RowsBelowRoot(files.m_strOut, root.Path()));
    // Turns each row into its last field, a space and its first field, that is path and change.
    // The header becomes "Folder Change", and the root's row starts with the space because its
    // path was erased.
    for (std::string line; std::getline(rows, line);)
        lines.push_back(line.substr(line.rfind('\t') + 1) + " " + line.substr(0, line.find('\t')));
    // A header, the root and three changed folders. ASSERT, because the lines are indexed next.
    ASSERT_EQ(lines.size(), 5u) << files.m_strOut;
    EXPECT_EQ(lines[0], "Folder Change");
    EXPECT_EQ(lines[1].substr(0, 2), " +") << "the root grew most";
    EXPECT_EQ(lines[2].substr(0, 8), Native("/grows +"));
    EXPECT_EQ(lines[3].substr(0, 8), Native("/comes +"));
    EXPECT_EQ(lines[4].substr(0, 7), Native("/goes -")); // unchanged: no row for /keeps
    EXPECT_NE(files.m_strOut.find("\tappeared\t" + root / "comes"), std::string::npos);
    EXPECT_NE(files.m_strOut.find("\tvanished\t" + root / "goes"), std::string::npos);

    // An export against the folder scanned now.
    const ToolRun live = RunTool({"--compare", scratch / "old.json", root.Path()});
    ASSERT_EQ(live.m_nStatus, 0) << live.m_strErr;
    EXPECT_NE(live.m_strOut.find("Change"), std::string::npos);
    EXPECT_NE(live.m_strOut.find("appeared  " + root / "comes"), std::string::npos)
        << live.m_strOut;
    EXPECT_EQ(live.m_strOut.find(Native("/keeps")), std::string::npos) << live.m_strOut;
}

// What compare could not do is said: the real cause of a failed scan, and
// folders of a scan file that repeat a sibling's name (compared by the first).
TEST(ExchangeToolTest, CompareSaysWhatItCouldNotCompare) {
    TempFolder root, scratch;
    std::string chain;
    // Each round makes the chain one folder longer: "d", "d/d" and so on, 40 deep. The run that is
    // short of descriptors walks it.
    for (int i = 0; i < 40; ++i)
        root.Folder(chain += (i == 0 ? "" : "/") + std::string("d"));
    std::ofstream(scratch / "twice.json")
        << "[1,2,{},[{\"name\":\"/r\"},[{\"name\":\"a\"},{\"name\":\"f\",\"dsize\":10}],"
           "[{\"name\":\"a\"},{\"name\":\"f\",\"dsize\":99}],[{\"name\":\"b\"}]]]";
    std::ofstream(scratch / "once.json")
        << "[1,2,{},[{\"name\":\"/r\"},[{\"name\":\"a\"},{\"name\":\"f\",\"dsize\":10}]]]";
    const std::string warning = "warning: '" + scratch / "twice.json" +
                                "' holds more than one folder '" + NativeBelowRoot("/r/a") +
                                "'; only the first is compared\n";
    // Both orders, since the repeated name may be in the old scan or in the new one. Had the
    // second "a" been taken, 99 against 10 bytes would give it a row.
    for (const auto& [oldScan, newScan] :
         {std::pair{"twice.json", "once.json"}, std::pair{"once.json", "twice.json"}}) {
        const ToolRun run = RunTool({"--tsv", "--compare", scratch / oldScan, scratch / newScan});
        EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
        EXPECT_NE(run.m_strErr.find(warning), std::string::npos) << run.m_strErr;
        // The first "a" is the one compared: same figures, so no row for it.
        EXPECT_EQ(run.m_strOut.find("\t" + NativeBelowRoot("/r/a") + "\n"), std::string::npos)
            << run.m_strOut;
    }

    // Out of descriptors: the scan's own error, not a stand-in. (A sanitizer's
    // own checks need descriptors too, and fail first.)
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(_WIN32)
    const ToolRun starved = RunTool({"--compare", scratch / "once.json", root.Path()},
                                    {.m_nLimitedResource = RLIMIT_NOFILE, .m_nLimit = 4});
    // A limit of 4 leaves one descriptor beside the three standard streams, too few to walk the
    // chain.
    EXPECT_EQ(starved.m_nStatus, 1);
    EXPECT_NE(starved.m_strErr.find("Too many open files"), std::string::npos) << starved.m_strErr;
#endif
}

} // namespace
