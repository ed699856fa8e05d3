/*
 * Checks that the main window's settings survive from one start to the next, and that unusable
 * stored settings give the defaults. The fixture points the storage at a place of the test's own,
 * a config file in a temporary folder or a registry key on Windows. Tests then either run theApp
 * through Start and ExitInstance twice, or call LoadFrameSettings and SaveFrameSettings directly
 * on content put there by hand. They share theApp, the environment and the application names of
 * QCoreApplication, so the fixture sets these up before each test and ends the program after it.
 */
#include "app/FrameSettings.h"

#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "support/ScopedEnv.h"
#include "support/ScratchSettingsKey.h"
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
#ifdef _WIN32
#include <windows.h>
#include <QSettings>
#endif

namespace {

// Every dialog of the open commands is cancelled.
class CCancelledDialogs : public COpenDriveDialogs {
public:
    bool SelectDrive(std::string&) override { return false; }
    bool SelectFolder(std::string&) override { return false; }
    bool ScanDrive(const std::string&, CSortableTree*, int&) override { return false; }
    void ReportScanFailure(const std::string&, int) override {}
};

// Keeps one test's settings apart from the user's own and from those of other tests, and leaves no
// running program behind.
class FrameSettingsTest : public ::testing::Test {
protected:
    // The organization name is part of the settings path, so it must be set before anything is
    // loaded or saved. SettingsFile and Store spell the same name.
    FrameSettingsTest() {
        QCoreApplication::setOrganizationName(
            QStringLiteral("Local AppWizard-Generated Applications"));
        theApp.SetOpenDriveDialogs(std::make_unique<CCancelledDialogs>());
    }
    // ExitInstance comes first, while XDG_CONFIG_HOME still names the test's folder, because
    // members are destroyed only after this body. It also runs after tests that never called Start
    // or have already ended the program. theApp outlives the fixture, so it gets the modal dialogs
    // back.
    ~FrameSettingsTest() override {
        theApp.ExitInstance();
        theApp.SetOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>());
    }

    std::string SettingsFile() const {
        return m_config / "Local AppWizard-Generated Applications/Spacewarden.conf";
    }
    // Tells whether anything has been stored yet. On Windows the key itself counts, even with no
    // values in it.
    bool SettingsKept() const {
#ifdef _WIN32
        HKEY key = nullptr;
        if (RegOpenKeyExW(HKEY_CURRENT_USER, m_Key.SubKey().c_str(), 0, KEY_READ, &key) != 0)
            return false;
        RegCloseKey(key);
        return true;
#else
        return QFile::exists(QFile::decodeName(SettingsFile().c_str()));
#endif
    }
    // Stores `text`, "[Group]" and "key=value" lines, where the settings are
    // kept: as the file itself, or as the registry's values (REG_SZ) on
    // Windows, where lines of any other kind are not stored.
    void Store(const std::string& text) {
#ifdef _WIN32
        // Values of an earlier Store would otherwise remain beside the new ones; on the other
        // platforms the whole file is written anew.
        m_Key.Remove();
        // The names come from QCoreApplication, as they do in the place that FrameSettingsPlace
        // reports, so LoadFrameSettings finds these values.
        QSettings settings(QSettings::NativeFormat, QSettings::UserScope,
                           QCoreApplication::organizationName(),
                           QCoreApplication::applicationName());
        QString group;
        // The last group seen is put before each key: "[View]" and then "mode=7" store the text
        // "7" as View/mode. A line is split at its first '=', and one without '=' or with nothing
        // before it is dropped.
        for (const QString& line : QString::fromStdString(text).split(QLatin1Char('\n'))) {
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']')))
                group = line.mid(1, line.size() - 2);
            else if (const qsizetype equals = line.indexOf(QLatin1Char('=')); equals > 0)
                settings.setValue(group + QLatin1Char('/') + line.left(equals),
                                  line.mid(equals + 1));
        }
#else
        m_config.Write("Local AppWizard-Generated Applications/Spacewarden.conf", text);
