/*
 * Compares three figures taken from a scanned tree, the largest files, the sums by file type and
 * the last change of folders, with the same figures worked out separately from the output of find.
 * One generated tree and one listing of it serve the whole suite, while each test makes its own
 * scan. The listing holds sizes, inodes and paths but no times, which is why a test may rewrite
 * the times without making it stale. On Windows the same test names exist but only report that
 * they are skipped.
 */
#include "views/FileFigures.h"

#include "model/Tree.h"
#include "scan/DriveScan.h"
#include "support/TempFolder.h"
#include "views/FolderColumns.h"
#include "views/Format.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <limits>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <sstream>
#include <tuple>

#ifndef _WIN32
#include "platform/fs/posix/PosixFileSystem.h"
#include "support/ProgramOutput.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

#ifdef _WIN32
// find(1) lists the files these tests compare with, and the tree is made
// with POSIX calls; on Windows each test says so and skips.
constexpr const char* kNeedsFind = "find(1) is the oracle of the file figures";

// A plain TEST under the name of the full one, as the fixture class exists only in the other
// branch.
TEST(FileFiguresTest, LargestFilesAreTheFirstOfFindsListSorted) {
    GTEST_SKIP() << kNeedsFind;
}
TEST(FileFiguresTest, FileTypesAgreeWithAnIndependentCount) {
    GTEST_SKIP() << kNeedsFind;
}
TEST(FileFiguresTest, FolderLastChangeIsTheNewestBelowIt) {
    GTEST_SKIP() << kNeedsFind << ", and the times are set with utimensat";
}
#else
// A generated tree with many files of a few sizes (so that the largest tie
// and the path decides), extensions of every sort, hard links and links.
class CTypedTree {
public:
    // Makes `folders` directories below the root with up to five files each. At 900 folders that
    // averages 2.5 files a folder, about 2250, well above the 1000 the largest-files test needs.
    explicit CTypedTree(std::size_t folders) {
        static const char* const kNames[] = {"clip.MKV",  "photo.jpg", "song.mp3", "backup.tar.gz",
                                             "notes.txt", "main.cpp",  "libz.so",  "README",
                                             ".bashrc",   "trailing.", "x.Jpg",    "data.bin"};
        static const std::uint64_t kSizes[] = {0, 1, 4096, 5000, 65536, 200000, 1u << 20};
        // The fixed seed gives the same tree on every run. All choices draw from this one
        // sequence, so an added or moved draw changes everything generated after it.
        std::mt19937_64 random(7);
        std::vector<std::string> paths = {m_root.Path()};
        std::vector<std::string> files;
        for (std::size_t i = 1; i <= folders; ++i) {
            // The parent is picked from the folders made so far, the root included, so it exists
            // already and the depth varies. The running number keeps folder names unique.
            paths.push_back(paths[random() % paths.size()] + "/d" + std::to_string(i));
            std::filesystem::create_directory(paths.back());
            for (std::uint64_t k = random() % 6; k > 0; --k) {
                // The number in front keeps the names in a folder distinct when the same one is
                // drawn twice. It also stands before the dot: ".bashrc" becomes for example
                // "3.bashrc", with the extension "bashrc".
                files.push_back(paths.back() + "/" + std::to_string(k) +
                                kNames[random() % std::size(kNames)]);
                const int fd = open(files.back().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
                const std::uint64_t size = kSizes[random() % std::size(kSizes)];
                // Some written, some sparse: used sizes differ from lengths both ways.
                if (random() % 2 == 0)
                    (void)ftruncate(fd, static_cast<off_t>(size));
                else
                    for (std::uint64_t left = size; left > 0;) {
                        // At most 64 KiB go out at a time: 200000 bytes take three full chunks and
                        // one of 3392. What is left falls by the count write returns, so a partial
                        // write is continued in the next round.
                        const std::string chunk(std::min<std::uint64_t>(left, 65536), 'x');
                        left -= static_cast<std::uint64_t>(write(fd, chunk.data(), chunk.size()));
                    }
                close(fd);
            }
            // About one folder in eight gets a second name for a random earlier file, possibly of
            // another extension. The types test therefore compares sizes in total and not for each
            // extension.
            if (random() % 8 == 0 && !files.empty())
                (void)link(files[random() % files.size()].c_str(),
                           (paths.back() + "/linked.jpg").c_str());
            // The link points nowhere and bears a video name: find's `-type f` leaves it out, and
            // counting it as a video would show up in the number of mkv files.
            if (random() % 16 == 0)
                (void)symlink("/nowhere", (paths.back() + "/link.mkv").c_str());
        }
    }
    const std::string& Root() const { return m_root.Path(); }

private:
    testfs::TempFolder m_root;
};

// Returns the tree even after a failed scan: a fatal ASSERT is possible only in functions
// returning void, so the failure is recorded and the caller goes on.
std::unique_ptr<CSortableTree> Scan(const std::string& root) {
    auto tree = std::make_unique<CSortableTree>();
    CPosixFileSystem fileSystem;
    CDriveScan scan(root, tree.get(), &fileSystem, 4);
    EXPECT_EQ(scan.Run(), 0);
    return tree;
}

// One line of find's output. m_strInode holds "device:inode", so all hard links of a file share
// it, while equal inode numbers on two devices stay apart.
struct FoundFile {
    std::uint64_t m_nUsed;
    std::uint64_t m_nSize;
    std::string m_strPath;
    std::string m_strInode;
};

// Every regular file as find lists it.
std::vector<FoundFile> FindFiles(const std::string& root) {
    // The path comes last, after three fields without blanks, so it can be read to the end of the
    // line whatever spaces it has. A line break in a path would split the record; the generated
    // names have none. The doubled backslashes leave \t and \n for find itself to expand.
    std::istringstream out(
        testprog::Output({"find", root, "-type", "f", "-printf", "%b\\t%s\\t%D:%i\\t%p\\n"}));
    std::vector<FoundFile> found;
    for (std::string line; std::getline(out, line);) {
        std::istringstream fields(line);
        FoundFile file;
        std::uint64_t blocks = 0;
        fields >> blocks >> file.m_nSize >> file.m_strInode;
        // Drops the tab that the formatted reads leave behind; otherwise every path would begin
        // with it.
        fields.get();
        std::getline(fields, file.m_strPath);
        // find's %b counts blocks of 512 bytes, whatever the block size of the file system: 8
        // blocks are 4096 bytes.
        file.m_nUsed = blocks * 512;
        found.push_back(file);
    }
    return found;
}

// The extension as a user reads it: after the last dot of the name, in
// lower case; a leading dot starts a hidden name.
std::string Extension(const std::string& path) {
    // Without a slash rfind gives npos, and npos + 1 wraps to 0, so a bare name is taken whole.
    const std::string name = path.substr(path.rfind('/') + 1);
    const std::size_t dot = name.rfind('.');
    // No dot ("README"), only a leading one (".bashrc") or nothing after the last ("trailing.")
    // all count as no extension. "backup.tar.gz" passes and gives "gz".
    if (dot == std::string::npos || dot == 0 || dot + 1 == name.size())
        return std::string(kNoExtension);
    std::string extension = name.substr(dot + 1);
    // tolower is undefined for negative values other than EOF, which bytes above 0x7F may be as
    // plain char; hence the cast to unsigned char first.
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension;
}

// Owns the tree and listing that the tests share. A test must not add, remove or resize files,
// because s_pFound is read once and would no longer match a later scan.
class FileFiguresTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        s_pFolder = new CTypedTree(900);
        // Needs the finished tree, so it has to come after s_pFolder.
        s_pFound = new std::vector<FoundFile>(FindFiles(s_pFolder->Root()));
    }
    static void TearDownTestSuite() {
        delete s_pFound;
        delete s_pFolder;
    }
    static CTypedTree* s_pFolder;
    static std::vector<FoundFile>* s_pFound;
};
CTypedTree* FileFiguresTest::s_pFolder = nullptr;
std::vector<FoundFile>* FileFiguresTest::s_pFound = nullptr;

