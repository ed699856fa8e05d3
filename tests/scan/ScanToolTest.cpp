#include "ScanOptions.h"
#include "ScanReport.h"
#include "ScanWatcher.h"
#include "Version.h"
#include "support/GeneratedTree.h"
#include "support/NativePath.h"
#include "support/TempFolder.h"
#include "support/ToolRunner.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using testfs::TempFolder;
using testtool::RunTool;
using testtool::ToolRun;
using testtool::ToolStart;

#ifndef _WIN32
void ReadAll(int fd, std::string& text) {
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return;
        text.append(buffer, static_cast<std::size_t>(got));
    }
}
#endif

std::vector<std::string> SplitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end == std::string::npos ? text.size() : end + 1;
    }
    return lines;
}

std::vector<std::string> SplitFields(const std::string& text, char separator) {
    std::vector<std::string> fields;
    std::size_t at = 0;
    for (;;) {
        const std::size_t end = text.find(separator, at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            return fields;
        at = end + 1;
    }
}

std::string Unescape(const std::string& field) {
    std::string text;
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size() && field[i + 1] == 'x') {
            text += static_cast<char>(std::stoi(field.substr(i + 2, 2), nullptr, 16));
            i += 3;
        } else if (field[i] == '\\' && i + 1 < field.size()) {
            const char next = field[++i];
            text += next == 't' ? '\t' : next == 'n' ? '\n' : next;
        } else {
            text += field[i];
        }
    }
    return text;
}

struct Figures {
    std::uint64_t m_nSize = 0, m_nUsedSize = 0, m_nFilesSize = 0, m_nFilesUsedSize = 0;
    std::uint64_t m_nFolderCount = 0, m_nFileCount = 0;
    bool operator==(const Figures&) const = default;
};

[[maybe_unused]] std::ostream& operator<<(std::ostream& out, const Figures& f) {
    return out << f.m_nSize << " " << f.m_nUsedSize << " " << f.m_nFilesSize << " "
               << f.m_nFilesUsedSize << " " << f.m_nFolderCount << " " << f.m_nFileCount;
}

[[maybe_unused]] std::map<std::string, Figures> ParseTsv(const std::string& output) {
    std::map<std::string, Figures> folders;
    const auto lines = SplitLines(output);
    EXPECT_FALSE(lines.empty());
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto fields = SplitFields(lines[i], '\t');
        EXPECT_EQ(fields.size(), 7u) << lines[i];
        if (fields.size() != 7)
            continue;
        Figures f;
        f.m_nSize = std::stoull(fields[1]);
        f.m_nUsedSize = std::stoull(fields[2]);
        f.m_nFilesSize = std::stoull(fields[3]);
        f.m_nFilesUsedSize = std::stoull(fields[4]);
        f.m_nFolderCount = std::stoull(fields[5]);
        f.m_nFileCount = std::stoull(fields[6]);
        folders[Unescape(fields[0])] = f;
    }
    return folders;
}

#ifndef _WIN32
// The same figures from find(1), which walks the tree on its own: lengths
// (%s), allocated 512-byte blocks (%b), and each file with several links
// (%n > 1) counted once, at its first entry in the walk's order: folders in
// the order find meets them (pre-order, in listing order), a folder's own
// files before its subfolders' files. Every entry counts as a file.
std::map<std::string, Figures> CountWithFind(const std::string& root) {
    std::map<std::string, Figures> folders;
    std::string listing;
    EXPECT_EQ(
        testfs::RunProgram(
            {"find", root, "-xdev", "-printf", "%y\\0%p\\0%h\\0%n\\0%D:%i\\0%s\\0%b\\0"}, &listing),
        0);
    struct Entry {
        std::size_t m_nFolderOrder, m_nSeen;
        std::string m_strFolder, m_strIdentity;
        std::uint64_t m_nLinks, m_nSize, m_nUsed;
    };
    std::map<std::string, std::size_t> preorder;
    std::vector<Entry> files;
    const auto fields = SplitFields(listing, '\0');
    for (std::size_t i = 0; i + 7 <= fields.size(); i += 7) {
        const std::string& path = fields[i + 1];
        if (fields[i] == "d") {
            preorder.emplace(path, preorder.size());
            folders[path];
            if (path != root)
                ++folders[fields[i + 2]].m_nFolderCount;
            continue;
        }
        files.push_back({0, files.size(), fields[i + 2], fields[i + 4], std::stoull(fields[i + 3]),
                         std::stoull(fields[i + 5]), std::stoull(fields[i + 6]) * 512});
    }
    for (Entry& file : files)
        file.m_nFolderOrder = preorder.at(file.m_strFolder);
    std::sort(files.begin(), files.end(), [](const Entry& a, const Entry& b) {
        return std::tie(a.m_nFolderOrder, a.m_nSeen) < std::tie(b.m_nFolderOrder, b.m_nSeen);
    });
    std::set<std::string> linked;
    for (const Entry& file : files) {
        std::string folder = file.m_strFolder;
        ++folders[folder].m_nFileCount;
        if (file.m_nLinks > 1 && !linked.insert(file.m_strIdentity).second)
            continue;
        folders[folder].m_nFilesSize += file.m_nSize;
        folders[folder].m_nFilesUsedSize += file.m_nUsed;
        for (;;) {
            folders[folder].m_nSize += file.m_nSize;
            folders[folder].m_nUsedSize += file.m_nUsed;
            if (folder == root)
                break;
            folder.erase(folder.rfind('/'));
        }
    }
    return folders;
}
#endif