#endif
    }
    // Uses EXPECT_TRUE because an ASSERT cannot stand in a function that returns a value. After
    // ExitInstance a test must take the frame from a new Start and not use the old pointer.
    CMainFrame* Start() {
        EXPECT_TRUE(theApp.InitInstance());
        CMainFrame* frame = theApp.GetMainWnd();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(frame));
        return frame;
    }

    // Must stay above m_configEnv, which reads the path during initialization. Destruction runs
    // the other way round, so the folder outlives the variable that names it.
    testfs::TempFolder m_config;
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_config.Path()};
#ifdef _WIN32
    CScratchSettingsKey m_Key; // the test's own, removed at its end
#endif
};

int SectionSize(QTableView& control, int column) {
    return control.horizontalHeader()->sectionSize(column);
}

#ifdef _WIN32
// A string value of the test's key, read with the registry's own calls.
std::wstring RegistryText(const std::wstring& subKey, const wchar_t* value) {
    // The buffer holds 255 characters and the terminator. A longer value, a missing one or one
    // that is not REG_SZ makes the call fail and gives "(none)".
    wchar_t text[256] = {};
    DWORD size = sizeof text;
    if (RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), value, RRF_RT_REG_SZ, nullptr, text,
                     &size) != ERROR_SUCCESS)
        return L"(none)";
    return text;
}

DWORD RegistryNumber(const std::wstring& subKey, const wchar_t* value) {
    // If the value is missing the number stays 0xDEAD, so a failed read cannot pass for a stored
    // mode or sort key of 0.
    DWORD number = 0xDEAD;
    DWORD size = sizeof number;
    RegGetValueW(HKEY_CURRENT_USER, subKey.c_str(), value, RRF_RT_REG_DWORD, nullptr, &number,
                 &size);
    return number;
}

TEST_F(FrameSettingsTest, TheSettingsAreTheUsersRegistryKey) {
    EXPECT_EQ(FrameSettingsPlace(),
              QStringLiteral("HKEY_CURRENT_USER\\Software\\Local AppWizard-Generated "
                             "Applications\\") +
                  QCoreApplication::applicationName());
    FrameSettings saved;
    saved.m_nViewMode = VIEW_TREE;
    saved.m_nSortKey = SORT_FILES;
    saved.m_bLowerFirst = true;
    saved.m_vTreeColumnWidths = {10, 20, 30};
    saved.m_rcPlace = QRect(5, 6, 700, 500);
    ASSERT_TRUE(SaveFrameSettings(saved));
    // One subkey per group, one value per setting: numbers as DWORDs, the
    // rest as text.
    EXPECT_EQ(RegistryNumber(m_Key.SubKey() + L"\\View", L"mode"), DWORD{VIEW_TREE});
    EXPECT_EQ(RegistryNumber(m_Key.SubKey() + L"\\View", L"sortKey"), DWORD{SORT_FILES});
    EXPECT_EQ(RegistryText(m_Key.SubKey() + L"\\View", L"lowerFirst"), L"true");
    EXPECT_EQ(RegistryText(m_Key.SubKey() + L"\\View", L"treeColumnWidths"), L"10 20 30");
    EXPECT_EQ(RegistryText(m_Key.SubKey() + L"\\MainFrame", L"place"), L"5 6 700 500");
    // The registry calls above check the stored form; this reads the same values back, so the
    // writing and the reading are each tested and not just their agreement.
    const FrameSettings loaded = LoadFrameSettings();
    EXPECT_EQ(loaded.m_nViewMode, VIEW_TREE);
    EXPECT_EQ(loaded.m_nSortKey, SORT_FILES);
    EXPECT_TRUE(loaded.m_bLowerFirst);
    EXPECT_EQ(loaded.m_vTreeColumnWidths, QList<int>({10, 20, 30}));
    EXPECT_EQ(loaded.m_rcPlace, QRect(5, 6, 700, 500));

    // What another program left in the key goes with the next save.
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, (m_Key.SubKey() + L"\\Other").c_str(), L"foo",
                              REG_SZ, L"bar", 8),
              ERROR_SUCCESS);
    ASSERT_TRUE(SaveFrameSettings(saved));
    EXPECT_EQ(RegistryText(m_Key.SubKey() + L"\\Other", L"foo"), L"(none)");
    EXPECT_EQ(RegistryNumber(m_Key.SubKey() + L"\\View", L"mode"), DWORD{VIEW_TREE});
}