// The largest files, used size first, then size, then the path in byte order.
TEST_F(FileFiguresTest, LargestFilesAreTheFirstOfFindsListSorted) {
    const auto tree = Scan(s_pFolder->Root());
    ASSERT_GT(s_pFound->size(), 1000u); // the bound is what is tested
    // The three rounds ask for all files, for one extension and for files without any. "jpg" also
    // takes in "x.Jpg" and the hard links named linked.jpg, since the extension is compared in
    // lower case.
    for (const std::optional<std::string>& wanted :
         {std::optional<std::string>(), std::optional<std::string>("jpg"),
          std::optional<std::string>(kNoExtension)}) {
        // A null pointer asks for every file. Otherwise it points into the list of the loop, which
        // lives until the last round.
        const std::string* extension = wanted ? &*wanted : nullptr;
        std::vector<FoundFile> expected;
        for (const FoundFile& file : *s_pFound)
            if (extension == nullptr || Extension(file.m_strPath) == *extension)
                expected.push_back(file);
        std::sort(expected.begin(), expected.end(), [](const FoundFile& a, const FoundFile& b) {
            // The sizes of b stand on the left but the path of a does, so a single comparison puts
            // sizes in falling and paths in rising order. Of two files using 4096 bytes the longer
            // comes first; at equal length the smaller path does.
            return std::tie(b.m_nUsed, b.m_nSize, a.m_strPath) <
                   std::tie(a.m_nUsed, a.m_nSize, b.m_strPath);
        });
        // The minimum makes this only ever shorten the list; a filtered one with fewer than 1000
        // files keeps its length and gets no empty entries.
        expected.resize(std::min<std::size_t>(expected.size(), 1000));
        const std::vector<FileRef> largest = FindLargestFiles(*tree, 1000, extension);
        // Has to be fatal, as the loop below indexes both lists by the length of one.
        ASSERT_EQ(largest.size(), expected.size()) << (extension ? *extension : "all");
        for (std::size_t i = 0; i < largest.size(); ++i) {
            ASSERT_EQ(largest[i].GetPath(), expected[i].m_strPath) << i;
            ASSERT_EQ(largest[i].Record().m_nUsedSize, expected[i].m_nUsed) << i;
            ASSERT_EQ(largest[i].Record().m_nSize, expected[i].m_nSize) << i;
        }
    }
    // A limit of zero gives an empty list, and a small one is filled exactly when there are enough
    // files.
    EXPECT_TRUE(FindLargestFiles(*tree, 0).empty());
    EXPECT_EQ(FindLargestFiles(*tree, 5).size(), 5u);
}