#ifndef _WIN32
// A tree with the cases that break naive walks and naive sums: sparse files,
// a file with a hole, hard links within one folder and across folders, a file
// linked a thousand times, odd names, links, deep chains, many files.
void MakeHardTree(const TempFolder& root) {
    root.File("zero", 0);
    root.File("one", 1);
    root.File("sparse-5G", 5'000'000'000ull);
    root.Write("data", std::string(30000, 'd'));
    {
        // 64 KiB of data, a hole of 1 MiB, then 64 KiB more.
        const int fd = open((root / "holey").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const std::string block(65536, 'h');
        EXPECT_EQ(pwrite(fd, block.data(), block.size(), 0), 65536);
        EXPECT_EQ(pwrite(fd, block.data(), block.size(), 65536 + (1 << 20)), 65536);
        close(fd);
    }
    for (const std::string& name : std::vector<std::string>{"new\nline", "tab\tname", "back\\slash",
                                                            "bad\xff\xfe", std::string(255, 'x')}) {
        root.Folder(name);
        root.Write(name + "/" + name, std::string(4097, 'n'));
        root.Folder(name + "/inner");
    }
    root.Folder("links");
    root.Link("..", "links/up");
    root.Link("../one", "links/file");
    root.Link("missing/target", "links/dangling");
    EXPECT_EQ(mkfifo((root / Native("links/fifo")).c_str(), 0644), 0);
    EXPECT_EQ(link((root / "one").c_str(), (root / Native("links/hard")).c_str()), 0);
    EXPECT_EQ(link((root / "data").c_str(), (root / Native("links/data-again")).c_str()), 0);
    EXPECT_EQ(
        link((root / Native("links/fifo")).c_str(), (root / Native("links/fifo-again")).c_str()),
        0);
    std::string chain = "chain";
    root.Folder(chain);
    for (int i = 0; i < 60; ++i) {
        chain += "/c" + std::to_string(i);
        root.Folder(chain);
        root.File(chain + "/f", static_cast<std::uint64_t>(i) * 1000);
    }
    root.Folder("many");
    for (int i = 0; i < 300; ++i)
        root.File("many/f" + std::to_string(i), static_cast<std::uint64_t>(i));
    root.Write("many/written", std::string(9000, 'w'));
    EXPECT_EQ(link((root / Native("many/written")).c_str(),
                   (root / Native("many/written-again")).c_str()),
              0);
    root.Folder("thousand");
    root.Folder("thousand/a");
    root.Folder("thousand/b");
    root.Write("thousand/b/source", std::string(12345, 't'));
    for (int i = 0; i < 999; ++i)
        EXPECT_EQ(
            link((root / Native("thousand/b/source")).c_str(),
                 (root / ("thousand/" + std::string(i % 2 ? "a" : "b") + "/l" + std::to_string(i)))
                     .c_str()),
            0);
    root.Folder("empty");
}
#endif

TEST(ScanToolTest, FiguresEqualAnIndependentCount) {
#ifdef _WIN32
    GTEST_SKIP() << "its independent count is find(1)'s, which Windows does not have";
#else
    TempFolder root;
    MakeHardTree(root);
    const auto counted = CountWithFind(root.Path());
    for (const char* threads : {"1", "4"}) {
        const ToolRun run = RunTool({"--tsv", "--threads", threads, root.Path()});
        ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
        const auto printed = ParseTsv(run.m_strOut);
        ASSERT_EQ(printed.size(), counted.size()) << threads;
        for (const auto& [path, figures] : counted) {
            const auto found = printed.find(path);
            ASSERT_NE(found, printed.end()) << path;
            EXPECT_EQ(found->second, figures) << path << ", " << threads << " threads";
        }
        EXPECT_EQ(SplitLines(run.m_strOut)[0], "Folder\tSize\tUsed Size\tFiles Size\tFiles Used "
                                               "Size\tFolders Count\tFiles Count");
    }
#endif
}

// The parallel walk prints what the one-thread walk prints, byte for byte,
// whatever the thread count and however the threads happen to run.
TEST(ScanToolTest, ParallelWalksPrintTheOneThreadWalksReport) {
#ifdef _WIN32
    GTEST_SKIP() << "builds a chain longer than the path limit with mkdirat, which is POSIX";
#else
    TempFolder hard;
    MakeHardTree(hard);
    // More rows than the report formats in one round on two threads.
    TempFolder wide;
    for (int i = 0; i < 90; ++i) {
        wide.Folder("w" + std::to_string(i));
        for (int j = 0; j < 100; ++j)
            wide.Folder("w" + std::to_string(i) + "/" + std::to_string(j));
    }
    // Rows long enough that a block of the report ends early and its last
    // rows are written one by one: a chain of long names with leaves.
    TempFolder deep;
    int at = open(deep.Path().c_str(), O_RDONLY | O_DIRECTORY);
    for (int level = 0; level < 150 && at >= 0; ++level) {
        for (const char* leaf : {"leaf-a", "leaf-b", "leaf-c", "leaf-d"})
            mkdirat(at, leaf, 0755);
        const std::string name = "level-" + std::string(19, 'x');
        mkdirat(at, name.c_str(), 0755);
        const int next = openat(at, name.c_str(), O_RDONLY | O_DIRECTORY);
        close(at);
        at = next;
    }
    ASSERT_GE(at, 0);
    close(at);
    // The shape of a real tree, without one: a real tree changes meanwhile.
    const CIrregularTree irregular(6000);
    const std::string cores = std::to_string(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));
    struct Case {
        std::string m_strRoot;
        std::vector<std::string> m_vLayout;
        int m_nRuns;
    };
    const Case cases[] = {{hard.Path(), {"--scan-order"}, 3},
                          {hard.Path(), {"--list", "--sort", "files"}, 2},
                          {wide.Path(), {"--list"}, 1},
                          {deep.Path(), {"--list"}, 1},
                          {irregular.Root(), {"--scan-order"}, 2}};
    for (const Case& c : cases) {
        std::vector<std::string> arguments = {"--tsv", "--no-progress"};
        arguments.insert(arguments.end(), c.m_vLayout.begin(), c.m_vLayout.end());
        const auto run = [&](const std::vector<std::string>& threads) {
            std::vector<std::string> all = arguments;
            all.insert(all.end(), threads.begin(), threads.end());
            all.push_back(c.m_strRoot);
            return RunTool(all);
        };
        const ToolRun reference = run({"--threads", "1"});
        ASSERT_EQ(reference.m_nStatus, 0) << reference.m_strErr;
        ASSERT_GT(SplitLines(reference.m_strOut).size(), 2u) << c.m_strRoot;
        for (const std::vector<std::string>& threads : std::vector<std::vector<std::string>>{
                 {"--threads", "2"}, {"--threads", "4"}, {"--threads", cores}, {}}) {
            for (int i = 0; i < c.m_nRuns; ++i) {
                const ToolRun parallel = run(threads);
                ASSERT_EQ(parallel.m_nStatus, 0) << parallel.m_strErr;
                // ASSERT, not EXPECT: one difference is enough, and the texts are long.
                ASSERT_TRUE(parallel.m_strOut == reference.m_strOut)
                    << c.m_strRoot << " " << (threads.empty() ? "default" : threads[1])
                    << " threads differ";
            }
        }
    }
#endif
}

// The root's figures are du's, less the folders' own blocks and lengths,
// which the scan does not count; both count a hard-linked file once.
TEST(ScanToolTest, RootFiguresEqualDuLessTheFolders) {
#ifdef _WIN32
    GTEST_SKIP() << "compares with du(1), which Windows does not have";
#else
    TempFolder root;
    MakeHardTree(root);
    const ToolRun run = RunTool({"--tsv", root.Path()});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    const Figures top = ParseTsv(run.m_strOut).at(root.Path());

    const auto firstNumber = [](const std::vector<std::string>& arguments) {
        std::string out;
        EXPECT_EQ(testfs::RunProgram(arguments, &out), 0);
        return std::stoull(out);
    };
    const auto sumOfFolders = [&](const char* format) {
        std::string out;
        EXPECT_EQ(testfs::RunProgram(
                      {"find", root.Path(), "-xdev", "-type", "d", "-printf", format}, &out),
                  0);
        std::uint64_t sum = 0;
        for (const std::string& line : SplitLines(out))
            sum += std::stoull(line);
        return sum;
    };
    const std::uint64_t duUsed = firstNumber({"du", "-s", "-x", "-B1", root.Path()});
    const std::uint64_t duLength = firstNumber({"du", "-s", "-x", "-b", root.Path()});
    EXPECT_EQ(top.m_nUsedSize, duUsed - sumOfFolders("%b\n") * 512);
    EXPECT_EQ(top.m_nSize, duLength - sumOfFolders("%s\n"));
#endif
}

// A low limit on open files changes no figure: the walk gives up the
// descriptors it can open again instead of dropping folders.
TEST(ScanToolTest, FewOpenFilesChangeNoFigure) {
#ifdef _WIN32
    GTEST_SKIP() << "limits the tool's descriptors with setrlimit, which is POSIX";
#else
    TempFolder root;
    std::string path;
    for (int i = 0; i < 200; ++i) {
        root.Folder(path + "d" + std::to_string(i));
        root.Folder(path + "s" + std::to_string(i));
        root.File(path + "s" + std::to_string(i) + "/f", 1000);
        path += "d" + std::to_string(i) + "/";
    }
    const ToolRun plain = RunTool({"--tsv", root.Path()});
    ASSERT_EQ(plain.m_nStatus, 0);
    for (const rlim_t files : {rlim_t{16}, rlim_t{8}}) {
        const ToolRun limited = RunTool({"--tsv", root.Path()},
                                        {.m_nLimitedResource = RLIMIT_NOFILE, .m_nLimit = files});
        EXPECT_EQ(limited.m_nStatus, 0) << files << ": " << limited.m_strErr;
        EXPECT_EQ(limited.m_strOut, plain.m_strOut) << files;
    }
    EXPECT_EQ(ParseTsv(plain.m_strOut).size(), 401u);
#endif
}

// Out of memory (or of the threads it takes) the tool says so and fails; it
// never dies from an uncaught exception, whatever the limit.
TEST(ScanToolTest, OutOfMemoryIsReportedNotACrash) {
#ifdef _WIN32
    GTEST_SKIP() << "limits the tool's memory with setrlimit, which is POSIX";
#else
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    GTEST_SKIP() << "a sanitized tool reserves far more address space than any limit here";
#endif
    TempFolder root;
    for (int i = 0; i < 300; ++i) {
        root.Folder("folder-" + std::to_string(i));
        root.Folder("folder-" + std::to_string(i) + "/inner");
    }
    bool sawSuccess = false;
    for (rlim_t kilobytes = 4000; kilobytes <= 64000; kilobytes += 2000) {
        // Below what the C++ runtime needs to start (its emergency pool for
        // exceptions included), no program of it can even print its help:
        // such limits say nothing about the scan.
        const ToolStart limited{.m_nLimitedResource = RLIMIT_AS, .m_nLimit = kilobytes * 1024};
        const ToolRun help = RunTool({"--help"}, limited);
        if (help.m_bSignalled || help.m_nStatus != 0)
            continue;
        const ToolRun run = RunTool({"--tsv", root.Path()}, limited);
        EXPECT_FALSE(run.m_bSignalled) << kilobytes << " kB: " << run.m_strErr;
        // 127: the loader could not even map the libraries.
        EXPECT_TRUE(run.m_nStatus == 0 || run.m_nStatus == 1 || run.m_nStatus == 127)
            << kilobytes << " kB: " << run.m_nStatus;
        if (run.m_nStatus == 1) {
            EXPECT_NE(run.m_strErr.find("spacewarden-scan: "), std::string::npos) << run.m_strErr;
            EXPECT_TRUE(run.m_strOut.empty()) << kilobytes << " kB: " << run.m_strErr;
        }
        sawSuccess = sawSuccess || run.m_nStatus == 0;
    }
    EXPECT_TRUE(sawSuccess);
#endif
}

TEST(ScanToolTest, UsageErrorsAndUnreadableRoots) {
    TempFolder root;
    root.File("file", 1);
    struct Case {
        std::vector<std::string> m_vArguments;
        int m_nStatus;
    };
    const Case cases[] = {
        {{}, 2},
        {{"--bogus", root.Path()}, 2},
        {{"--sort", "bogus", root.Path()}, 2},
        {{"--sort"}, 2},
        {{"--top", "0", root.Path()}, 2},
        {{"--top", "x", root.Path()}, 2},
        {{"--threads", "0", root.Path()}, 2},
        {{"--threads", "-3", root.Path()}, 2},
        {{"--threads", "99999", root.Path()}, 2},
        {{"--threads"}, 2},
        {{"--depth", "x", root.Path()}, 2},
        {{"--depth", "-1", root.Path()}, 2},
        {{"--depth"}, 2},
        {{root.Path(), root.Path()}, 2},
        {{root / "missing"}, 1},
        {{root / "file"}, 1},
        {{"--top", "1", root.Path()}, 0},
        {{"--threads", "3", root.Path()}, 0},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.m_vArguments);
        EXPECT_EQ(run.m_nStatus, c.m_nStatus) << (c.m_vArguments.empty() ? "" : c.m_vArguments[0]);
        if (c.m_nStatus != 0) {
            EXPECT_TRUE(run.m_strOut.empty());
            EXPECT_NE(run.m_strErr.find("spacewarden-scan: "), std::string::npos);
        }
    }
    const ToolRun help = RunTool({"--help"});
    EXPECT_EQ(help.m_nStatus, 0);
    EXPECT_EQ(help.m_strOut, ScanUsage());
    const ToolRun version = RunTool({"--version"});
    EXPECT_EQ(version.m_nStatus, 0);
    EXPECT_EQ(version.m_strOut, std::string("spacewarden-scan ") + SPACEWARDEN_VERSION + "\n");
}