// Values of the wrong kind, as another program or a hand in regedit may
// leave them, keep their defaults.
TEST_F(FrameSettingsTest, RegistryValuesOfAnotherKindGiveTheDefaults) {
    const std::wstring view = m_Key.SubKey() + L"\\View";
    // Five bytes are neither a DWORD nor text, so no view mode can be read from them.
    const BYTE binary[] = {0xff, 0xfe, 0x00, 0x01, 0x02};
    // As a signed 32-bit number this is -1 and as an unsigned one 4294967295. It serves twice: as
    // a sort key out of range, and as a number where lowerFirst is stored as text.
    const DWORD huge = 0xFFFFFFFF;
    // Two literals are needed, since "\02" in one would be read as a single octal escape. With the
    // terminator the compiler adds, the list is 1, 0, 2, 0, 0: two strings and the closing empty
    // one that REG_MULTI_SZ requires.
    const wchar_t list[] = L"1\0"
                           L"2\0";
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, view.c_str(), L"mode", REG_BINARY, binary,
                              sizeof binary),
              ERROR_SUCCESS);
    ASSERT_EQ(
        RegSetKeyValueW(HKEY_CURRENT_USER, view.c_str(), L"sortKey", REG_DWORD, &huge, sizeof huge),
        ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, view.c_str(), L"treeColumnWidths", REG_MULTI_SZ,
                              list, sizeof list),
              ERROR_SUCCESS);
    ASSERT_EQ(RegSetKeyValueW(HKEY_CURRENT_USER, view.c_str(), L"lowerFirst", REG_DWORD, &huge,
                              sizeof huge),
              ERROR_SUCCESS);
    const FrameSettings loaded = LoadFrameSettings();
    const FrameSettings defaults;
    EXPECT_EQ(loaded.m_nViewMode, defaults.m_nViewMode);
    EXPECT_EQ(loaded.m_nSortKey, defaults.m_nSortKey);
    EXPECT_TRUE(loaded.m_vTreeColumnWidths.isEmpty());
    EXPECT_EQ(loaded.m_bLowerFirst, defaults.m_bLowerFirst);
}
#else
TEST_F(FrameSettingsTest, TheFileIsInTheUsersConfigFolder) {
    EXPECT_EQ(QFile::encodeName(FrameSettingsPlace()).toStdString(), SettingsFile());
    const testfs::TempFolder home;
    // With XDG_CONFIG_HOME empty, which counts as not set, the place falls back to .config under
    // HOME. Both variables are changed after the fixture was built, so the place has to be worked
    // out anew at each call.
    const ScopedEnv homeEnv("HOME", home.Path());
    const ScopedEnv noConfigHome("XDG_CONFIG_HOME", "");
    EXPECT_EQ(QFile::encodeName(FrameSettingsPlace()).toStdString(),
              home / ".config/Local AppWizard-Generated Applications/Spacewarden.conf");
}
#endif

