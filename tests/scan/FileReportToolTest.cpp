/*
 * Runs the report tool over a small folder tree and checks its tab-separated output. The fixture
 * writes files of fixed size and last change; a test then starts the tool with --tsv, splits the
 * output with Rows and compares cells. The file list is held against find(1) on the same tree, the
 * type table against figures worked out by hand, and the sorted folder table against an unsorted
 * run. Space used on disk depends on the file system, so it is read from find or left out of the
 * comparison.
 */
#include "support/NativePath.h"
#include "support/TempFolder.h"
#include "support/ToolRunner.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#ifndef _WIN32
#include "support/ProgramOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

using testtool::RunTool;
using testtool::ToolRun;

// Splits text into lines and each line into cells, the header line included. An empty cell between
// two tabs is kept, but getline yields none after a trailing tab, and an empty line becomes a row
// without cells.
std::vector<std::vector<std::string>> Rows(const std::string& text) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        std::vector<std::string>& fields = rows.emplace_back();
        std::istringstream cells(line);
        for (std::string cell; std::getline(cells, cell, '\t');)
            fields.push_back(cell);
    }
    return rows;
}

// Sets the last change of `path` to `seconds` since 1970.
void SetTime(const std::string& path, std::int64_t seconds) {
#ifdef _WIN32
    // A folder's times are set through a handle of its own: the C runtime
    // opens files only.
    const HANDLE handle = CreateFileW(LongPath(path).c_str(), FILE_WRITE_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    // A failed assertion returns from this helper only; the caller goes on.
    ASSERT_NE(handle, INVALID_HANDLE_VALUE) << path;
    // 100-nanosecond steps since 1601.
    const std::uint64_t ticks =
        (static_cast<std::uint64_t>(seconds) + 11644473600ULL) * 10000000ULL;
    // FILETIME takes the low 32 bits first, then the high ones; the first cast drops the upper
    // half.
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    // The null arguments leave the creation and access times alone. EXPECT, not ASSERT, so that
    // the handle is still closed after a failure.
    EXPECT_TRUE(SetFileTime(handle, nullptr, nullptr, &time)) << path;
    CloseHandle(handle);
#else
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    utimensat(AT_FDCWD, path.c_str(), times, 0);
#endif
}

// A small tree whose sizes tie, so that the stated order decides.
class FileReportToolTest : public ::testing::Test {
protected:
    // Files come first and folder times last, since adding an entry to a folder changes the
    // folder's own last change.
    void SetUp() override {
        const struct {
            const char* m_szPath;
            std::size_t m_nBytes;
            std::int64_t m_nMtime;
        } files[] = {
            {"a/big.MKV", 300000, 1500000000},   {"a/b/same1.jpg", 9000, 1600000000},
            {"a/b/same2.jpg", 9000, 1400000000}, {"c/notes.txt", 100, 1700000000},
            {"c/README", 5000, 1300000000},      {"c/.hidden", 20000, 1200000000},
            {"top.tar.gz", 70000, 1100000000},
        };
        for (const auto& file : files) {
            m_root.Write(file.m_szPath, std::string(file.m_nBytes, 'x'));
            SetTime(m_root / Native(file.m_szPath), file.m_nMtime);
        }
#ifdef _WIN32
        // Windows makes symbolic links only with a privilege; the link is
        // not a file of any type either way.
        for (const char* old : {"a/b", "a", "c"})
            SetTime(m_root / Native(old), 1000000000);
        SetTime(m_root.Path(), 1000000000);
#else
        // Made before the folder times are set, because the new entry touches "a".
        symlink("big.MKV", (m_root / "a/link.mkv").c_str());
        // Folders and the link older than every file, so the files decide.
        for (const char* old : {"a/link.mkv", "a/b", "a", "c", ""}) {
            const timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
            // Without AT_SYMLINK_NOFOLLOW the time would go to big.MKV, which would lose its
            // 1500000000. The empty name stands for the root itself.
            utimensat(AT_FDCWD, (m_root.Path() + "/" + old).c_str(), times, AT_SYMLINK_NOFOLLOW);
        }
#endif
    }
    testfs::TempFolder m_root;
};

TEST_F(FileReportToolTest, FilesTsvIsFindsListInTheStatedOrder) {
#ifdef _WIN32
    GTEST_SKIP() << "the order is checked against find(1)'s list, which Windows does not have";
#else
    const ToolRun run = RunTool({"--files", "5", "--tsv", "--no-progress", m_root.Path()});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    // find prints 512-byte blocks, size, last change and path. "-type f" leaves the symbolic link
    // out, so the tool must not list it either.
    std::istringstream found(testprog::Output(
        {"find", m_root.Path(), "-type", "f", "-printf", "%b\\t%s\\t%T@\\t%p\\n"}));
    std::vector<std::tuple<std::uint64_t, std::uint64_t, std::string, std::string>> expected;
    // Blocks become bytes, and the path moves ahead of the time to serve as the third sort key.
    // find prints the time with a fraction, which is cut at the point: "1500000000.0000000000"
    // becomes "1500000000".
    for (const auto& row : Rows(found.str()))
        expected.emplace_back(std::stoull(row[0]) * 512, std::stoull(row[1]), row[3],
                              row[2].substr(0, row[2].find('.')));
    // Used size, then size, the largest first; then the path.
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) {
        // The two sizes are taken from b on the left and so sort downwards, while the path is
        // taken from a and sorts upwards. same1.jpg and same2.jpg, both of 9000 bytes, thus fall
        // back to their names.
        return std::tie(std::get<0>(b), std::get<1>(b), std::get<2>(a)) <
               std::tie(std::get<0>(a), std::get<1>(a), std::get<2>(b));
    });
    const auto rows = Rows(run.m_strOut);
    // The header and five of the seven files.
    ASSERT_EQ(rows.size(), 6u);
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Path", "Size", "Used Size", "Last Change"}));
    for (std::size_t i = 0; i < 5; ++i) {
        const auto& [used, size, path, mtime] = expected[i];
        EXPECT_EQ(rows[i + 1], (std::vector<std::string>{path, std::to_string(size),
                                                         std::to_string(used), mtime}))
            << i;
    }