// Counts every name; sizes count a hard-linked file once, as the folders do.
TEST_F(FileFiguresTest, FileTypesAgreeWithAnIndependentCount) {
    const auto tree = Scan(s_pFolder->Root());
    struct Sums {
        std::uint64_t m_nFiles = 0, m_nSize = 0, m_nUsed = 0;
        bool operator==(const Sums&) const = default;
    };
    std::map<std::string, Sums> expected;
    std::set<std::string> inodes;
    for (const FoundFile& file : *s_pFound) {
        Sums& sums = expected[Extension(file.m_strPath)];
        ++sums.m_nFiles;
        // insert reports true only for the first name of an inode. A file of 5000 bytes with two
        // names thus adds two to the file counts but 5000 bytes once, under the extension of the
        // name find listed first.
        if (inodes.insert(file.m_strInode).second) {
            sums.m_nSize += file.m_nSize;
            sums.m_nUsed += file.m_nUsed;
        }
    }
    const std::vector<FileTypeFigures> rows = CountFileTypes(*tree);
    std::map<std::string, Sums> got;
    for (const FileTypeFigures& row : rows)
        got[row.m_strExtension] = {row.m_nFiles, row.m_nSize, row.m_nUsedSize};
    // Hard links counted at another name than find met first move sizes
    // between extensions, never in total.
    Sums total, totalExpected;
    for (const auto& [extension, sums] : got) {
        // Stops before expected[extension] could add an empty entry for an unknown extension,
        // which would also distort the comparison of the map sizes below.
        ASSERT_TRUE(expected.count(extension)) << extension;
        EXPECT_EQ(sums.m_nFiles, expected[extension].m_nFiles) << extension;
        total.m_nSize += sums.m_nSize;
        total.m_nUsed += sums.m_nUsed;
    }
    for (const auto& [extension, sums] : expected) {
        totalExpected.m_nSize += sums.m_nSize;
        totalExpected.m_nUsed += sums.m_nUsed;
    }
    // Every extension got was found among the expected ones, so equal map sizes mean that none is
    // missing either.
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_EQ(total.m_nSize, totalExpected.m_nSize);
    EXPECT_EQ(total.m_nUsed, totalExpected.m_nUsed);
    // The regular files' used sizes are what the root's figures hold.
    EXPECT_EQ(
        total.m_nUsed, tree->Begin().GetData()->m_nUsedSize - [&] {
            // The root's figure also covers entries that are not regular files, such as symbolic
            // links. Their used sizes are gathered from the file list of each folder and taken off
            // before comparing.
            std::uint64_t links = 0;
            for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it)
                for (const FileRecord& file : it.GetData()->GetFiles())
                    if (file.m_nKind != EntryKind::Regular)
                        links += file.m_nUsedSize;
            return links;
        }());
    // The strict comparison lets rows with equal used sizes stand in either order.
    EXPECT_TRUE(std::is_sorted(rows.begin(), rows.end(), [](const auto& a, const auto& b) {
        return a.m_nUsedSize > b.m_nUsedSize;
    }));
    // The generated name is "clip.MKV", so finding "mkv" also shows that rows carry the extension
    // in lower case.
    const auto mkv = std::find_if(rows.begin(), rows.end(),
                                  [](const auto& row) { return row.m_strExtension == "mkv"; });
    ASSERT_NE(mkv, rows.end());
    EXPECT_EQ(mkv->m_nGroup, GROUP_VIDEO);
}