// --depth N prints the folders at most N levels below the root, in every
// layout; the summary still counts the whole scan, in the singular for one.
TEST(ScanToolTest, DepthLimitsTheRowsAndTheSummaryCountsAll) {
    TempFolder root;
    root.Folder("a");
    root.Folder("a/b");
    root.Folder("a/b/c");
    root.Folder("d");
    root.File("d/f", 100);
    struct Case {
        std::vector<std::string> m_vArguments;
        std::set<std::string> m_Rows; // the folder cells, indent dropped
    };
    const std::string top = root.Path();
    const Case cases[] = {
        {{"--tree", "--depth", "0", top}, {top}},
        {{"--tree", "--depth", "1", top}, {top, "a", "d"}},
        {{"--scan-order", "--depth", "2", top}, {top, "a", "b", "d"}},
        {{"--list", "--depth", "1", top}, {top, root / "a", root / "d"}},
        {{"--depth", "9", top},
         {top, root / "a", root / Native("a/b"), root / Native("a/b/c"), root / "d"}},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.m_vArguments);
        ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
        const std::vector<std::string> lines = SplitLines(run.m_strOut);
        ASSERT_GE(lines.size(), 2u);
        std::set<std::string> rows;
        for (std::size_t at = 1; at + 1 < lines.size(); ++at) {
            const std::size_t start = lines[at].find_first_not_of(' ');
            rows.insert(lines[at].substr(start, lines[at].find(' ', start) - start));
        }
        EXPECT_EQ(rows, c.m_Rows) << c.m_vArguments[0] << " " << c.m_vArguments[2];
        EXPECT_EQ(lines.back().rfind("5 folders, 1 file, ", 0), 0u) << lines.back();
    }
    TempFolder single;
    const ToolRun one = RunTool({single.Path()});
    EXPECT_EQ(SplitLines(one.m_strOut).back().rfind("1 folder, 0 files, ", 0), 0u) << one.m_strOut;
    const ToolRun refused = RunTool({"--depth", "1", "--export", root / "x.json", top});
    EXPECT_EQ(refused.m_nStatus, 2);
    EXPECT_NE(refused.m_strErr.find("--depth does nothing with"), std::string::npos);
}

// A report that cannot be written is a failure, not a finished run.
TEST(ScanToolTest, UnwritableReportFails) {
#ifdef _WIN32
    GTEST_SKIP() << "writes the report to /dev/full, which Windows has no counterpart of";
#else
    TempFolder root;
    root.Folder("a");
    const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0);
    ASSERT_GE(null, 0);
    for (const char* layout : {"--list", "--tsv"}) {
        const ToolRun run =
            RunTool({layout, root.Path()}, {.m_nStdoutFd = full, .m_nStderrFd = null});
        EXPECT_FALSE(run.m_bSignalled) << layout;
        EXPECT_EQ(run.m_nStatus, 1) << layout;
    }
    close(full);
    close(null);
#endif
}

TEST(ScanToolTest, RootUnreadableForAnOrdinaryUser) {
#ifdef _WIN32
    GTEST_SKIP() << "makes a folder unreadable for an ordinary user (fork, then setuid to nobody)";
#else
    TempFolder root;
    chmod(root.Path().c_str(), 0755);
    root.Folder("closed");
    chmod((root / "closed").c_str(), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        dup2(null, STDERR_FILENO);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        const std::string closed = root / "closed";
        execl(SPACEWARDEN_SCAN_TOOL, SPACEWARDEN_SCAN_TOOL, closed.c_str(),
              static_cast<char*>(nullptr));
        _exit(98);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1);
#endif
}

// A folder an ordinary user cannot read is a row of its own, with the seven
// columns and no figures, at any thread count; its parent counts it.
TEST(ScanToolTest, UnreadableSubfolderIsARowWithoutFigures) {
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
    for (const char* threads : {"1", "4"}) {
        int out[2];
        ASSERT_EQ(pipe(out), 0);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(out[1], STDOUT_FILENO);
            dup2(null, STDERR_FILENO);
            if (setgid(65534) != 0 || setuid(65534) != 0)
                _exit(99);
            execl(SPACEWARDEN_SCAN_TOOL, SPACEWARDEN_SCAN_TOOL, "--tsv", "--sort", "files",
                  "--threads", threads, root.Path().c_str(), static_cast<char*>(nullptr));
            _exit(98);
        }
        close(out[1]);
        std::string text;
        char buffer[4096];
        for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
            text.append(buffer, static_cast<std::size_t>(got));
        close(out[0]);
        int status = 0;
        waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::map<std::string, std::string> rows;
        for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos;
             at = end + 1) {
            const std::string row = text.substr(at, end - at);
            rows[row.substr(0, row.find('\t'))] = row.substr(row.find('\t'));
        }
        rows.erase("Folder"); // the heading
        ASSERT_EQ(rows.size(), 3u) << text;
        EXPECT_EQ(rows[root / "closed"], "\t0\t0\t0\t0\t0\t0") << threads;
        const std::string& top = rows[root.Path()];
        EXPECT_EQ(top.substr(0, 4), "\t10\t") << threads;
        EXPECT_EQ(top.substr(top.size() - 4), "\t2\t0") << threads;
    }
#endif
}

