// Move to Trash and Delete Permanently, from the command to the figures shown.
#include "app/MainFrame.h"
#include "app/OpenDriveDialogs.h"
#include "app/SpacewardenApp.h"
#include "cleanup/CleanupJob.h"
#include "commands/CmdTarget.h"
#include "commands/CommandIds.h"
#include "dialogs/ScanProgressDlg.h"
#include "model/Tree.h"
#include "scan/DriveScan.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "views/FilesPane.h"
#include "views/FolderView.h"
#include "views/ScanSummary.h"

#include <QApplication>
#include <QLabel>
#include <QTest>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <string>
#include <vector>

#ifdef _WIN32
#include <filesystem>
#else
#include "platform/fs/posix/PosixFileSystem.h"
#include "support/ScratchMount.h"

#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

// The real scan and progress dialogs; the questions answered by the test.
class CCleanupDialogs : public CModalOpenDriveDialogs {
public:
    bool SelectDrive(std::string&) override { return false; }
    bool ConfirmCleanup(const std::string& text, bool permanent) override {
        m_vQuestions.push_back(text);
        m_vPermanent.push_back(permanent);
        return m_fnConfirm ? m_fnConfirm(permanent) : m_bConfirm;
    }
    void ReportCleanup(const std::string& text, bool failures) override {
        m_vReports.push_back(text);
        m_bFailures = failures;
    }
    bool RunJob(CProgressJob& job, const std::string& title,
                const std::string& explanation) override {
        if (m_fnBeforeOpen) {
            // On this thread, so that the hook can cancel at a known point.
            auto& cleanup = dynamic_cast<CCleanupJob&>(job);
            cleanup.Remover().m_fnBeforeOpen = [&](const std::string& path) {
                m_fnBeforeOpen(cleanup, path);
            };
            cleanup.Run();
            return true;
        }
        return CModalOpenDriveDialogs::RunJob(job, title, explanation);
    }

    bool m_bConfirm = true;
    std::function<bool(bool permanent)> m_fnConfirm; // when set, answers instead
    std::function<void(CCleanupJob&, const std::string&)> m_fnBeforeOpen;
    std::vector<std::string> m_vQuestions;
    std::vector<bool> m_vPermanent;
    std::vector<std::string> m_vReports;
    bool m_bFailures = false;
};

// Every record's figures, by path.
std::map<std::string, std::vector<std::uint64_t>> Figures(const CSortableTree& tree) {
    std::map<std::string, std::vector<std::uint64_t>> figures;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const FolderInfo& info = *it.GetData();
        figures[info.GetPath()] = {info.m_nFileCount,
                                   info.m_nFolderCount,
                                   info.m_nSize,
                                   info.m_nUsedSize,
                                   info.m_nFilesSize,
                                   info.m_nFilesUsedSize,
                                   static_cast<std::uint64_t>(it.GetNode()->m_nBranchCount)};
    }
    return figures;
}

std::unique_ptr<CSortableTree> FreshScan(const std::string& root) {
    auto tree = std::make_unique<CSortableTree>();
#ifdef _WIN32
    CDriveScan scan(root, tree.get(), nullptr, 1);
#else
    CPosixFileSystem fileSystem;
    CDriveScan scan(root, tree.get(), &fileSystem, 1);
#endif
    EXPECT_EQ(scan.Run(), 0);
    return tree;
}

