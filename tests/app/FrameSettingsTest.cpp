#include "app/FrameSettings.h"

#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "views/FilesPane.h"
#include "views/FolderView.h"

#include <QCoreApplication>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QScreen>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {

// Every dialog of the open commands is cancelled.
class CCancelledDialogs : public COpenDriveDialogs {
public:
    bool SelectDrive(std::string&) override { return false; }
    bool SelectFolder(std::string&) override { return false; }
    bool ScanDrive(const std::string&, CSortableTree*, int&) override { return false; }
    void ReportScanFailure(const std::string&, int) override {}
};

class FrameSettingsTest : public ::testing::Test {
protected:
    FrameSettingsTest() {
        QCoreApplication::setOrganizationName(
            QStringLiteral("Local AppWizard-Generated Applications"));
        theApp.SetOpenDriveDialogs(std::make_unique<CCancelledDialogs>());
    }
    ~FrameSettingsTest() override {
        theApp.ExitInstance();
        theApp.SetOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>());
    }

    std::string SettingsFile() const {
        return m_config / "Local AppWizard-Generated Applications/Spacewarden.conf";
    }
    CMainFrame* Start() {
        EXPECT_TRUE(theApp.InitInstance());
        CMainFrame* frame = theApp.GetMainWnd();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        return frame;
    }

    testfs::TempFolder m_config;
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_config.Path()};
};

int SectionSize(QTableView& control, int column) {
    return control.horizontalHeader()->sectionSize(column);
}

TEST_F(FrameSettingsTest, TheFileIsInTheUsersConfigFolder) {
    EXPECT_EQ(QFile::encodeName(FrameSettingsFile()).toStdString(), SettingsFile());
    const testfs::TempFolder home;
    const ScopedEnv homeEnv("HOME", home.Path());
    const ScopedEnv noConfigHome("XDG_CONFIG_HOME", "");
    EXPECT_EQ(QFile::encodeName(FrameSettingsFile()).toStdString(),
              home / ".config/Local AppWizard-Generated Applications/Spacewarden.conf");
}

TEST_F(FrameSettingsTest, TheNextStartLooksAsTheLastOneEnded) {
    CMainFrame* frame = Start();
    const QRect place(30, 40, 620, 410);
    frame->setGeometry(place);
    frame->SendCommand(ID_VIEW_TOOLBAR);
    frame->SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame->Action(ID_VIEW_TREEMAP)->isChecked()) << "shown on a first start";
    frame->SendCommand(ID_VIEW_TREEMAP);
    EXPECT_TRUE(frame->Action(ID_VIEW_FILES_PANE)->isChecked()) << "shown on a first start";
    frame->SendCommand(ID_VIEW_FILES_PANE);
    CFolderView* view = frame->View();
    view->GetTreeList().horizontalHeader()->resizeSection(3, 111);
    view->GetList().horizontalHeader()->resizeSection(1, 77);
    frame->SendCommand(ID_VIEW_SORTED_LIST);
    frame->SendCommand(ID_SORT_FILES);
    frame->SendCommand(ID_SORT_LOWER_FIRST);
    const QRect kept = frame->geometry();
    theApp.ExitInstance();
    EXPECT_TRUE(QFile::exists(QFile::decodeName(SettingsFile().c_str())));

    frame = Start();
    view = frame->View();
    EXPECT_EQ(frame->geometry(), kept);
    EXPECT_EQ(frame->geometry().size(), place.size());
    EXPECT_TRUE(frame->ToolBar()->isHidden());
    EXPECT_TRUE(frame->statusBar()->isHidden());
    EXPECT_FALSE(frame->Action(ID_VIEW_TOOLBAR)->isChecked());
    EXPECT_TRUE(frame->TreemapPane()->isHidden());
    EXPECT_FALSE(frame->Action(ID_VIEW_TREEMAP)->isChecked());
    EXPECT_TRUE(frame->FilesPane()->isHidden());
    EXPECT_FALSE(frame->Action(ID_VIEW_FILES_PANE)->isChecked());
    // The Folder column is not restored: it takes the spare width (at least
    // 40 % of the view's) whatever it had.
    EXPECT_EQ(SectionSize(view->GetTreeList(), 3), 111);
    EXPECT_EQ(SectionSize(view->GetList(), 1), 77);
    EXPECT_EQ(view->GetViewMode(), VIEW_SORTED_LIST);
    EXPECT_EQ(view->GetSortKey(), SORT_FILES);
    EXPECT_TRUE(view->IsLowerFirst());
    // The menu marks follow the view's restored state.
    EXPECT_TRUE(frame->Action(ID_VIEW_SORTED_LIST)->isChecked());
    EXPECT_TRUE(frame->Action(ID_SORT_FILES)->isChecked());
    EXPECT_TRUE(frame->Action(ID_SORT_LOWER_FIRST)->isChecked());
}