#ifndef _WIN32
// Runs the tool as nobody (root reads every folder) and collects its output.
ToolRun RunAsNobody(const std::vector<std::string>& arguments) {
    int out[2], err[2];
    ToolRun run;
    if (pipe(out) != 0 || pipe(err) != 0)
        return run;
    std::vector<std::string> all = {SPACEWARDEN_SCAN_TOOL};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    const pid_t child = fork();
    if (child == 0) {
        dup2(out[1], STDOUT_FILENO);
        dup2(err[1], STDERR_FILENO);
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(99);
        execv(SPACEWARDEN_SCAN_TOOL, argv.data());
        _exit(98);
    }
    close(out[1]);
    close(err[1]);
    std::thread errors([&] { ReadAll(err[0], run.m_strErr); });
    ReadAll(out[0], run.m_strOut);
    errors.join();
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(child, &status, 0);
    run.m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}
#endif

// A folder that could not be read is marked after its name in the table,
// reported on stderr as du reports it (its name escaped) with a count at the
// end, and fails the run only with --strict; --tsv keeps its seven columns.
TEST(ScanToolTest, UnreadFoldersAreMarkedReportedAndCounted) {
#ifdef _WIN32
    GTEST_SKIP() << "makes folders unreadable for an ordinary user (setuid to nobody)";
#else
    TempFolder root;
    chmod(root.Path().c_str(), 0755);
    root.Folder("open");
    const std::string odd = "clo\nsed";
    for (const std::string& name : {std::string("closed"), odd}) {
        root.Folder(name);
        chmod((root / name).c_str(), 0);
    }
    struct Case {
        std::vector<std::string> m_vArguments;
        int m_nStatus;
    };
    const Case cases[] = {
        {{root.Path()}, 0},
        {{"--tree", root.Path()}, 0},
        {{"--strict", root.Path()}, 1},
        {{"--tsv", "--strict", root.Path()}, 1},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunAsNobody(c.m_vArguments);
        const std::string name = c.m_vArguments[0];
        EXPECT_EQ(run.m_nStatus, c.m_nStatus) << name << run.m_strErr;
        EXPECT_NE(run.m_strErr.find("spacewarden-scan: cannot read directory '" +
                                    (root / "closed") + "': Permission denied\n"),
                  std::string::npos)
            << run.m_strErr;
        EXPECT_NE(run.m_strErr.find("cannot read directory '" + (root / "clo\\nsed") + "'"),
                  std::string::npos)
            << run.m_strErr;
        EXPECT_TRUE(run.m_strErr.ends_with("spacewarden-scan: 2 folders could not be read\n"))
            << run.m_strErr;
        const std::vector<std::string> lines = SplitLines(run.m_strOut);
        if (name == "--tsv") {
            for (const std::string& line : lines)
                EXPECT_EQ(std::count(line.begin(), line.end(), '\t'), 6) << line;
            EXPECT_EQ(run.m_strOut.find("[unreadable]"), std::string::npos);
            continue;
        }
        const std::string closed =
            name == "--tree" ? "  closed [unreadable] " : root / "closed [unreadable] ";
        const auto marked = std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.find(" [unreadable] ") != std::string::npos;
        });
        EXPECT_EQ(marked, 2) << run.m_strOut;
        EXPECT_NE(run.m_strOut.find(closed), std::string::npos) << run.m_strOut;
        EXPECT_EQ(run.m_strOut.find("open ["), std::string::npos) << run.m_strOut;
    }
    // Nothing to report: no count, status 0 even with --strict.
    const ToolRun clean = RunAsNobody({"--strict", root / "open"});
    EXPECT_EQ(clean.m_nStatus, 0);
    EXPECT_EQ(clean.m_strErr.find("could not be read"), std::string::npos);
#endif
}

TEST(ScanToolTest, TableWithTheProgramsHeadingsAndCellTexts) {
    TempFolder root;
    root.File("top", 10); // the root is larger than any folder in it
    root.Folder("a");
    root.File("a/f", 1536);
    root.Folder("a/b");
    root.File("a/b/g", 1048576);
    root.Folder("c");
    const ToolRun list = RunTool({root.Path()});
    ASSERT_EQ(list.m_nStatus, 0);
    EXPECT_TRUE(list.m_strErr.empty()); // no progress line when stderr is no terminal
    auto lines = SplitLines(list.m_strOut);
    ASSERT_EQ(lines.size(), 1u + 4u + 1u);
    const std::vector<std::string> headings = {
        "Folder",          "Size",          "Used Size",  "Files Size",
        "Files Used Size", "Folders Count", "Files Count"};
    std::size_t at = 0;
    for (const std::string& heading : headings) {
        at = lines[0].find(heading, at);
        ASSERT_NE(at, std::string::npos) << heading;
    }
    // Largest first: the root, a, a/b, then c.
    EXPECT_EQ(lines[1].rfind(root.Path() + " ", 0), 0u);
    EXPECT_EQ(lines[2].rfind(root / "a ", 0), 0u);
    EXPECT_EQ(lines[3].rfind(root / Native("a/b "), 0), 0u);
    EXPECT_NE(lines[2].find("1.00 MB"), std::string::npos);
    EXPECT_NE(lines[2].find("1.50 KB"), std::string::npos);
    EXPECT_TRUE(lines[2].ends_with(" 1            1")) << lines[2]; // the counts, right-aligned
    // The used size first, as du gives it, then the size.
    EXPECT_EQ(lines[5].rfind("4 folders, 3 files, ", 0), 0u) << lines[5];
    EXPECT_NE(lines[5].find(", 1.00 MB size (1050122 bytes), "), std::string::npos) << lines[5];
    EXPECT_LT(lines[5].find(" used ("), lines[5].find(" size (")) << lines[5];

    const ToolRun tree = RunTool({"--tree", "--sort", "files", root.Path()});
    lines = SplitLines(tree.m_strOut);
    ASSERT_EQ(lines.size(), 6u);
    EXPECT_EQ(lines[1].rfind(root.Path() + " ", 0), 0u);
    EXPECT_EQ(lines[2].rfind("  a ", 0), 0u);
    EXPECT_EQ(lines[3].rfind("    b ", 0), 0u);
    EXPECT_EQ(lines[4].rfind("  c ", 0), 0u);

    const ToolRun top = RunTool({"--tsv", "--top", "2", "--lower-first", root.Path()});
    lines = SplitLines(top.m_strOut);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(top.m_strErr.find("4 folders"), std::string::npos); // summary off stdout
}

// Names with the bytes that would steer a terminal or split a record: every
// layout escapes them, and --tsv gives every name back.
TEST(ScanToolTest, ControlBytesInNamesNeverReachTheOutputRaw) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows names cannot hold control characters or bytes that are not text";
#else
    TempFolder root;
    const std::vector<std::string> names = {
        "esc\x1b]0;owned\x07", "cr\rsplit", "del\x7f",  "bell\x07", "nul-less\x01\x1f", "bad\xff",
        "c1\xc2\x9b",          "tab\tname", "new\nline"};
    for (const std::string& name : names)
        root.Folder(name);
    for (const char* layout : {"--list", "--tree", "--scan-order"}) {
        const ToolRun run = RunTool({layout, root.Path()});
        ASSERT_EQ(run.m_nStatus, 0) << layout;
        for (const char c : run.m_strOut) {
            const auto byte = static_cast<unsigned char>(c);
            EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || c == '\n') << layout << ": " << +byte;
        }
        EXPECT_EQ(run.m_strOut.find('\xff'), std::string::npos) << layout;
        EXPECT_EQ(run.m_strOut.find("\xc2\x9b"), std::string::npos) << layout;
        EXPECT_NE(run.m_strOut.find("esc\\x1B]0;owned\\x07"), std::string::npos) << layout;
        EXPECT_NE(run.m_strOut.find("bad\\xFF"), std::string::npos) << layout;
        EXPECT_EQ(SplitLines(run.m_strOut).size(), 1 + names.size() + 1 + 1) << layout;
    }
    const ToolRun tsv = RunTool({"--tsv", root.Path()});
    ASSERT_EQ(tsv.m_nStatus, 0);
    for (const char c : tsv.m_strOut) {
        const auto byte = static_cast<unsigned char>(c);
        EXPECT_TRUE((byte >= 0x20 && byte != 0x7F) || c == '\n' || c == '\t') << +byte;
    }
    const auto rows = ParseTsv(tsv.m_strOut);
    EXPECT_EQ(rows.size(), names.size() + 1);
    for (const std::string& name : names)
        EXPECT_EQ(rows.count(root / name), 1u) << name;
    EXPECT_NE(tsv.m_strOut.find("bad\xff\t"), std::string::npos); // bytes for scripts