class CleanupTest : public ::testing::Test {
protected:
    CleanupTest() {
        auto dialogs = std::make_unique<CCleanupDialogs>();
        m_pDialogs = dialogs.get();
        theApp.SetOpenDriveDialogs(std::move(dialogs));
        theApp.SetHomeTrash(m_temp / "data/Trash");
        for (int i = 0; i < 12; ++i)
            m_temp.Write("root/pick" + std::to_string(i) + "/file", std::string(100 * i, 'p'));
        m_temp.Write("root/keep/file", std::string(5000, 'k'));
        for (int i = 0; i < 5; ++i)
            m_temp.Write("root/part/sub" + std::to_string(i) + "/file", std::string(3000, 's'));
        m_temp.Write("root/part/own", "own");
    }
    void SetUp() override {
        ASSERT_TRUE(theApp.InitInstance());
        theApp.ScanRoot(m_temp / "root");
        ASSERT_NE(theApp.GetTree(), nullptr);
    }
    ~CleanupTest() override {
        theApp.ExitInstance();
        theApp.SetReadOnly(false);
        theApp.SetReadOnly(false, true);
        theApp.SetHomeTrash({});
        theApp.SetOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>());
    }
    const FolderInfo* Find(const std::string& relative) const {
        const CSortableTree& tree = *theApp.GetTree();
        for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
            if (it.GetData()->GetPath() == m_temp / relative)
                return it.GetData();
        ADD_FAILURE() << relative;
        return nullptr;
    }
    std::vector<RemovalItem> Picks(int count) const {
        std::vector<RemovalItem> items;
        for (int i = 0; i < count; ++i)
            items.push_back({Find("root/pick" + std::to_string(i)), {}, 0, 0});
        return items;
    }
    bool Exists(const std::string& relative) const {
#ifdef _WIN32
        return std::filesystem::exists(testfs::FsPath(m_temp / relative));
#else
        return access((m_temp / relative).c_str(), F_OK) == 0;
#endif
    }
    void ExpectFiguresOfAFreshScan(const std::string& root = "root") const {
        const auto fresh = FreshScan(m_temp / root);
        EXPECT_EQ(Figures(*theApp.GetTree()), Figures(*fresh));
        // The status bar follows too.
        EXPECT_TRUE(theApp.GetMainWnd()->SummaryPane()->text().contains(
            QString::fromStdString(FormatScanFigures(CountScanFigures(*fresh)))))
            << theApp.GetMainWnd()->SummaryPane()->text().toStdString();
    }

    testfs::TempFolder m_configHome;
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_configHome.Path()};
    testfs::TempFolder m_temp;
    CCleanupDialogs* m_pDialogs;
};

TEST_F(CleanupTest, ConfirmedItemsGoAndTheFiguresFollowWithoutARescan) {
#ifdef _WIN32
    GTEST_SKIP() << "removing files is not built for Windows yet: every item is refused";
#else
    for (const CRemover::Mode mode : {CRemover::Mode::Delete, CRemover::Mode::Trash}) {
        SCOPED_TRACE(mode == CRemover::Mode::Trash ? "trash" : "delete");
        std::vector<RemovalItem> items = Picks(12);
        items.push_back(items[0]);                                // picked twice: once
        items.push_back({Find("root"), {}, 0, 0});                // the root: refused
        items.push_back({Find("root/keep"), "file", 5000, 8192}); // a file of a folder
        m_pDialogs->m_vQuestions.clear();
        theApp.Cleanup(mode, items);

        ASSERT_EQ(m_pDialogs->m_vQuestions.size(), 1u);
        const std::string& question = m_pDialogs->m_vQuestions[0];
        EXPECT_NE(question.find(m_temp / "root/pick9\n"), std::string::npos);
        EXPECT_EQ(question.find(m_temp / "root/pick10\n"), std::string::npos);
        EXPECT_NE(question.find("and 3 more"), std::string::npos) << question;
        EXPECT_NE(question.find("13 files, 12 folders"), std::string::npos) << question;
        EXPECT_NE(question.find(mode == CRemover::Mode::Trash ? "to the trash" : "permanently"),
                  std::string::npos);
        EXPECT_EQ(m_pDialogs->m_vPermanent.back(), mode == CRemover::Mode::Delete);
        EXPECT_EQ(question.find("hard links"), std::string::npos); // none here
        for (int i = 0; i < 12; ++i)
            EXPECT_FALSE(Exists("root/pick" + std::to_string(i)));
        EXPECT_FALSE(Exists("root/keep/file"));
        EXPECT_TRUE(Exists("root/keep") && Exists("root/part/sub0/file"));
        EXPECT_EQ(Exists("data/Trash/files/pick11"), mode == CRemover::Mode::Trash);
        ExpectFiguresOfAFreshScan();
        ASSERT_FALSE(m_pDialogs->m_vReports.empty());
        EXPECT_NE(m_pDialogs->m_vReports.back().find("13 items removed, 1 failed"),
                  std::string::npos)
            << m_pDialogs->m_vReports.back();
        // Again, for the other mode.
        for (int i = 0; i < 12; ++i)
            m_temp.Write("root/pick" + std::to_string(i) + "/file", std::string(100 * i, 'p'));
        m_temp.Write("root/keep/file", std::string(5000, 'k'));
        theApp.ScanRoot(m_temp / "root");
    }
#endif
}