TEST_F(FrameSettingsTest, TheSortByNameIsKept) {
    Start()->View()->OnHeaderItemClick(0, 0);
    theApp.ExitInstance();
    const CFolderView* view = Start()->View();
    EXPECT_EQ(view->GetSortKey(), SORT_NAME);
    EXPECT_FALSE(view->IsNameDescending());
}

TEST_F(FrameSettingsTest, AMaximizedWindowStartsMaximizedWithItsNormalPlaceKept) {
    CMainFrame* frame = Start();
    frame->setGeometry(QRect(30, 40, 500, 350));
    const QRect normal = frame->geometry();
    frame->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([&] { return frame->isMaximized(); }));
    theApp.ExitInstance();

    frame = Start();
    EXPECT_TRUE(frame->isMaximized());
    frame->showNormal();
    EXPECT_TRUE(QTest::qWaitFor([&] { return frame->geometry() == normal; }))
        << frame->geometry().width() << "x" << frame->geometry().height();
}

// What a damaged or foreign file at the settings path must still give.
void ExpectDefaults(const FrameSettings& loaded, const std::string& name) {
    const FrameSettings defaults;
    EXPECT_TRUE(loaded.m_vTreeColumnWidths.isEmpty()) << name;
    EXPECT_TRUE(loaded.m_vListColumnWidths.isEmpty()) << name;
    EXPECT_EQ(loaded.m_nViewMode, defaults.m_nViewMode) << name;
    EXPECT_EQ(loaded.m_nSortKey, defaults.m_nSortKey) << name;
    EXPECT_EQ(loaded.m_bLowerFirst, defaults.m_bLowerFirst) << name;
    EXPECT_EQ(loaded.m_bToolBar, defaults.m_bToolBar) << name;
    EXPECT_EQ(loaded.m_bStatusBar, defaults.m_bStatusBar) << name;
    EXPECT_EQ(loaded.m_nScanThreads, defaults.m_nScanThreads) << name;
    EXPECT_EQ(loaded.m_bTreemap, defaults.m_bTreemap) << name;
    EXPECT_EQ(loaded.m_bFilesPane, defaults.m_bFilesPane) << name;
}

