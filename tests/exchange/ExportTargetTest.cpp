// What an export does to the file it is asked to write: a regular file is
// replaced only by a complete export, a device or a FIFO is written in place
// and never removed, whatever ends the export early.
#include "exchange/ExportTarget.h"

#include "support/ExportText.h"
#include "support/TempFolder.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <thread>
#include <unistd.h>
#endif

namespace {

#ifndef _WIN32

using testfs::TempFolder;
using testtool::RunTool;
using testtool::ToolRun;
using testtool::ToolStart;

const std::string kEarlier = "an earlier export\n";

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Names(const std::string& folder) {
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            if (std::string(entry->d_name) != "." && std::string(entry->d_name) != "..")
                names.push_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// A tree whose export is far larger than a pipe's buffer or the small
// file system below: long names.
void MakeLongNamedTree(const TempFolder& root) {
    for (int i = 0; i < 600; ++i)
        root.Folder(std::to_string(i) + std::string(240, 'n'));
}

// Reads a FIFO for as long as it lives, without ever blocking the test: it
// holds the FIFO open for writing as well, so the tool's open does not wait
// and no end of file comes before Stop. With `closeEarly` it goes away after
// the first bytes, as a reader that has seen enough.
class CFifoReader {
public:
    CFifoReader(const std::string& path, bool closeEarly)
        : m_nFd(open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)), m_bCloseEarly(closeEarly) {
        m_Thread = std::thread([this] { Read(); });
    }
    ~CFifoReader() { Stop(); }
    void Stop() {
        m_bStop = true;
        if (m_Thread.joinable())
            m_Thread.join();
        if (m_nFd >= 0)
            close(m_nFd);
        m_nFd = -1;
    }
    std::size_t Bytes() const { return m_nBytes; }

private:
    void Read() {
        char buffer[65536];
        while (!m_bStop && m_nFd >= 0) {
            pollfd wait{m_nFd, POLLIN, 0};
            if (poll(&wait, 1, 20) <= 0)
                continue;
            const ssize_t got = read(m_nFd, buffer, sizeof buffer);
            if (got > 0)
                m_nBytes += static_cast<std::size_t>(got);
            if (got > 0 && m_bCloseEarly) {
                close(m_nFd);
                m_nFd = -1;
            }
        }
    }

    int m_nFd;
    const bool m_bCloseEarly;
    std::atomic<bool> m_bStop{false};
    std::atomic<std::size_t> m_nBytes{0};
    std::thread m_Thread;
};

// An export target opened on a FIFO whose reader never reads: the pipe
// fills, and writes then wait for room until m_bCancel.
struct CStalledFifo {
    CStalledFifo() {
        if (mkfifo(m_strPath.c_str(), 0600) == 0)
            m_nReader = open(m_strPath.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (m_nReader >= 0)
            m_nOpened = m_Target.Open(&m_bCancel);
    }
    ~CStalledFifo() {
        if (m_nReader >= 0)
            close(m_nReader);
    }

    TempFolder m_Folder;
    const std::string m_strPath = m_Folder / "fifo";
    int m_nReader = -1;
    std::atomic<bool> m_bCancel{false};
    CExportTarget m_Target{m_strPath};
    int m_nOpened = -1; // what m_Target.Open gave
};

// A tmpfs of `size` bytes mounted on a folder of the test's, when the test
// may mount.
class CSmallDisk {
public:
    explicit CSmallDisk(const std::string& folder, std::uint64_t size = 64 << 10)
        : m_strFolder(folder) {
        const std::string options = "size=" + std::to_string(size) + ",mode=0755";
        m_bMounted =
            mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0;
    }
    ~CSmallDisk() {
        if (m_bMounted)
            umount2(m_strFolder.c_str(), MNT_DETACH);
    }
    bool Mounted() const { return m_bMounted; }

private:
    std::string m_strFolder;
    bool m_bMounted = false;
};

enum class Kind { Regular, Fifo, Device };
enum class Ending { ScanFails, Interrupted, WriteFails };

const char* KindName(Kind kind) {
    return kind == Kind::Regular ? "regular file" : kind == Kind::Fifo ? "FIFO" : "device";
}
const char* EndingName(Ending ending) {
    return ending == Ending::ScanFails     ? "scan failure"
           : ending == Ending::Interrupted ? "Ctrl-C"
                                           : "write failure";
}

#endif

TEST(ExportTargetTest, AnExportThatEndsEarlyLeavesTheTargetAsItWas) {
#ifdef _WIN32
    GTEST_SKIP() << "the targets are FIFOs and device nodes made with mknod, the early ends an "
                    "rlimit, SIGINT and a full tmpfs mount: none exist on Windows";
#else
    TempFolder root;
    MakeLongNamedTree(root);
    const struct {
        Kind m_eKind;
        Ending m_eEnding;
        int m_nStatus;
        std::string m_strMessage;
    } cases[] = {
        {Kind::Regular, Ending::ScanFails, 1, "failed: Too many open files"},
        {Kind::Regular, Ending::Interrupted, 130, "interrupted"},
        {Kind::Regular, Ending::WriteFails, 1, "No space left on device"},
        {Kind::Fifo, Ending::ScanFails, 1, "failed: Too many open files"},
        {Kind::Fifo, Ending::Interrupted, 130, "interrupted"},
        {Kind::Fifo, Ending::WriteFails, 1, "Broken pipe"},
        {Kind::Device, Ending::ScanFails, 1, "failed: Too many open files"},
        {Kind::Device, Ending::Interrupted, 130, "interrupted"},
        {Kind::Device, Ending::WriteFails, 1, "No space left on device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(KindName(c.m_eKind)) + ", " + EndingName(c.m_eEnding));
        TempFolder scratch;
        std::unique_ptr<CSmallDisk> disk;
        if (c.m_eKind == Kind::Regular && c.m_eEnding == Ending::WriteFails) {
            disk = std::make_unique<CSmallDisk>(scratch.Path());
            if (!disk->Mounted()) {
                std::printf("skipped: a full disk for a regular file needs a tmpfs mount (%s)\n",
                            std::strerror(errno));
                continue;
            }
        }
        const std::string target = scratch / "target";
        // /dev/null's numbers, or /dev/full's where writing is to fail.
        const dev_t device = makedev(1, c.m_eEnding == Ending::WriteFails ? 7 : 3);
        if (c.m_eKind == Kind::Regular)
            scratch.Write("target", kEarlier, 0640);
        else if (c.m_eKind == Kind::Fifo)
            ASSERT_EQ(mkfifo(target.c_str(), 0644), 0);
        else if (mknod(target.c_str(), S_IFCHR | 0644, device) != 0) {
            std::printf("skipped: the device cases need mknod (%s)\n", std::strerror(errno));
            continue;
        }
        struct stat before {};
        ASSERT_EQ(lstat(target.c_str(), &before), 0);

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
        // A sanitizer's own checks need descriptors of their own, and fail
        // first when there are none.
        if (c.m_eEnding == Ending::ScanFails)
            continue;
#endif
        ToolStart start;
        if (c.m_eEnding == Ending::ScanFails) {
            start.m_nLimitedResource = RLIMIT_NOFILE; // the standard three, the target's two
            start.m_nLimit = 5;
        } else if (c.m_eEnding == Ending::Interrupted) {
            start.m_eInterrupt = testtool::Interrupt::AtStart;
        }
        std::unique_ptr<CFifoReader> reader;
        if (c.m_eKind == Kind::Fifo)
            reader = std::make_unique<CFifoReader>(target, c.m_eEnding == Ending::WriteFails);
        const ToolRun run = RunTool({"--export", target, "--threads", "1", root.Path()}, start);
        if (reader)
            reader->Stop();

        EXPECT_EQ(run.m_nStatus, c.m_nStatus) << run.m_strErr;
        // The message says what became of the target.
        const std::string fate = c.m_eKind == Kind::Regular
                                     ? "; '" + target + "' is left as it was\n"
                                     : "; what reached '" + target + "' is incomplete\n";
        EXPECT_NE(run.m_strErr.find(c.m_strMessage + fate), std::string::npos) << run.m_strErr;
        struct stat after {};
        ASSERT_EQ(lstat(target.c_str(), &after), 0) << "the target is gone";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_ino, before.st_ino);
        if (c.m_eKind == Kind::Device) {
            EXPECT_EQ(after.st_rdev, device);
        }
        if (c.m_eKind == Kind::Regular) {
            EXPECT_EQ(ReadFile(target), kEarlier);
        }
        EXPECT_EQ(Names(scratch.Path()), std::vector<std::string>{"target"})
            << "a temporary file is left";
    }
#endif
}

TEST(ExportTargetTest, ACompleteExportReplacesAFileAndWritesThroughLinksAndDevices) {
#ifdef _WIN32
    GTEST_SKIP() << "the targets are a symbolic link to a file, a device node and POSIX mode "
                    "bits, checked with lstat";
#else
    TempFolder root, scratch;
    root.Folder("only");
    // An earlier private export keeps its mode; a link keeps pointing at the
    // file it names, which gets the export.
    scratch.Write("private.json", kEarlier, 0600);
    scratch.Write("named.json", kEarlier);
    scratch.Link("named.json", "link.json");
    const bool device = mknod((scratch / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0;
    for (const char* name : {"private.json", "link.json", "new.json", "null"}) {
        if (std::string(name) == "null" && !device)
            continue;
        SCOPED_TRACE(name);
        const ToolRun run = RunTool({"--export", scratch / name, root.Path()});
        EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
        EXPECT_EQ(run.m_strErr, "");
    }
    struct stat status {};
    ASSERT_EQ(lstat((scratch / "private.json").c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(lstat((scratch / "link.json").c_str(), &status), 0);
    EXPECT_TRUE(S_ISLNK(status.st_mode));
    for (const char* name : {"private.json", "named.json", "new.json"})
        EXPECT_NE(ReadFile(scratch / name).find("\"name\":\"only\""), std::string::npos) << name;
    if (device) {
        ASSERT_EQ(lstat((scratch / "null").c_str(), &status), 0);
        EXPECT_TRUE(S_ISCHR(status.st_mode));
    }
    std::vector<std::string> names = Names(scratch.Path());
    std::sort(names.begin(), names.end());
    std::vector<std::string> expected = {"link.json", "named.json", "new.json", "private.json"};
    if (device)
        expected.insert(expected.begin() + 3, "null");
    EXPECT_EQ(names, expected);
#endif
}

// Once a write to a FIFO has failed, every later one that reaches the FIFO
// fails too (small ones may wait in the stream's buffer), none runs past the
// bytes it was given, and the commit fails. A stream told of a failure the
// way write(2) tells it counted the bytes wrongly: it copied beyond them,
// which crashed about one run in ten, and the commit then succeeded.
TEST(ExportTargetTest, WritesToAFifoAfterACancelFailWithinTheirBytes) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs do not exist on Windows";
#else
    CStalledFifo fifo;
    ASSERT_GE(fifo.m_nReader, 0);
    ASSERT_EQ(fifo.m_nOpened, 0);
    CExportTarget& target = fifo.m_Target;
    fifo.m_bCancel = true;
    for (const std::size_t size : {std::size_t{256} << 10, std::size_t{100}, std::size_t{256} << 10,
                                   std::size_t{5000}, std::size_t{1} << 20}) {
        const std::string piece(size, 'x');
        const std::size_t written = std::fwrite(piece.data(), 1, piece.size(), target.Stream());
        if (size >= 64 << 10) {
            EXPECT_LT(written, piece.size()) << size << " bytes";
        }
        EXPECT_TRUE(std::ferror(target.Stream())) << size << " bytes";
    }
    EXPECT_NE(target.Commit(false), 0);
#endif
}

// A cancel while a write to a FIFO waits for room fails that write and the
// stream, large writes and small alike, and the commit says so.
TEST(ExportTargetTest, ACancelledWriteToAFifoFailsTheStream) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs do not exist on Windows";
#else
    CStalledFifo fifo;
    ASSERT_GE(fifo.m_nReader, 0);
    ASSERT_EQ(fifo.m_nOpened, 0);
    CExportTarget& target = fifo.m_Target;
    std::thread canceller([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        fifo.m_bCancel = true;
    });
    const std::string large(256 << 10, 'x');
    bool failed = false;
    for (int i = 0; i < 6; ++i) {
        const std::string& piece = i % 2 == 0 ? large : std::string(100, 'y');
        failed = std::fwrite(piece.data(), 1, piece.size(), target.Stream()) != piece.size() ||
                 std::ferror(target.Stream()) || failed;
    }
    canceller.join();
    EXPECT_TRUE(failed);
    EXPECT_NE(target.Commit(false), 0);
#endif
}

// Folders listed ahead of the export go to a file beside it once more of
// them wait than memory may hold: on a disk that just takes the export at one
// thread, the export at many threads fits as well, with the same bytes.
TEST(ExportTargetTest, AnExportThatFitsAtOneThreadFitsAtMany) {
#ifdef _WIN32
    GTEST_SKIP() << "the small disk is a tmpfs mount, which Windows does not have";
#else
    // More to export than the memory held ahead of it, in folders that many
    // workers list at once.
    TempFolder root;
    for (int top = 0; top < 40; ++top) {
        root.Folder(std::to_string(top));
        for (int sub = 0; sub < 40; ++sub) {
            const std::string folder = std::to_string(top) + "/" + std::to_string(sub);
            root.Folder(folder);
            for (int file = 0; file < 60; ++file)
                root.File(folder + "/" + std::to_string(file) + std::string(230, 'f'));
        }
    }
    TempFolder sized;
    const ToolRun first = RunTool({"--export", sized / "scan.json", "--threads", "1", root.Path()});
    ASSERT_EQ(first.m_nStatus, 0) << first.m_strErr;
    const std::string expected = testexport::WithoutTimestamp(ReadFile(sized / "scan.json"));
    ASSERT_GT(expected.size(), 20u << 20);

    // The export's pages and a few more: each worker may hold the last
    // blocks of its spill run for a moment, far below a spill file that
    // keeps what was read back.
    TempFolder scratch;
    CSmallDisk disk(scratch.Path(), (expected.size() + (256 << 10)) / 4096 * 4096);
    if (!disk.Mounted()) {
        std::printf("skipped: a small disk needs a tmpfs mount (%s)\n", std::strerror(errno));
        return;
    }
    for (const char* threads : {"1", "8", "15"}) {
        SCOPED_TRACE(std::string("threads ") + threads);
        const std::string target = scratch / "scan.json";
        const ToolRun run = RunTool({"--export", target, "--threads", threads, root.Path()});
        EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
        EXPECT_TRUE(testexport::WithoutTimestamp(ReadFile(target)) == expected)
            << "the export differs";
        unlink(target.c_str());
    }
#endif
}

} // namespace
