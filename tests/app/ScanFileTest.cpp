#include "app/MainFrame.h"
#include "app/OpenDriveDialogs.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "dialogs/ScanProgressDlg.h"
#include "support/ExportText.h"
#include "support/GeneratedTree.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/ToolRunner.h"
#include "views/FolderView.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <thread>
#include <tuple>

#ifndef _WIN32
#include "support/ScratchMount.h"

#include <csignal>
#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The real scan and progress dialog; the choices of files and folders come
// from the test, and failures are kept instead of shown in a message box.
class CFileDialogs : public CModalOpenDriveDialogs {
public:
    bool SelectDrive(std::string&) override {
        ++m_nSelectCalls;
        return false;
    }
    bool SelectFolder(std::string&) override { return false; }
    bool SelectScanFile(std::string& file) override {
        file = m_strOpen;
        return !file.empty();
    }
    bool SelectSaveFile(const std::string&, std::string& file) override {
        file = m_strSave;
        return !file.empty();
    }
    bool RunJob(CProgressJob& job, const std::string& title,
                const std::string& explanation) override {
        m_strTitle = title;
        CScanProgressDlg dialog(theApp.GetMainWnd());
        dialog.SetJob(&job, QString::fromStdString(title), QString::fromStdString(explanation));
        if (m_OnShow)
            QTimer::singleShot(0, &dialog, [&] { m_OnShow(dialog); });
        return dialog.exec() != QDialog::Rejected;
    }
    void ReportScanFailure(const std::string& root, int) override { m_vFailures.push_back(root); }
    bool ConfirmCleanup(const std::string&, bool) override { return true; }
    void ReportCleanup(const std::string&, bool) override {}
    void ReportFileFailure(const std::string& text) override { m_vFailures.push_back(text); }

    int m_nSelectCalls = 0;
    std::string m_strOpen, m_strSave, m_strTitle;
    std::function<void(CScanProgressDlg&)> m_OnShow;
    std::vector<std::string> m_vFailures;
};

using Figures = std::tuple<std::uint64_t, std::uint64_t, std::uint64_t, std::uint64_t,
                           std::uint32_t, std::uint32_t>;

// Every folder of the shown tree by its path, with its six figures.
std::map<std::string, Figures> ShownFigures() {
    std::map<std::string, Figures> figures;
    const CSortableTree* tree = theApp.GetTree();
    if (tree == nullptr)
        return figures;
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it) {
        const FolderInfo& info = *it.GetData();
        figures[info.GetPath()] = {info.m_nSize,          info.m_nUsedSize,    info.m_nFilesSize,
                                   info.m_nFilesUsedSize, info.m_nFolderCount, info.m_nFileCount};
    }
    return figures;
}

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// What spacewarden-scan --export writes of `root` now, the time aside.
std::string ToolExport(const std::string& root) {
    const testtool::ToolRun run = testtool::RunTool({"--export", "-", root});
    EXPECT_EQ(run.m_nStatus, 0) << run.m_strErr;
    return testexport::WithoutTimestamp(run.m_strOut);
}

// A saved scan file, the time aside.
std::string SavedExport(const std::string& file) {
    return testexport::WithoutTimestamp(ReadText(file));
}

class ScanFileTest : public ::testing::Test {
protected:
    ScanFileTest() {
        auto dialogs = std::make_unique<CFileDialogs>();
        m_pDialogs = dialogs.get();
        theApp.SetOpenDriveDialogs(std::move(dialogs));
        EXPECT_TRUE(theApp.InitInstance());
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_pDialogs->m_nSelectCalls == 1; }));
    }
    ~ScanFileTest() override {
        theApp.ExitInstance();
        theApp.SetOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>());
    }
    bool Enabled(unsigned id) {
        theApp.GetMainWnd()->UpdateCommandUI();
        return theApp.GetMainWnd()->Action(id)->isEnabled();
    }

    testfs::TempFolder m_configHome;
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_configHome.Path()};
    testfs::TempFolder m_files;
    CFileDialogs* m_pDialogs;
};