#endif
}

// Rows align by the columns a terminal gives a name, not by its bytes; the
// folder column is padded to at most a fixed width, and a longer path moves
// the figures of its own row only.
// The table is laid out in blocks of rows on as many threads as the scan
// has: the same bytes on any number, with the widest cell of any block
// setting its column, and rows long enough to fill a block early.
TEST(ScanToolTest, TablesAreTheSameOnAnyNumberOfThreads) {
    TempFolder root;
    ASSERT_LT(root.Path().size() + 10, kMaxFolderColumnWidth);
    // Folders with a file, a hundred to a folder (Wine's opens slow down with
    // the names beside the one opened). Under Wine a folder costs some 3 ms
    // in each run, and nine runs of 5,000 went past the test's time on a
    // loaded machine: the Windows build walks fewer.
#ifdef _WIN32
    constexpr int kGroups = 12;
#else
    constexpr int kGroups = 50;
#endif
    for (int group = 0; group < kGroups; ++group) {
        root.Folder("g" + std::to_string(group));
        for (int i = 0; i < 100; ++i) {
            const std::string folder = "g" + std::to_string(group) + "/f" + std::to_string(i);
            root.Folder(folder);
            root.File(folder + "/file", 1000);
        }
    }
    root.Folder("g" + std::to_string(kGroups / 2) +
                "/f0/\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e-wide");
    // Empty folders with paths of some 2,000 bytes: the list's last rows,
    // which set the folder column's width and fill a block before its end.
    std::string chain = "g" + std::to_string(kGroups * 3 / 5) + "/f0";
    for (int level = 0; level < 18; ++level) {
        chain += "/" + std::string(200, static_cast<char>('a' + level));
        root.Folder(chain);
        for (int leaf = 0; leaf < 60; ++leaf)
            root.Folder(chain + "/" + std::to_string(leaf));
    }
    for (const char* layout : {"--list", "--tree", "--scan-order"}) {
        const ToolRun one = RunTool({layout, "--no-progress", "--threads", "1", root.Path()});
        ASSERT_EQ(one.m_nStatus, 0) << one.m_strErr;
        // The heading, the root, the groups and their folders, the wide
        // name, the chain with its leaves, the summary.
        ASSERT_EQ(SplitLines(one.m_strOut).size(), 1u + 1u + kGroups * 101u + 1u + 18u * 61u + 1u);
        for (const char* threads : {"3", "16"}) {
            const ToolRun many =
                RunTool({layout, "--no-progress", "--threads", threads, root.Path()});
            ASSERT_EQ(many.m_nStatus, 0) << many.m_strErr;
            // Without the summary, which holds the time.
            const std::string rows =
                one.m_strOut.substr(0, one.m_strOut.rfind('\n', one.m_strOut.size() - 2));
            ASSERT_TRUE(many.m_strOut.compare(0, rows.size(), rows) == 0)
                << layout << " on " << threads << " threads";
            EXPECT_EQ(SplitLines(many.m_strOut).size(), SplitLines(one.m_strOut).size());
        }
    }
}

TEST(ScanToolTest, TableAlignsByDisplayWidthAndCapsThePadding) {
#ifdef _WIN32
    GTEST_SKIP() << "names that are not UTF-8 cannot be made on Windows";
#else
    TempFolder root;
    struct Name {
        std::string m_strName;
        std::size_t m_nColumns;
    };
    const Name names[] = {{"abc", 3},
                          {"\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e", 6},
                          {"e\xcc\x81x", 2},
                          {"\xf0\x9f\x93\x81", 2},
                          {"bad\xff", 7}}; // shown as bad\xFF
    for (const Name& name : names) {
        root.Folder(name.m_strName);
        root.File(name.m_strName + "/f", 1000);
    }
    std::string chain;
    for (char level = 'a'; level < 'e'; ++level) {
        chain += (chain.empty() ? "" : "/") + std::string(30, level);
        root.Folder(chain);
    }
    // The columns of a printed row, from its bytes and the names it holds.
    const auto columns = [&](const std::string& row) {
        std::size_t width = row.size();
        for (const Name& name : names) {
            const std::string shown =
                name.m_strName == "bad\xff" ? std::string("bad\\xFF") : name.m_strName;
            if (row.find(shown) != std::string::npos)
                width -= shown.size() - name.m_nColumns;
        }
        return width;
    };

    // The tree's folder cells are all short: every row is as wide as the heading.
    const ToolRun tree = RunTool({"--tree", root.Path()});
    ASSERT_EQ(tree.m_nStatus, 0);
    auto lines = SplitLines(tree.m_strOut);
    ASSERT_EQ(lines.size(), 1u + 1u + 5u + 4u + 1u);
    for (std::size_t i = 1; i + 1 < lines.size(); ++i)
        EXPECT_EQ(columns(lines[i]), lines[0].size()) << lines[i];

    // The list's paths down the chain are longer than the cap.
    const std::size_t cap = kMaxFolderColumnWidth;
    ASSERT_LT(root.Path().size() + 10, cap);
    ASSERT_GT((root / chain).size(), cap);
    const ToolRun list = RunTool({"--list", root.Path()});
    ASSERT_EQ(list.m_nStatus, 0);
    lines = SplitLines(list.m_strOut);
    ASSERT_EQ(lines.size(), 1u + 1u + 5u + 4u + 1u);
    EXPECT_GE(lines[0].find_first_not_of(' ', 6), cap + 2) << lines[0];
    const std::size_t figures = lines[0].size() - cap;
    for (std::size_t i = 1; i + 1 < lines.size(); ++i) {
        const std::size_t path = columns(lines[i].substr(0, lines[i].find("  ")));
        EXPECT_EQ(columns(lines[i]), std::max(path, cap) + figures) << lines[i];
    }
#endif
}

// Options that would change nothing in the layout asked for are refused, so
// that a script learns its mistake instead of getting another order.
TEST(ScanToolTest, SortByNameIsByteOrder) {
    TempFolder root;
    for (const char* name : {"a2", "a", "_", "a10", "B", "a/x"})
        root.Folder(name);
    root.File("a2/f", 5000); // by size a2 would come first
    struct Case {
        std::vector<std::string> m_vArguments;
        std::vector<std::string> m_vRows; // the folder cells, indent dropped
    };
    const std::string top = root.Path();
    // The separator is a byte of the path too: '/' comes before the digits,
    // Windows' '\\' after them.
#ifdef _WIN32
    const Case cases[] = {
        {{"--sort", "name", top},
         {top, root / "B", root / "_", root / "a", root / "a10", root / "a2",
          root / Native("a/x")}},
        {{"--tree", "--sort", "name", top}, {top, "B", "_", "a", "x", "a10", "a2"}},
        {{"--sort", "name", "--lower-first", top},
         {root / "B", root / "_", root / "a10", root / "a2", root / Native("a/x"), root / "a",
          top}},
    };
#else
    const Case cases[] = {
        {{"--sort", "name", top},
         {top, root / "B", root / "_", root / "a", root / "a/x", root / "a10", root / "a2"}},
        {{"--tree", "--sort", "name", top}, {top, "B", "_", "a", "x", "a10", "a2"}},
        {{"--sort", "name", "--lower-first", top},
         {root / "B", root / "_", root / "a/x", root / "a10", root / "a2", root / "a", top}},
    };
#endif
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.m_vArguments);
        ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
        const std::vector<std::string> lines = SplitLines(run.m_strOut);
        ASSERT_GE(lines.size(), 2u);
        std::vector<std::string> rows;
        for (std::size_t at = 1; at + 1 < lines.size(); ++at) {
            const std::size_t start = lines[at].find_first_not_of(' ');
            rows.push_back(lines[at].substr(start, lines[at].find(' ', start) - start));
        }
        EXPECT_EQ(rows, c.m_vRows) << c.m_vArguments[0];
    }
}