TEST_F(FrameSettingsTest, TheNextStartLooksAsTheLastOneEnded) {
    CMainFrame* frame = Start();
    const QRect place(30, 40, 760, 520);
    frame->setGeometry(place);
    // The view commands are toggles: each one sent here hides a part that is shown on a first
    // start.
    frame->SendCommand(ID_VIEW_TOOLBAR);
    frame->SendCommand(ID_VIEW_STATUS_BAR);
    EXPECT_TRUE(frame->Action(ID_VIEW_TREEMAP)->isChecked()) << "shown on a first start";
    frame->SendCommand(ID_VIEW_TREEMAP);
    EXPECT_TRUE(frame->Action(ID_VIEW_FILES_PANE)->isChecked()) << "shown on a first start";
    frame->SendCommand(ID_VIEW_FILES_PANE);
    CFolderView* view = frame->View();
    // The widths are set in both lists, since each keeps its own: 111 for column 3 of the tree, 77
    // for column 1 of the plain list.
    view->GetTreeList().horizontalHeader()->resizeSection(3, 111);
    view->GetList().horizontalHeader()->resizeSection(1, 77);
    frame->SendCommand(ID_VIEW_SORTED_LIST);
    frame->SendCommand(ID_SORT_FILES);
    frame->SendCommand(ID_SORT_LOWER_FIRST);
    // Read back from the window instead of reusing place, since the platform may put the window
    // elsewhere than asked. Only the size is later compared with place itself.
    const QRect kept = frame->geometry();
    // Nothing may be stored while the program runs; the settings are written by ExitInstance, as
    // the next check shows.
    EXPECT_FALSE(SettingsKept()) << "a first start";
    theApp.ExitInstance();
    EXPECT_TRUE(SettingsKept());

    // The second start has its own window, so both frame and view are taken again before they are
    // used.
    frame = Start();
    view = frame->View();
    EXPECT_EQ(frame->geometry(), kept);
    EXPECT_EQ(frame->geometry().size(), place.size());
    // isHidden asks whether the bar itself was hidden, whatever the state of its parent window.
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

// One click on the first column header sorts by name, ascending. Both the key and the direction
// have to come through the restart.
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
    // This is the place to be saved. If the geometry of the maximized window were stored instead,
    // showNormal after the restart could not bring back the 500 x 350 window.
    const QRect normal = frame->geometry();
    frame->showMaximized();
    // The window system may answer showMaximized later, so the program must not be ended before
    // the state has really changed.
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
    // 7 and 256 have no common factor, so 256 steps give every byte value once, and 4096 steps do
    // so 16 times. The text thus holds zero bytes, line ends and control characters.
    for (int i = 0; i < 4096; ++i)
        binary += static_cast<char>(i * 7 % 256);
    // Values that are wrong wherever they are kept, then what only a file
    // can get wrong.
    const struct {
        const char* m_szName;
        std::string m_strText;
        bool m_bFileOnly = false;
    } files[] = {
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
        {"binary", binary, true},
        // QSettings' own INI format encodes values that this file never holds.
        {"another format's serialized values",
         "[MainFrame]\nplace=@Variant(\\0\\0\\0\\f\\xff\\xff\\xff\\xf0)\n"
         "toolBar=@Variant(\\0\\0\\0\\x1\\x1)\n"
         "[View]\nmode=@Variant(\\0\\0\\0\\x2\\0\\0\\0\\x2)\n"
         "treeColumnWidths=@Variant(\\0\\0\\0\\t\\x7f\\xff\\xff\\xf0)\n"
         "listColumnWidths=@Variant(\\0\\0\\0\\xb\\xff\\xff\\xff\\xff)\n",
         true},
        // A file with one line that is not ours is not read at all.
        {"one bad line", "[View]\nmode=2\nsortKey=1\nthis is not a setting\n", true},
        {"unclosed group", "[View\nmode=2\n", true},
        {"one long line", std::string(60000, 'x'), true},
        // Good lines, but more of them than a settings file of ours holds.
        {"over 64 KiB",
         [] {
             std::string text = "[View]\nmode=2\nsortKey=1\n";
             while (text.size() <= 64 * 1024)
                 text += "treeColumnWidths=10 20 30\n";
             return text;
         }(),
         true},
    };
    // Measured on a frame that was given no settings, so the test does not depend on a fixed
    // default size or on the screen. The lambda ends that frame before the first case starts.
    const QRect defaultPlace = [] {
        CMainFrame fresh;
        return fresh.geometry();
    }();
    for (const auto& file : files) {
#ifdef _WIN32
        if (file.m_bFileOnly)
            continue; // the registry keeps values, never a file's lines
#endif
        Store(file.m_strText);
        // In the cases with wrong values each bad one falls back by itself: 17 and -1 are refused
        // as thread counts, and one unusable width among two empties the whole list of widths.
        ExpectDefaults(LoadFrameSettings(), file.m_szName);
        {
            // The loaded settings must also be harmless when applied: a cut, empty or oversized
            // place leaves the window where a new one opens. The block ends the frame before the
            // save below.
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
        // Reading back shows that the old content is gone. Had the save added to the file, the one
        // with a bad line or the one over 64 KiB would still be refused as a whole.
        const FrameSettings reloaded = LoadFrameSettings();
        EXPECT_EQ(reloaded.m_nSortKey, SORT_FILES_SIZE) << file.m_szName;
        EXPECT_EQ(reloaded.m_nScanThreads, 3) << file.m_szName;
        EXPECT_EQ(reloaded.m_vTreeColumnWidths, QList<int>({10, 20, 30})) << file.m_szName;
    }
}

// Things at the settings path that are not files are neither read nor
// written: a FIFO would block, /dev/zero would never end.
TEST_F(FrameSettingsTest, WhatIsNotARegularFileIsNeitherReadNorWritten) {
#ifdef _WIN32
    GTEST_SKIP() << "the settings are registry values on Windows: there is no path to be a "
                    "folder, a FIFO or a device";
#else
    const std::string folder = m_config / "Local AppWizard-Generated Applications";
    // mkfifo creates no parent folders, so this one has to exist before the cases are made.
    m_config.Folder("Local AppWizard-Generated Applications");
    const std::string path = SettingsFile();
    const struct {
        const char* m_szName;
        // Run only when the loop reaches the case, since all the kinds are made at the same path,
        // one after the other.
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
             // 1 GiB, 16384 times the 64 KiB above which a settings file is refused.
             m_config.File("Local AppWizard-Generated Applications/Spacewarden.conf", 1ULL << 30);
         }},
    };
    for (const auto& kind : kinds) {
        kind.m_fnMake();
        // A load that opened the FIFO for reading would wait here for a writer, and the test would
        // hang instead of failing.
        ExpectDefaults(LoadFrameSettings(), kind.m_szName);
        FrameSettings saved;
        saved.m_nViewMode = VIEW_TREE;
        const bool written = SaveFrameSettings(saved);
        if (std::string(kind.m_szName) == "huge file") {
            // A regular file, only too big to be ours: it is replaced.
            EXPECT_TRUE(written);
            // The new mode can be read back only if the file was replaced and is small again.
            EXPECT_EQ(LoadFrameSettings().m_nViewMode, VIEW_TREE);
        } else {
            EXPECT_FALSE(written) << kind.m_szName;
            // lstat does not follow a link, so for /dev/zero it describes the link itself. A save
            // that had put a new file in its place would show up as a regular file below.
            struct stat info {};
            EXPECT_EQ(lstat(path.c_str(), &info), 0) << kind.m_szName; // left as it was
            EXPECT_FALSE(S_ISREG(info.st_mode)) << kind.m_szName;
        }
        // Frees the path for the next kind. -r is needed for the folder, and for the link rm
        // removes the link and not its target.
        testfs::RunProgram({"rm", "-rf", path});
    }
#endif
}

// A saved place can lie on a screen that is no longer there. The size of 400 x 300 is kept and
// only the position is moved, so that the top left corner is within the primary screen's available
// area.
TEST_F(FrameSettingsTest, APlaceOffEveryScreenComesBackOnScreen) {
    Store("[MainFrame]\nplace=-50000 -40000 400 300\n");
    CMainFrame frame;
    frame.ApplySettings(LoadFrameSettings());
    EXPECT_EQ(frame.geometry().size(), QSize(400, 300));
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    EXPECT_TRUE(screen.contains(frame.geometry().topLeft()));
}

} // namespace