// Save a scan, open the file: the same folders with the same figures, and a
// title that names the file and the root it holds.
TEST_F(ScanFileTest, ASavedScanOpensWithTheSameFigures) {
    const CGeneratedTree folders(3, 3);
    const std::string root = folders.Root();
    const std::string separator(1, kPathSeparator);
    // The cases that figures get wrong: a hard link across folders, a sparse
    // file, a name that is not UTF-8 (on Linux only: Windows names are text).
#ifdef _WIN32
    ASSERT_EQ(testfs::HardLink(root + "\\file.bin", root + "\\folder1\\again.bin"), 0);
    {
        const std::filesystem::path sparse = testfs::FsPath(root + "\\folder2\\sparse");
        ASSERT_TRUE(std::ofstream(sparse, std::ios::binary));
        std::filesystem::resize_file(sparse, 1 << 24);
    }
    const std::size_t oddNames = 0;
#else
    ASSERT_EQ(link((root + "/file.bin").c_str(), (root + "/folder1/again.bin").c_str()), 0);
    const int sparse =
        open((root + "/folder2/sparse").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
    ASSERT_GE(sparse, 0);
    ASSERT_EQ(ftruncate(sparse, 1 << 24), 0);
    close(sparse);
    ASSERT_EQ(mkdir((root + "/bad\xff").c_str(), 0755), 0);
    const std::size_t oddNames = 1;
#endif

    EXPECT_FALSE(Enabled(ID_FILE_SAVE_SCAN)); // nothing shown yet
    EXPECT_TRUE(Enabled(ID_FILE_OPEN_SCAN));
    theApp.ScanRoot(root);
    const auto scanned = ShownFigures();
    ASSERT_EQ(scanned.size(), folders.FolderCount() + 1 + oddNames);
    const CSortableTree* shown = theApp.GetTree();

    ASSERT_TRUE(Enabled(ID_FILE_SAVE_SCAN));
    m_pDialogs->m_strSave = m_files / "scan.json";
    theApp.GetMainWnd()->Action(ID_FILE_SAVE_SCAN)->trigger();
    EXPECT_TRUE(m_pDialogs->m_vFailures.empty());
    EXPECT_EQ(m_pDialogs->m_strTitle, "Saving scan");
    EXPECT_EQ(theApp.GetTree(), shown); // saving changes nothing on screen
    EXPECT_EQ(theApp.GetMainWnd()->MessagePane()->text().toStdString(),
              "Saved " + (m_files / "scan.json"));
    EXPECT_EQ(SavedExport(m_files / "scan.json"), ToolExport(root));

    m_pDialogs->m_strOpen = m_files / "scan.json";
    theApp.GetMainWnd()->Action(ID_FILE_OPEN_SCAN)->trigger();
    EXPECT_TRUE(m_pDialogs->m_vFailures.empty());
    EXPECT_EQ(m_pDialogs->m_strTitle, "Opening scan file");
    EXPECT_NE(theApp.GetTree(), shown);
    EXPECT_EQ(ShownFigures(), scanned);
    EXPECT_EQ(theApp.GetRoot(), root);
    EXPECT_EQ(theApp.GetMainWnd()->windowTitle().toStdString(),
              "Spacewarden - " + (m_files / "scan.json") + " (scanned " + root + ")");
    EXPECT_TRUE(theApp.GetMainWnd()->SummaryPane()->text().contains("read in"));
    // Its root here may be another folder than the one it describes: it is
    // not scanned again, but saved as it was read.
    EXPECT_FALSE(Enabled(ID_FILE_RESCAN));
    ASSERT_TRUE(Enabled(ID_FILE_SAVE_SCAN));
    m_pDialogs->m_strSave = m_files / "again.json";
    theApp.OnSaveScan();
    EXPECT_TRUE(m_pDialogs->m_vFailures.empty());
    EXPECT_EQ(SavedExport(m_files / "again.json"), SavedExport(m_files / "scan.json"));

    // A scan after it is a scan again.
    theApp.ScanRoot(root + separator + "folder0");
    EXPECT_TRUE(Enabled(ID_FILE_SAVE_SCAN));
    EXPECT_EQ(theApp.GetMainWnd()->windowTitle().toStdString(),
              "Spacewarden - " + root + separator + "folder0");
}

// While the views fill with an opened scan, the window already names the file
// and says that it is filling them: never the old title over blank views.
TEST_F(ScanFileTest, WhileTheViewsFillTheWindowNamesTheOpenedFile) {
    const CGeneratedTree folders(2, 2);
    theApp.ScanRoot(folders.Root());
    m_pDialogs->m_strSave = m_files / "scan.json";
    theApp.GetMainWnd()->Action(ID_FILE_SAVE_SCAN)->trigger();
    CMainFrame* frame = theApp.GetMainWnd();
    frame->setWindowTitle("Spacewarden - /old");
    QString title, summary;
    const QMetaObject::Connection seen = QObject::connect(
        &frame->View()->GetTreeList().GetModel(), &QAbstractItemModel::modelReset, [&] {
            title = frame->windowTitle();
            summary = frame->SummaryPane()->text();
        });
    m_pDialogs->m_strOpen = m_files / "scan.json";
    theApp.OnOpenScanFile();
    QObject::disconnect(seen);
    ASSERT_TRUE(m_pDialogs->m_vFailures.empty());
    const std::string opened =
        "Spacewarden - " + (m_files / "scan.json") + " (scanned " + folders.Root() + ")";
    EXPECT_EQ(title.toStdString(), opened);
    EXPECT_EQ(summary, "Filling the views...");
    EXPECT_EQ(frame->windowTitle().toStdString(), opened);
    EXPECT_TRUE(frame->SummaryPane()->text().contains("read in")); // and then the summary
}

// A damaged file, a missing one and a cancelled read leave the shown scan; the
// failures are said, with the byte offset of the damage.
TEST_F(ScanFileTest, AFileThatCannotBeReadLeavesTheShownScan) {
    const CGeneratedTree folders(2, 2);
    theApp.ScanRoot(folders.Root());
    const CSortableTree* shown = theApp.GetTree();
    const auto figures = ShownFigures();

    std::ofstream(m_files / "cut.json") << R"([1,2,{"progname":"x"},[{"name":"/r"},{"name":"a")";
    m_pDialogs->m_strOpen = m_files / "cut.json";
    theApp.OnOpenScanFile();
    ASSERT_EQ(m_pDialogs->m_vFailures.size(), 1u);
    EXPECT_NE(m_pDialogs->m_vFailures[0].find(m_files / "cut.json" + ": byte "), std::string::npos)
        << m_pDialogs->m_vFailures[0];

    m_pDialogs->m_strOpen = m_files / "missing.json";
    theApp.OnOpenScanFile();
    ASSERT_EQ(m_pDialogs->m_vFailures.size(), 2u);
    EXPECT_NE(m_pDialogs->m_vFailures[1].find("cannot read"), std::string::npos);

#ifdef _WIN32
    EXPECT_EQ(theApp.GetTree(), shown);
    EXPECT_EQ(ShownFigures(), figures);
    GTEST_SKIP() << "the read that is cancelled waits on a FIFO, which Windows does not have";
#else
    // A read that waits for more input when Cancel is pressed: the job is
    // surely running then. More input comes once the cancel is under way.
    const std::string fifo = m_files / "slow.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> cancelled{false};
    std::thread writer([&] {
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        const std::string head = R"([1,2,{"progname":"x"},[{"name":"/r"},)";
        EXPECT_EQ(write(fd, head.data(), head.size()), static_cast<ssize_t>(head.size()));
        while (!cancelled)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // The job may have closed the FIFO by now: then the write fails
        // (EPIPE, its signal held back on this thread) instead of ending the test.
        sigset_t pipeSignal;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
        const std::string more = R"({"name":"f","asize":1},)";
        [[maybe_unused]] const ssize_t written = write(fd, more.data(), more.size());
        close(fd);
    });
    m_pDialogs->m_OnShow = [&](CScanProgressDlg& dialog) {
        // Once the job has read the first bytes.
        QTimer::singleShot(100, &dialog, [&] {
            cancelled = true;
            dialog.CancelButton()->click();
        });
    };
    m_pDialogs->m_strOpen = fifo;
    theApp.OnOpenScanFile();
    writer.join();
    EXPECT_EQ(m_pDialogs->m_vFailures.size(), 2u); // a cancel is no failure
    EXPECT_EQ(theApp.GetTree(), shown);
    EXPECT_EQ(ShownFigures(), figures);
    EXPECT_EQ(theApp.GetMainWnd()->windowTitle().toStdString(), "Spacewarden - " + folders.Root());
#endif
}

// A FIFO that no program writes: opening it never waits for a writer, and
// Cancel ends the read at once, the window never waiting for the job.
TEST_F(ScanFileTest, CancelEndsTheOpeningOfAFifoNobodyWrites) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs do not exist on Windows";
#else
    const std::string fifo = m_files / "nobody.json";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    // Should the job wait in the open or a read after all, a writer comes
    // after a while and ends it, so that the test fails instead of hanging.
    std::atomic<bool> done{false}, rescued{false};
    std::thread rescue([&] {
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done)
            return;
        rescued = true;
        const int fd = open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
        if (fd >= 0)
            close(fd);
    });
    m_pDialogs->m_OnShow = [&](CScanProgressDlg& dialog) {
        QTimer::singleShot(200, &dialog, [&] { dialog.CancelButton()->click(); });
    };
    m_pDialogs->m_strOpen = fifo;
    theApp.OnOpenScanFile();
    done = true;
    rescue.join();
    EXPECT_FALSE(rescued) << "the cancel waited for a writer";
    EXPECT_TRUE(m_pDialogs->m_vFailures.empty()); // a cancel is no failure