TEST(ScanToolTest, OptionsThatDoNothingAreRefused) {
    TempFolder root;
    struct Case {
        std::vector<std::string> m_vArguments;
        const char* m_pszNamed;
    };
    const Case cases[] = {
        {{"--tree", "--lower-first", root.Path()}, "--lower-first"},
        {{"--lower-first", "--scan-order", root.Path()}, "--lower-first"},
        {{"--scan-order", "--sort", "files", root.Path()}, "--sort"},
        {{"--export", root / "x.json", "--tsv", root.Path()}, "--tsv"},
        {{"--top", "3", "--export", root / "x.json", root.Path()}, "--top"},
        {{"--tree", "--compare", root.Path(), root.Path()}, "--tree"},
        {{"--compare", root.Path(), root.Path(), "--sort", "files"}, "--sort"},
    };
    for (const Case& c : cases) {
        const ToolRun run = RunTool(c.m_vArguments);
        EXPECT_EQ(run.m_nStatus, 2) << c.m_pszNamed;
        EXPECT_TRUE(run.m_strOut.empty());
        EXPECT_NE(run.m_strErr.find(std::string("spacewarden-scan: ") + c.m_pszNamed +
                                    " does nothing with"),
                  std::string::npos)
            << run.m_strErr;
    }
    EXPECT_FALSE(
        std::filesystem::exists(testfs::FsPath(root / "x.json"))); // refused before any work
    for (const std::vector<std::string>& fine :
         {std::vector<std::string>{"--lower-first", "--list", root.Path()},
          {"--tree", "--sort", "files", root.Path()},
          {"--tsv", "--top", "1", "--compare", root.Path(), root.Path()}})
        EXPECT_EQ(RunTool(fine).m_nStatus, 0) << fine[0];
}

#ifndef _WIN32
std::string ReadWhole(const std::string& path) {
    std::string text;
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ReadAll(fd, text);
        close(fd);
    }
    return text;
}
#endif

// `spacewarden-scan ... | head -1`: the reader's going away ends the run with
// status 0 and no message, in every output, whether the pipe closes before
// the first byte or after the first line of a report far larger than it.
TEST(ScanToolTest, AReaderThatStopsEndsTheRunQuietly) {
#ifdef _WIN32
    GTEST_SKIP() << "closes the reading end of the tool's pipe through POSIX descriptors";
#else
    TempFolder root;
    // Rows of some 150 bytes: the report is twice a pipe's buffer.
    const std::string name = "folder-with-a-long-name-that-fills-the-pipe-sooner-";
    for (int i = 0; i < 1000; ++i)
        root.Folder(name + std::to_string(i));
    const std::string errors = root / "errors";
    const std::vector<std::string> cases[] = {
        {"--help"},
        {root.Path()},
        {"--tree", root.Path()},
        {"--tsv", root.Path()},
        {"--export", "-", root.Path()},
        {"--compare", root.Path(), root / (name + "1")},
    };
    for (const std::vector<std::string>& arguments : cases) {
        for (const bool firstLine : {false, true}) {
            int out[2];
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
            const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(err, 0);
            int status = -1;
            if (!firstLine) {
                close(out[0]); // gone before the tool writes a byte
                status = RunTool(arguments, {.m_nStdoutFd = out[1], .m_nStderrFd = err}).m_nStatus;
                close(out[1]);
            } else {
                // Reads up to the first newline, then closes, as head -1.
                std::thread reader([fd = out[0]] {
                    char c = 0;
                    while (read(fd, &c, 1) == 1 && c != '\n') {
                    }
                    close(fd);
                });
                status = RunTool(arguments, {.m_nStdoutFd = out[1], .m_nStderrFd = err}).m_nStatus;
                close(out[1]);
                reader.join();
            }
            close(err);
            EXPECT_EQ(status, 0) << arguments[0] << (firstLine ? " after a line" : " at once");
            EXPECT_EQ(ReadWhole(errors), "") << arguments[0];
        }
    }
#endif
}

// A report of many blocks whose writing fails part-way, while the threads
// that format the rows ahead wait for room: the run ends, at once and with
// the right status, whoever was waiting for whom.
TEST(ScanToolTest, AReportThatCannotGoOnEndsAtAnyThreadCount) {
#ifdef _WIN32
    GTEST_SKIP() << "writes to /dev/full and closes the reading end of a pipe, which is POSIX";
#else
    TempFolder root;
    // A dozen blocks of rows, beyond what a pipe, the output's buffer and the
    // blocks formatted ahead at two threads hold.
    for (int i = 0; i < 6000; ++i)
        root.Folder("folder-with-a-longer-name-" + std::to_string(i));
    const std::string errors = root / "errors";
    for (const char* layout : {"--tsv", "--list"}) {
        for (const char* threads : {"1", "2", "16"}) {
            const std::vector<std::string> arguments = {layout, "--threads", threads, root.Path()};
            const std::string what = std::string(layout) + " on " + threads + " threads";
            const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
            int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(full, 0);
            ASSERT_GE(err, 0);
            const ToolRun failed = RunTool(arguments, {.m_nStdoutFd = full, .m_nStderrFd = err});
            close(full);
            close(err);
            EXPECT_FALSE(failed.m_bSignalled) << what;
            EXPECT_EQ(failed.m_nStatus, 1) << what;
            EXPECT_NE(ReadWhole(errors).find("cannot write the report"), std::string::npos) << what;

            int out[2];
            ASSERT_EQ(pipe2(out, O_CLOEXEC), 0);
            err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            ASSERT_GE(err, 0);
            // Reads a line and goes, as head -1 does, but only once the pipe
            // is full and the formatting threads have had time to fill
            // every block they may fill ahead.
            std::thread reader([fd = out[0]] {
                char c = 0;
                while (read(fd, &c, 1) == 1 && c != '\n') {
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(300));
                close(fd);
            });
            const ToolRun stopped = RunTool(arguments, {.m_nStdoutFd = out[1], .m_nStderrFd = err});
            close(out[1]);
            close(err);
            reader.join();
            EXPECT_FALSE(stopped.m_bSignalled) << what;
            EXPECT_EQ(stopped.m_nStatus, 0) << what;
            EXPECT_EQ(ReadWhole(errors), "") << what;
        }
    }
#endif
}

// Output that cannot be written for any other reason is a failure: the help
// into a full disk, the summary line that --tsv writes to stderr, a table
// into a full disk.
TEST(ScanToolTest, HelpAndSummaryThatCannotBeWrittenFail) {
#ifdef _WIN32
    GTEST_SKIP() << "writes to /dev/full, which Windows has no counterpart of";
#else
    TempFolder root;
    root.Folder("a");
    struct Case {
        std::vector<std::string> m_vArguments;
        const char* m_pszOut;
        const char* m_pszErr;
    };
    const Case cases[] = {
        {{"--help"}, "/dev/full", "/dev/null"},
        {{"--tsv", root.Path()}, "/dev/null", "/dev/full"},
        {{"--tree", root.Path()}, "/dev/full", "/dev/null"},
        {{"--compare", root.Path(), root.Path()}, "/dev/full", "/dev/null"},
    };
    for (const Case& c : cases) {
        const int out = open(c.m_pszOut, O_WRONLY | O_CLOEXEC);
        const int err = open(c.m_pszErr, O_WRONLY | O_CLOEXEC);
        ASSERT_GE(out, 0);
        ASSERT_GE(err, 0);
        EXPECT_EQ(RunTool(c.m_vArguments, {.m_nStdoutFd = out, .m_nStderrFd = err}).m_nStatus, 1)
            << c.m_vArguments[0];
        close(out);
        close(err);
    }
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    EXPECT_EQ(RunTool({"--tsv", root.Path()}, {.m_nStdoutFd = null, .m_nStderrFd = null}).m_nStatus,
              0);
    close(null);
#endif
}

TEST(ScanToolTest, InterruptCancelsCleanly) {
#ifdef _WIN32
    GTEST_SKIP() << "sends SIGINT to the tool; Ctrl-C reaches a Windows program as a console event";
#else
    TempFolder root;
    for (int i = 0; i < 3000; ++i)
        root.Folder("d" + std::to_string(i));
    const ToolRun run =
        RunTool({"--tsv", root.Path()}, {.m_eInterrupt = testtool::Interrupt::AtStart});
    EXPECT_EQ(run.m_nStatus, 130);
    EXPECT_TRUE(run.m_strOut.empty());
    EXPECT_NE(run.m_strErr.find("interrupted"), std::string::npos);
#endif
}