// Delete with the files pane focused takes its selected files, never the
// folder around them, and the pane shows what is left.
TEST_F(CleanupTest, DeleteInTheFilesPaneTakesItsFilesNotTheFolder) {
#ifdef _WIN32
    GTEST_SKIP() << "removing files is not built for Windows yet: every item is refused";
#else
    CMainFrame& frame = *theApp.GetMainWnd();
    const FolderInfo* part = Find("root/part");
    frame.View()->SelectFolder(part);
    CFilesPane& pane = *frame.FilesPane();
    ASSERT_EQ(pane.GetFolder(), part);
    ASSERT_EQ(pane.GetModel().rowCount(), 1);
    pane.SelectFile(part, 0);
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    pane.GetTable().setFocus();
    ASSERT_TRUE(QTest::qWaitFor([&] { return pane.GetTable().hasFocus(); }));
    frame.SendCommand(ID_EDIT_DELETE_PERMANENTLY);

    EXPECT_FALSE(Exists("root/part/own"));
    EXPECT_TRUE(Exists("root/part/sub0/file"));
    ExpectFiguresOfAFreshScan();
    frame.View()->SelectFolder(part);
    EXPECT_EQ(pane.GetFolder(), part);
    EXPECT_EQ(pane.GetModel().rowCount(), 0);
#endif
}

TEST_F(CleanupTest, DeclinedReadOnlyOrFromAFileNothingChanges) {
    // A file of pick1 with another name elsewhere: the question says what that means.
    ASSERT_EQ(testfs::HardLink(m_temp / "root/pick1/file", m_temp / "root/keep/other"), 0);
    theApp.ScanRoot(m_temp / "root");
    const auto before = Figures(*theApp.GetTree());
    m_pDialogs->m_bConfirm = false;
    theApp.Cleanup(CRemover::Mode::Delete, Picks(2));
    ASSERT_EQ(m_pDialogs->m_vQuestions.size(), 1u);
    EXPECT_NE(m_pDialogs->m_vQuestions[0].find("hard links"), std::string::npos);
    EXPECT_TRUE(Exists("root/pick1/file"));

    m_pDialogs->m_bConfirm = true;
    for (const bool forced : {false, true}) {
        theApp.SetReadOnly(true, forced);
        CCmdUI trash(ID_EDIT_MOVE_TO_TRASH);
        theApp.OnUpdateCmdUI(trash);
        EXPECT_FALSE(trash.m_bEnabled);
        CCmdUI readOnly(ID_EDIT_READ_ONLY);
        theApp.OnUpdateCmdUI(readOnly);
        EXPECT_TRUE(readOnly.m_bChecked);
        EXPECT_EQ(readOnly.m_bEnabled, !forced); // --read-only holds for the run
        theApp.Cleanup(CRemover::Mode::Delete, Picks(2));
        theApp.OnCmdMsg(ID_EDIT_DELETE_PERMANENTLY);
        theApp.SetReadOnly(false, forced);
    }
    EXPECT_EQ(m_pDialogs->m_vQuestions.size(), 1u);
    EXPECT_TRUE(Exists("root/pick1/file"));
    EXPECT_EQ(Figures(*theApp.GetTree()), before);
}