// A folder's last change is the newest modification of anything at or
// below it, itself included, as find prints them.
TEST_F(FileFiguresTest, FolderLastChangeIsTheNewestBelowIt) {
    // Spread the times, so that the maxima come from different depths.
    std::mt19937_64 random(3);
    // Without a type filter this lists folders and symbolic links too, since their own times count
    // as well.
    std::istringstream all(testprog::Output({"find", s_pFolder->Root(), "-printf", "%p\\n"}));
    for (std::string path; std::getline(all, path);) {
        const std::int64_t when = 1'000'000'000 + static_cast<std::int64_t>(random() % 100'000'000);
        const timespec times[2] = {{when, 0}, {when, 0}};
        // Without the no-follow flag the call would go to the target of a link, and the generated
        // links have none, so it would fail. Setting a time does not touch the parent folder's
        // modification time, so the order of the paths does not matter.
        ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << path;
    }
    std::map<std::string, std::int64_t> newest;
    // The times are read back instead of remembered: a hard-linked file was set once for each of
    // its names, and the last setting holds for all of them.
    std::istringstream out(testprog::Output({"find", s_pFolder->Root(), "-printf", "%T@ %p\\n"}));
    for (std::string line; std::getline(out, line);) {
        const std::size_t space = line.find(' ');
        // The printed time has a fraction, which the cast drops; whole seconds of this size fit a
        // double exactly.
        const auto seconds = static_cast<std::int64_t>(std::stod(line.substr(0, space)));
        // Every folder on the way up, the entry itself included.
        for (std::string path = line.substr(space + 1); path.size() >= s_pFolder->Root().size();
             path = path.substr(0, path.rfind('/'))) {
            // A path not met before starts at 0, below every time set above. An entry
            // <root>/d1/2x.txt raises itself, <root>/d1 and <root>; the next cut is shorter than
            // the root's path and ends the loop.
            std::int64_t& at = newest[path];
            at = std::max(at, seconds);
        }
    }
    // The scan has to follow the change of times, as the tree keeps what it read.
    const auto tree = Scan(s_pFolder->Root());
    std::size_t folders = 0;
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it, ++folders) {
        const FolderInfo& folder = *it.GetData();
        ASSERT_EQ(folder.m_nLastChange, newest[folder.GetPath()]) << folder.GetPath();
        EXPECT_EQ(FolderCellText(folder, LAST_CHANGE_COLUMN),
                  FormatLastChange(folder.m_nLastChange));
    }
    // The 900 generated folders and the root.
    EXPECT_EQ(folders, 901u);
    // Sorted by it, the newest first.
    tree->SortList(SORT_LAST_CHANGE, false);
    // Starts at the largest value so that the first row passes whatever its time.
    std::int64_t previous = std::numeric_limits<std::int64_t>::max();
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it) {
        EXPECT_LE(it.GetData()->m_nLastChange, previous);
        previous = it.GetData()->m_nLastChange;
    }
}
#endif

} // namespace