// A signal the caller ignored (nohup ignores SIGHUP) is no interrupt; one it
// left at its default action cancels the scan.
TEST(ScanToolTest, SignalsTheCallerIgnoredLeaveTheScanAlone) {
#ifdef _WIN32
    GTEST_SKIP() << "ignores signals for the tool as nohup does; Windows has no signals";
#else
    TempFolder root;
    for (int i = 0; i < 200; ++i)
        root.Folder("d" + std::to_string(i));
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        for (const bool ignored : {true, false}) {
            SCOPED_TRACE(std::string(strsignal(signal)) + (ignored ? ", ignored" : ""));
            const ToolRun run =
                RunTool({"--tsv", root.Path()}, {.m_eInterrupt = testtool::Interrupt::AtStart,
                                                 .m_nInterruptSignal = signal,
                                                 .m_bInterruptIgnored = ignored});
            if (ignored) {
                EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
                EXPECT_NE(run.m_strOut.find(root / "d199\t"), std::string::npos);
                EXPECT_NE(run.m_strErr.find(" folders, "), std::string::npos) << run.m_strErr;
            } else {
                EXPECT_EQ(run.m_nStatus, 130);
                EXPECT_NE(run.m_strErr.find("interrupted"), std::string::npos);
            }
        }
#endif
}

// Ctrl-C while a long report is being written stops the writing too.
TEST(ScanToolTest, InterruptWhileWritingTheReport) {
#ifdef _WIN32
    GTEST_SKIP() << "sends SIGINT to the tool; Ctrl-C reaches a Windows program as a console event";
#else
    TempFolder root;
    for (int i = 0; i < 3000; ++i) // a report well beyond the pipe's and stdio's buffers
        root.Folder("folder-with-a-long-name-" + std::to_string(i));
    // The first bytes arrive once the scan is over and the report is being
    // written; the rest waits for this end of the pipe. SIGINT is at its
    // default action, as in a terminal's foreground job.
    const ToolRun run =
        RunTool({root.Path()}, {.m_eInterrupt = testtool::Interrupt::AfterFirstOutput});
    ASSERT_FALSE(run.m_strOut.empty());
    EXPECT_TRUE(run.m_bSignalled && run.m_nStatus == 128 + SIGINT) << run.m_nStatus;
    EXPECT_EQ(run.m_strOut.find(" folders, "), std::string::npos); // no summary: the report was cut
#endif
}

TEST(ScanToolTest, ProgressLineOnATerminal) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the tool on a pseudo-terminal, which is POSIX";
#else
    TempFolder root;
    root.Folder("a");
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    ASSERT_GE(master, 0);
    ASSERT_EQ(grantpt(master), 0);
    ASSERT_EQ(unlockpt(master), 0);
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);
    const ToolRun run = RunTool({"--top", "1", root.Path()}, {.m_nStderrFd = terminal});
    close(terminal);
    std::string shown;
    char buffer[4096];
    for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
        shown.append(buffer, static_cast<std::size_t>(got));
    close(master);
    EXPECT_EQ(run.m_nStatus, 0);
    // Drawn over itself with a carriage return, and wiped before the table.
    EXPECT_NE(shown.find("\r\033[K  0% " + root.Path()), std::string::npos) << shown;
    EXPECT_TRUE(shown.ends_with("\r\033[K")) << shown;
    EXPECT_EQ(run.m_strOut.rfind("Folder", 0), 0u);

    const ToolRun quiet = RunTool({"--no-progress", root.Path()});
    EXPECT_TRUE(quiet.m_strErr.empty());
#endif
}

// A progress line on terminals of any width, down to one column, where not
// even the percentage fits.
TEST(ScanToolTest, ProgressLineOnNarrowTerminals) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the tool on a pseudo-terminal, which is POSIX";
#else
    TempFolder root;
    root.Folder("a");
    for (const unsigned short columns : {1, 5, 6, 8, 9, 10, 20}) {
        const int master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
        ASSERT_GE(terminal, 0);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        ASSERT_EQ(ioctl(terminal, TIOCSWINSZ, &size), 0);
        const ToolRun run = RunTool({"--top", "1", root.Path()}, {.m_nStderrFd = terminal});
        close(terminal);
        std::string shown;
        char buffer[4096];
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(got));
        close(master);
        EXPECT_EQ(run.m_nStatus, 0) << columns << " columns";
        EXPECT_EQ(run.m_strOut.rfind("Folder", 0), 0u) << columns << " columns";
        if (columns >= 10) { // the prefix, "..." and the tail of the longer path
            EXPECT_NE(shown.find("  0% ..."), std::string::npos) << shown;
        }
    }
#endif
}