#endif
}

// Save Scan to a FIFO that nobody reads: Cancel ends the wait for a reader,
// and the FIFO stays a FIFO.
TEST_F(ScanFileTest, CancelEndsASaveToAFifoNobodyReads) {
#ifdef _WIN32
    GTEST_SKIP() << "FIFOs do not exist on Windows";
#else
    const CGeneratedTree folders(2, 2);
    theApp.ScanRoot(folders.Root());
    const std::string fifo = m_files / "nobody-reads";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::atomic<bool> done{false}, rescued{false};
    std::thread rescue([&] { // a reader after a while, should the job wait for good
        for (int i = 0; i < 200 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        if (done)
            return;
        rescued = true;
        const int fd = open(fifo.c_str(), O_RDONLY | O_CLOEXEC);
        char buffer[65536];
        while (fd >= 0 && read(fd, buffer, sizeof buffer) > 0) {
        }
        if (fd >= 0)
            close(fd);
    });
    m_pDialogs->m_OnShow = [&](CScanProgressDlg& dialog) {
        QTimer::singleShot(200, &dialog, [&] { dialog.CancelButton()->click(); });
    };
    m_pDialogs->m_strSave = fifo;
    theApp.OnSaveScan();
    done = true;
    rescue.join();
    EXPECT_FALSE(rescued) << "the cancel waited for a reader";
    EXPECT_TRUE(m_pDialogs->m_vFailures.empty()); // a cancel is no failure
    struct stat status {};
    ASSERT_EQ(lstat(fifo.c_str(), &status), 0);
    EXPECT_TRUE(S_ISFIFO(status.st_mode));
#endif
}

// What is saved is what the window shows, from memory: not what changed on
// the disk since, until the window shows it too (Rescan Folder, a removal).
TEST_F(ScanFileTest, TheSavedScanIsTheShownTree) {
    const CGeneratedTree folders(2, 2);
    const std::string root = folders.Root();
    theApp.ScanRoot(root);
    const std::string before = ToolExport(root);
    std::ofstream(root + "/folder0/added") << "not shown yet";
    m_pDialogs->m_strSave = m_files / "shown.json";
    theApp.OnSaveScan();
    EXPECT_EQ(SavedExport(m_files / "shown.json"), before);

    const CSortableTree& tree = *theApp.GetTree();
    const auto find = [&](const std::string& path) -> const FolderInfo* {
        for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
            if (it.GetData()->GetPath() == path)
                return it.GetData();
        ADD_FAILURE() << path;
        return nullptr;
    };
    const std::string separator(1, kPathSeparator);
    theApp.RescanFolder(find(root + separator + "folder0"));
    theApp.OnSaveScan();
    const std::string rescanned = SavedExport(m_files / "shown.json");
    EXPECT_NE(rescanned.find("\"added\""), std::string::npos);
    EXPECT_EQ(rescanned, ToolExport(root));

#ifdef _WIN32
    GTEST_SKIP() << "removing files is not built for Windows yet: every item is refused";
#else
    theApp.Cleanup(CRemover::Mode::Delete,
                   {{find(root + "/folder1"), {}, 0, 0}, {find(root + "/folder0"), "added", 0, 0}});
    ASSERT_EQ(access((root + "/folder1").c_str(), F_OK), -1);
    theApp.OnSaveScan();
    EXPECT_TRUE(m_pDialogs->m_vFailures.empty());
    EXPECT_EQ(SavedExport(m_files / "shown.json"), ToolExport(root));
#endif
}

// A save that fails leaves the file that was there as it was, and no part
// of the new one.
TEST_F(ScanFileTest, AFailedSaveLeavesTheOldFile) {
    const CGeneratedTree folders(2, 2);
    theApp.ScanRoot(folders.Root());
    // A volume with no room left once the old file is there.
#ifndef _WIN32
    m_files.Folder("full");
    const CScratchMount full(m_files / "full");
    if (full) {
        std::ofstream(m_files / "full/scan.json") << "old";
        {
            std::ofstream filler(m_files / "full/filler", std::ios::binary);
            const std::string block(1 << 16, 'f');
            while (filler.write(block.data(), block.size()))
                ;
        }
        m_pDialogs->m_strSave = m_files / "full/scan.json";
        theApp.OnSaveScan();
        ASSERT_EQ(m_pDialogs->m_vFailures.size(), 1u);
        EXPECT_NE(m_pDialogs->m_vFailures[0].find("cannot write '" + m_files / "full/scan.json"),
                  std::string::npos)
            << m_pDialogs->m_vFailures[0];
        EXPECT_EQ(ReadText(m_files / "full/scan.json"), "old");
        std::string listing;
        testfs::RunProgram({"ls", "-A", m_files / "full"}, &listing);
        EXPECT_EQ(listing, "filler\nscan.json\n");
        m_pDialogs->m_vFailures.clear();
    }
#endif

    // Into a folder that does not exist: said, nothing made.
    m_pDialogs->m_strSave = m_files / "no/such/scan.json";
    theApp.OnSaveScan();
    ASSERT_EQ(m_pDialogs->m_vFailures.size(), 1u);
    EXPECT_NE(m_pDialogs->m_vFailures[0].find("cannot write"), std::string::npos);
#ifdef _WIN32
    GTEST_SKIP() << "the full volume is a tmpfs mount, which Windows does not have";
#else
    if (!full)
        GTEST_SKIP() << "a full volume needs a tmpfs mount (root)";
#endif
}

} // namespace