#endif
}

TEST_F(FileReportToolTest, TypesCountEveryRegularFileByExtension) {
    const ToolRun run = RunTool({"--types", "--tsv", "--no-progress", m_root.Path()});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    std::map<std::string, std::vector<std::string>> byExtension;
    const auto rows = Rows(run.m_strOut);
    ASSERT_FALSE(rows.empty());
    EXPECT_EQ(rows[0], (std::vector<std::string>{"Extension", "Kind", "Files", "Size", "Used Size",
                                                 "Share"}));
    // Keeps kind, count and size; used size and share are dropped, as they hang on how the disk
    // allocates.
    for (std::size_t i = 1; i < rows.size(); ++i)
        byExtension[rows[i][0]] = {rows[i][1], rows[i][2], rows[i][3]};
    // jpg is 2 files of 9000 bytes, and "(none)" is README with 5000 plus .hidden with 20000, so a
    // leading dot starts no extension. big.MKV is counted in lower case, top.tar.gz by its last
    // suffix alone, and link.mkv not at all.
    const std::map<std::string, std::vector<std::string>> expected = {
        {"mkv", {"Video", "1", "300000"}},  {"jpg", {"Images", "2", "18000"}},
        {"txt", {"Documents", "1", "100"}}, {"(none)", {"Other", "2", "25000"}},
        {"gz", {"Archives", "1", "70000"}},
    };
    EXPECT_EQ(byExtension, expected);
    EXPECT_EQ(rows[1][0], "mkv"); // the largest used size first
}

// The folder rows keep their layout; only their order follows the key.
TEST_F(FileReportToolTest, SortByLastChangePutsTheNewestFolderFirst) {
    const ToolRun run = RunTool({"--sort", "last-change", "--tsv", "--no-progress", m_root.Path()});
    ASSERT_EQ(run.m_nStatus, 0) << run.m_strErr;
    const ToolRun plain = RunTool({"--tsv", "--no-progress", m_root.Path()});
    const auto rows = Rows(run.m_strOut);
    const auto plainRows = Rows(plain.m_strOut);
    ASSERT_EQ(rows.size(), plainRows.size());
    EXPECT_EQ(rows[0], plainRows[0]);
    // Whole rows are compared as multisets: each must turn up unchanged and equally often,
    // wherever the sort put it.
    EXPECT_EQ(std::multiset(rows.begin(), rows.end()),
              std::multiset(plainRows.begin(), plainRows.end()));
    // The root and c hold the newest file, a and a/b the next.
    const std::string root = m_root.Path();
    ASSERT_EQ(rows.size(), 5u);
    // Both carry 1700000000 from c/notes.txt. They tie, so a set leaves their order open.
    EXPECT_EQ(std::set<std::string>({rows[1][0], rows[2][0]}),
              std::set<std::string>({root, root + Native("/c")}));
    // Both carry 1600000000 from a/b/same1.jpg, which is newer than a/big.MKV at 1500000000.
    EXPECT_EQ(std::set<std::string>({rows[3][0], rows[4][0]}),
              std::set<std::string>({root + Native("/a"), root + Native("/a/b")}));
}

} // namespace