TEST_F(FrameSettingsTest, ADamagedOrForeignFileGivesTheDefaults) {
    std::string binary;
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>(i * 7 % 256);
    const struct {
        const char* m_szName;
        std::string m_strText;
    } files[] = {
        {"binary", binary},
        {"empty", ""},
        {"another program's", "[General]\nfoo=bar\n[Window]\nwidth=10\nmode=2\n"},
        {"wrong values", "[MainFrame]\nplace=hello\nmaximized=1\ntoolBar=maybe\nstatusBar=0\n"
                         "[View]\nmode=7\nsortKey=-1\nlowerFirst=yes\n"
                         "treeColumnWidths=a b c\nlistColumnWidths=99999999 5\n"
                         "[Scan]\nthreads=17\n"},
        {"negative threads", "[Scan]\nthreads=-1\n"},
        {"cut place", "[MainFrame]\nplace=10 20 300\n"},
        {"empty place", "[MainFrame]\nplace=10 20 0 -5\n"},
        {"place beyond any screen", "[MainFrame]\nplace=10 20 99999999 500\n"},
        // QSettings' own INI format encodes values that this file never holds.
        {"another format's serialized values",
         "[MainFrame]\nplace=@Variant(\\0\\0\\0\\f\\xff\\xff\\xff\\xf0)\n"
         "toolBar=@Variant(\\0\\0\\0\\x1\\x1)\n"
         "[View]\nmode=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x2)\n"
         "treeColumnWidths=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xf0)\n"
         "listColumnWidths=@Variant(\\0\\0\\0\\xb\\xff\\xff\\xff\\xff)\n"},
        // A file with one line that is not ours is not read at all.
        {"one bad line", "[View]\nmode=2\nsortKey=1\nthis is not a setting\n"},
        {"unclosed group", "[View\nmode=2\n"},
        {"one long line", std::string(60000, 'x')},
        // Good lines, but more of them than a settings file of ours holds.
        {"over 64 KiB",
         [] {
             std::string text = "[View]\nmode=2\nsortKey=1\n";
             while (text.size() <= 64 * 1024)
                 text += "treeColumnWidths=10 20 30\n";
             return text;
         }()},
    };
    const QRect defaultPlace = [] {
        CMainFrame fresh;
        return fresh.geometry();
    }();
    for (const auto& file : files) {
        const std::string path = m_config.Write(
            "Local AppWizard-Generated Applications/Spacewarden.conf", file.m_strText);
        ExpectDefaults(LoadFrameSettings(), file.m_szName);
        {
            CMainFrame frame;
            frame.ApplySettings(LoadFrameSettings());
            EXPECT_EQ(frame.geometry(), defaultPlace) << file.m_szName;
            EXPECT_EQ(frame.View()->GetViewMode(), VIEW_SORTED_TREE) << file.m_szName;
            EXPECT_FALSE(frame.ToolBar()->isHidden()) << file.m_szName;
        }
        // The next save replaces the damaged file with a good one.
        FrameSettings saved;
        saved.m_nSortKey = SORT_FILES_SIZE;
        saved.m_vTreeColumnWidths = {10, 20, 30};
        saved.m_nScanThreads = 3;
        EXPECT_TRUE(SaveFrameSettings(saved)) << file.m_szName;
        const FrameSettings reloaded = LoadFrameSettings();
        EXPECT_EQ(reloaded.m_nSortKey, SORT_FILES_SIZE) << file.m_szName;
        EXPECT_EQ(reloaded.m_nScanThreads, 3) << file.m_szName;
        EXPECT_EQ(reloaded.m_vTreeColumnWidths, QList<int>({10, 20, 30})) << file.m_szName;
        std::remove(path.c_str());
    }
}

// Things at the settings path that are not files are neither read nor
// written: a FIFO would block, /dev/zero would never end.
TEST_F(FrameSettingsTest, WhatIsNotARegularFileIsNeitherReadNorWritten) {
    const std::string folder = m_config / "Local AppWizard-Generated Applications";
    m_config.Folder("Local AppWizard-Generated Applications");
    const std::string path = SettingsFile();
    const struct {
        const char* m_szName;
        std::function<void()> m_fnMake;
    } kinds[] = {
        {"folder",
         [&] { m_config.Folder("Local AppWizard-Generated Applications/Spacewarden.conf"); }},
        {"fifo", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0644), 0); }},
        {"link to /dev/zero",
         [&] {
             m_config.Link("/dev/zero", "Local AppWizard-Generated Applications/Spacewarden.conf");
         }},
        {"huge file",
         [&] {
             m_config.File("Local AppWizard-Generated Applications/Spacewarden.conf", 1ULL << 30);
         }},
    };
    for (const auto& kind : kinds) {
        kind.m_fnMake();
        ExpectDefaults(LoadFrameSettings(), kind.m_szName);
        FrameSettings saved;
        saved.m_nViewMode = VIEW_TREE;
        const bool written = SaveFrameSettings(saved);
        if (std::string(kind.m_szName) == "huge file") {
            // A regular file, only too big to be ours: it is replaced.
            EXPECT_TRUE(written);
            EXPECT_EQ(LoadFrameSettings().m_nViewMode, VIEW_TREE);
        } else {
            EXPECT_FALSE(written) << kind.m_szName;
            struct stat info {};
            EXPECT_EQ(lstat(path.c_str(), &info), 0) << kind.m_szName; // left as it was
            EXPECT_FALSE(S_ISREG(info.st_mode)) << kind.m_szName;
        }
        testfs::RunProgram({"rm", "-rf", path});
    }
}

TEST_F(FrameSettingsTest, APlaceOffEveryScreenComesBackOnScreen) {
    m_config.Write("Local AppWizard-Generated Applications/Spacewarden.conf",
                   "[MainFrame]\nplace=-50000 -40000 400 300\n");
    CMainFrame frame;
    frame.ApplySettings(LoadFrameSettings());
    EXPECT_EQ(frame.geometry().size(), QSize(400, 300));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame.geometry().topLeft()));
}

} // namespace