#ifndef _WIN32
// Runs the tool with standard output on a terminal of `columns` columns and
// returns what the terminal received, carriage returns dropped.
std::string RunOnTerminal(const std::vector<std::string>& arguments, unsigned short columns) {
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
        return "no terminal";
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    winsize size{};
    size.ws_row = 24;
    size.ws_col = columns;
    ioctl(terminal, TIOCSWINSZ, &size);
    std::string shown;
    std::thread reader([&] {
        char buffer[4096];
        for (ssize_t got; (got = read(master, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(got));
    });
    RunTool(arguments, {.m_nStdoutFd = terminal});
    close(terminal);
    reader.join();
    close(master);
    std::erase(shown, '\r');
    return shown;
}
#endif

// On a terminal the table fits its width: long paths give way in the middle
// (their start and their last name stay), then the headings take two lines.
// A pipe keeps the full paths.
TEST(ScanToolTest, TableFitsTheTerminalsWidth) {
#ifdef _WIN32
    GTEST_SKIP() << "runs the tool on a pseudo-terminal, which is POSIX";
#else
    TempFolder root;
    const std::string deep = "a-rather-long-folder-name/another-long-folder-name/the-last-one";
    root.Folder("a-rather-long-folder-name");
    root.Folder("a-rather-long-folder-name/another-long-folder-name");
    root.Folder(deep);
    root.File(deep + "/f", 5000);
    for (const unsigned short columns : {80, 100, 132}) {
        const std::string shown = RunOnTerminal({"--no-progress", root.Path()}, columns);
        const std::vector<std::string> lines = SplitLines(shown);
        ASSERT_GE(lines.size(), 5u) << shown;
        for (std::size_t at = 0; at + 1 < lines.size(); ++at) // the summary aside
            EXPECT_LE(DisplayWidth(lines[at]), columns) << columns << ": " << lines[at];
        EXPECT_NE(shown.find("..."), std::string::npos) << columns;
        if (columns >= 100) { // room enough for the last name
            EXPECT_NE(shown.find("/the-last-one "), std::string::npos) << shown;
        }
        const bool twoLines = lines[0].find("Count") == std::string::npos;
        if (columns == 80 || columns == 132) {
            EXPECT_EQ(twoLines, columns == 80) << shown;
        }
        if (twoLines) {
            EXPECT_NE(lines[0].find("Files"), std::string::npos) << lines[0];
            EXPECT_TRUE(lines[1].ends_with("Count")) << lines[1];
        }
    }
    const ToolRun piped = RunTool({root.Path()});
    EXPECT_NE(piped.m_strOut.find(root / deep + " "), std::string::npos);
    EXPECT_EQ(piped.m_strOut.find("..."), std::string::npos);
#endif
}

// A scan with no total (a folder below its volume's top) shows its counts
// where a percentage would stay low; the folder's tail fills the rest.
TEST(ScanToolTest, ProgressLineWithoutATotalShowsTheCounts) {
    const ScanFigures counted{3, 1, 4096};
    EXPECT_EQ(ProgressLine(counted, "/srv/data", 80), "3 folders, 1 file, 4.00 KB used /srv/data");
    EXPECT_EQ(ProgressLine(counted, "/srv/data/deep", 42),
              "3 folders, 1 file, 4.00 KB used ...a/deep");
    EXPECT_EQ(ProgressLine(42, "/srv/data", 80), " 42% /srv/data");
}

TEST(ScanToolTest, OptionParsing) {
    const auto parse = [](std::vector<std::string> arguments) {
        return ParseScanOptions(arguments);
    };
    auto parsed = parse({"--tree", "--sort", "files-used-size", "--top", "12", "--tsv", "/x/"});
    ASSERT_TRUE(parsed.m_strError.empty());
    EXPECT_EQ(parsed.m_Options.m_nLayout, ScanLayout::SortedTree);
    EXPECT_EQ(parsed.m_Options.m_nSortKey, SORT_FILES_USED_SIZE);
    EXPECT_EQ(parsed.m_Options.m_nTop, 12u);
    EXPECT_TRUE(parsed.m_Options.m_bTsv);
    EXPECT_EQ(parsed.m_Options.m_strRoot, "/x");
    parsed = parse({"--", "-odd-root"});
    EXPECT_TRUE(parsed.m_strError.empty());
    EXPECT_EQ(parsed.m_Options.m_strRoot, "-odd-root");
    EXPECT_EQ(parse({"/"}).m_Options.m_strRoot, "/");
    EXPECT_EQ(parse({"//"}).m_Options.m_strRoot, "/");
    EXPECT_EQ(parse({"--scan-order", "/"}).m_Options.m_nLayout, ScanLayout::ScanOrderTree);
    EXPECT_EQ(parse({"/"}).m_Options.m_nThreads, 0u); // the default for the root
    EXPECT_EQ(parse({"--threads", "7", "/"}).m_Options.m_nThreads, 7u);
    const std::pair<const char*, SortKey> keys[] = {{"size", SORT_SIZE},
                                                    {"used-size", SORT_USED_SIZE},
                                                    {"files-size", SORT_FILES_SIZE},
                                                    {"folders", SORT_SUBFOLDERS},
                                                    {"files", SORT_FILES},
                                                    {"last-change", SORT_LAST_CHANGE},
                                                    {"name", SORT_NAME}};
    for (const auto& [name, key] : keys)
        EXPECT_EQ(parse({"--sort", name, "/"}).m_Options.m_nSortKey, key) << name;
    EXPECT_EQ(parse({"--files", "20", "--tsv", "/"}).m_Options.m_nFiles, 20u);
    EXPECT_TRUE(parse({"--types", "/"}).m_Options.m_bTypes);
    EXPECT_TRUE(parse({"--types", "--import", "f"}).m_strError.empty());
    // The file reports print files: what shapes folder rows is refused.
    const std::vector<std::string> refused[] = {
        {"--files", "0", "/"},
        {"--files", "/"},
        {"--files", "3", "--types", "/"},
        {"--types", "--top", "3", "/"},
        {"--files", "3", "--tree", "/"},
        {"--types", "--sort", "files", "/"},
        {"--files", "3", "--export", "f", "/"},
    };
    for (const auto& arguments : refused)
        EXPECT_FALSE(parse(arguments).m_strError.empty()) << arguments[0] << " " << arguments[1];
}

TEST(ScanToolTest, FieldEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\tb", "a\\tb"},
        {"a\nb", "a\\nb"},
        {"a\\b", "a\\\\b"},
        {"\xff\r\x01", "\xff\\x0D\\x01"}, // bytes from 0x80 up as they are
        {"\x1b]0;title\x07", "\\x1B]0;title\\x07"},
        {"del\x7f", "del\\x7F"},
        {"\\x41", "\\\\x41"}, // a name that looks like an escape reads back as itself
        {"\xc2\x9b\xe6\x97\xa5", "\xc2\x9b\xe6\x97\xa5"},
    };
    for (const auto& [raw, escaped] : cases) {
#ifdef _WIN32
        if (raw.find('\\') != std::string::npos)
            continue; // the separator, never part of a name: shown as it is
#endif
        EXPECT_EQ(EscapeField(raw), escaped);
        EXPECT_EQ(Unescape(escaped), raw);
    }
#ifdef _WIN32
    EXPECT_EQ(EscapeField("C:\\a\\b"), "C:\\a\\b");
#endif
}

// Plain text is looked at several bytes at a time: every byte value is
// escaped as it is alone, wherever it stands among plain ones.
TEST(ScanToolTest, EscapesDoNotDependOnWhereTheByteStands) {
    const std::string plain(19, 'a');
    for (int value = 0; value < 256; ++value) {
        const std::string byte(1, static_cast<char>(value));
        for (std::size_t at = 0; at <= plain.size(); ++at) {
            const std::string text = plain.substr(0, at) + byte + plain.substr(at);
            EXPECT_EQ(EscapeField(text), plain.substr(0, at) + EscapeField(byte) + plain.substr(at))
                << value << " at " << at;
            EXPECT_EQ(EscapeForTerminal(text),
                      plain.substr(0, at) + EscapeForTerminal(byte) + plain.substr(at))
                << value << " at " << at;
        }
    }
}

// What the table shows: valid UTF-8 without control characters, whatever the
// bytes of the name, and every name read back from its text.
TEST(ScanToolTest, TerminalEscapes) {
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"a\tb\nc\\d", "a\\tb\\nc\\\\d"},
        {"\x1b[2J\r\x7f", "\\x1B[2J\\x0D\\x7F"},
        {"bad\xff\xfe", "bad\\xFF\\xFE"},             // not UTF-8
        {"\xc0\xaf", "\\xC0\\xAF"},                   // an overlong '/'
        {"\xed\xa0\x80", "\\xED\\xA0\\x80"},          // a surrogate
        {"\xf4\x90\x80\x80", "\\xF4\\x90\\x80\\x80"}, // beyond U+10FFFF
        {"cut\xe6\x97", "cut\\xE6\\x97"},             // a sequence cut short
        {"c1\xc2\x9b", "c1\\xC2\\x9B"},               // CSI as a C1 control
        {"\xc2\x80\xc2\x9f", "\\xC2\\x80\\xC2\\x9F"}, // the first and last C1 controls
        {"\xc2\xa0", "\xc2\xa0"},                     // the character after them
        {"\xc2\xa0\xe6\x97\xa5\xf0\x9f\x93\x81", "\xc2\xa0\xe6\x97\xa5\xf0\x9f\x93\x81"}, // kept
    };
    for (const auto& [raw, shown] : cases) {
#ifdef _WIN32
        if (raw.find('\\') != std::string::npos)
            continue; // the separator, never part of a name: shown as it is
#endif
        EXPECT_EQ(EscapeForTerminal(raw), shown) << raw;
        EXPECT_EQ(Unescape(shown), raw);
    }
#ifdef _WIN32
    EXPECT_EQ(EscapeForTerminal("C:\\a\\b"), "C:\\a\\b");
#endif
    const std::pair<std::string, std::size_t> widths[] = {
        {"", 0},
        {"abc", 3},
        {"\xe6\x97\xa5\xe6\x9c\xac", 4}, // two CJK ideographs
        {"e\xcc\x81x", 2},               // e, a combining acute, x
        {"\xf0\x9f\x93\x81", 2},         // an emoji
        {"\xc3\xa9t\xc3\xa9", 3},        // precomposed
        {"\xed\x95\x9c\xea\xb8\x80", 4}, // Hangul
        {"a\xe2\x80\x8b"
         "b",
         2},                 // a zero-width space
        {"\xef\xbc\xa1", 2}, // a fullwidth letter
    };
    for (const auto& [text, width] : widths)
        EXPECT_EQ(DisplayWidth(text), width) << text;

    const std::string wide = "\xe6\x97\xa5\xe6\x9c\xac\xe8\xaa\x9e"; // three CJK ideographs
    const std::string accented = std::string("e\xcc\x81");           // e and a combining acute
    struct Cut {
        std::string m_strText;
        std::size_t m_nWidth;
        std::string m_strCut;
    };
    const Cut cuts[] = {
        {"/box/share/doc", 20, "/box/share/doc"},
        {"/box/share/local/documentation", 24, "/box/sh.../documentation"}, // the last name whole
        {"/box/share/doc", 14, "/box/share/doc"},
        {"/box/share/doc", 9, "/b.../doc"},
        {"/box/share/doc", 3, "..."},
        {"/box/share/doc", 2, ".."},
        {wide + "/abc", 8, wide.substr(0, 3) + "...abc"}, // wide ones stay whole
        {accented + accented + accented + accented + "/xyz", 6, accented + accented + "...z"},
    };
    for (const Cut& cut : cuts) {
        EXPECT_EQ(CutInTheMiddle(cut.m_strText, cut.m_nWidth), cut.m_strCut) << cut.m_strText;
        EXPECT_LE(DisplayWidth(CutInTheMiddle(cut.m_strText, cut.m_nWidth)), cut.m_nWidth);
    }
}

} // namespace