TEST_F(CleanupTest, AnItemRemovedInPartIsScannedAgainInPlace) {
#ifdef _WIN32
    GTEST_SKIP() << "removing files is not built for Windows yet: every item is refused";
#else
    // Cancelled inside the item: what went stays gone, the rest is rescanned.
    m_pDialogs->m_fnBeforeOpen = [&](CCleanupJob& job, const std::string& path) {
        if (path == m_temp / "root/part/sub3")
            job.Cancel();
    };
    theApp.Cleanup(CRemover::Mode::Delete, {{Find("root/part"), {}, 0, 0}});
    EXPECT_TRUE(Exists("root/part"));
    ASSERT_FALSE(m_pDialogs->m_vReports.empty());
    EXPECT_NE(m_pDialogs->m_vReports.back().find("(cancelled)"), std::string::npos);
    ExpectFiguresOfAFreshScan();
#endif
}

TEST_F(CleanupTest, DeleteAndShiftDeleteAskAboutTheSelectedRows) {
    CMainFrame& frame = *theApp.GetMainWnd();
    frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&frame));
    frame.View()->SelectFolder(Find("root/pick3"));
    m_pDialogs->m_bConfirm = false;
    const struct {
        Qt::KeyboardModifiers m_nModifiers;
        bool m_bPermanent;
    } keys[] = {{Qt::NoModifier, false}, {Qt::ShiftModifier, true}};
    for (const auto& key : keys) {
        m_pDialogs->m_vQuestions.clear();
        m_pDialogs->m_vPermanent.clear();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Delete, key.m_nModifiers);
        ASSERT_EQ(m_pDialogs->m_vQuestions.size(), 1u);
        EXPECT_EQ(m_pDialogs->m_vPermanent[0], key.m_bPermanent);
        EXPECT_NE(m_pDialogs->m_vQuestions[0].find(m_temp / "root/pick3\n"), std::string::npos);
    }
    EXPECT_TRUE(Exists("root/pick3/file"));
}

TEST_F(CleanupTest, WithoutATrashOnTheVolumeDeletingIsOfferedInstead) {
#ifdef _WIN32
    GTEST_SKIP() << "the volume without a trash is a tmpfs mount with a .Trash-UID file, and "
                    "Windows has neither";
#else
    // A volume of its own, on which no trash can be made (.Trash-UID is a
    // file there), under the scanned root.
    m_temp.Folder("root/volume");
    CScratchMount mount(m_temp / "root/volume");
    if (!mount)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
    m_temp.Write("root/volume/.Trash-" + std::to_string(getuid()), "not a folder");
    m_temp.Write("root/volume/pick/file", "data");
    // A scan stays on its root's volume: this one is of the volume itself.
    theApp.ScanRoot(m_temp / "root/volume");
    const FolderInfo* pick = Find("root/volume/pick");
    ASSERT_NE(pick, nullptr);

    for (const bool accept : {false, true}) {
        m_pDialogs->m_vQuestions.clear();
        m_pDialogs->m_vPermanent.clear();
        m_pDialogs->m_vReports.clear();
        m_pDialogs->m_fnConfirm = [accept](bool permanent) { return !permanent || accept; };
        theApp.Cleanup(CRemover::Mode::Trash, {{Find("root/volume/pick"), {}, 0, 0}});
        ASSERT_EQ(m_pDialogs->m_vPermanent, (std::vector<bool>{false, true}));
        EXPECT_NE(m_pDialogs->m_vReports.front().find("no trash on its volume"), std::string::npos);
        EXPECT_EQ(Exists("root/volume/pick/file"), !accept);
    }
    ExpectFiguresOfAFreshScan("root/volume");
#endif
}

} // namespace
