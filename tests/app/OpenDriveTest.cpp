#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "dialogs/ScanProgressDlg.h"
#include "model/PathSeparator.h"
#include "scan/FakeFileSystem.h"
#include "support/GeneratedTree.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "support/ToolRunner.h"
#include "views/FolderView.h"
#include "views/ScanSummary.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QRegularExpression>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <map>

namespace {

// Gives the outcome of the two dialogs: the drive dialog's choice, and for
// the scan either a cancel or the real progress dialog over the real scan.
class CScriptedDialogs : public COpenDriveDialogs {
public:
    bool SelectDrive(std::string& drive) override {
        ++m_nSelectCalls;
        m_bFrameVisibleAtSelect =
            theApp.GetMainWnd() != nullptr && theApp.GetMainWnd()->isVisible();
        if (m_strDrive.empty())
            return false;
        drive = m_strDrive;
        return true;
    }
    bool SelectFolder(std::string& folder) override {
        ++m_nFolderCalls;
        m_strFolderShown = folder;
        if (m_strFolder.empty())
            return false;
        folder = m_strFolder;
        return true;
    }
    bool ScanDrive(const std::string& drive, CSortableTree* tree, int& error) override {
        ++m_nScanCalls;
        m_strScanned = drive;
        if (m_bCancelScan)
            return false;
        CScanProgressDlg dialog(theApp.GetMainWnd());
        dialog.m_strRoot = drive;
        dialog.m_pTree = tree;
        dialog.m_pFileSystem = m_pFileSystem;
        const bool completed = dialog.exec() != QDialog::Rejected;
        error = dialog.m_nScanError;
        return completed;
    }
    void ReportScanFailure(const std::string& root, int error) override {
        m_vFailures.emplace_back(root, error);
    }
    void ReportFileFailure(const std::string& text) override { m_vFileFailures.push_back(text); }

    std::string m_strDrive;       // empty: the drive dialog is cancelled
    std::string m_strFolder;      // empty: the folder dialog is cancelled
    std::string m_strFolderShown; // where the folder dialog started
    int m_nFolderCalls = 0;
    bool m_bCancelScan = false;
    int m_nSelectCalls = 0;
    int m_nScanCalls = 0;
    bool m_bFrameVisibleAtSelect = false;
    std::string m_strScanned;
    CFileSystem* m_pFileSystem = nullptr; // for the scan; none: the real one
    std::vector<std::pair<std::string, int>> m_vFailures;
    std::vector<std::string> m_vFileFailures;
};

// A tree that counts its deletions.
class CCountedTree : public CSortableTree {
public:
    explicit CCountedTree(int* deletions) : m_pDeletions(deletions) {}
    ~CCountedTree() override { ++*m_pDeletions; }

private:
    int* m_pDeletions;
};

class OpenDriveTest : public ::testing::Test {
protected:
    OpenDriveTest() {
        auto dialogs = std::make_unique<CScriptedDialogs>();
        m_pDialogs = dialogs.get();
        theApp.SetOpenDriveDialogs(std::move(dialogs));
    }
    ~OpenDriveTest() override {
        theApp.ExitInstance();
        theApp.SetOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>());
    }

    // Starts the program as main() does; its first drive dialog is cancelled.
    void StartUp() {
        ASSERT_TRUE(theApp.InitInstance());
        ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDialogs->m_nSelectCalls == 1; }));
        m_pDialogs->m_nSelectCalls = 0;
    }
    CCountedTree* InstallCountedTree() {
        auto tree = std::make_unique<CCountedTree>(&m_nDeletions);
        CCountedTree* raw = tree.get();
        theApp.ReplaceTree(std::move(tree));
        return raw;
    }
    int VisibleRows() {
        CFolderView* view = theApp.GetMainWnd()->View();
        return view->GetViewMode() == VIEW_SORTED_LIST ? view->GetList().model()->rowCount()
                                                       : view->GetTreeList().model()->rowCount();
    }

    // Each test starts from the settings of a first run and keeps its own.
    testfs::TempFolder m_configHome;
    ScopedEnv m_configEnv{"XDG_CONFIG_HOME", m_configHome.Path()};
    CScriptedDialogs* m_pDialogs;
    int m_nDeletions = 0;
};

TEST_F(OpenDriveTest, StartUpShowsTheWindowBeforeAskingForADrive) {
    ASSERT_TRUE(theApp.InitInstance());
    ASSERT_NE(theApp.GetMainWnd(), nullptr);
    EXPECT_TRUE(theApp.GetMainWnd()->isVisible());
    EXPECT_EQ(m_pDialogs->m_nSelectCalls, 0); // asked from the event loop, not before
    EXPECT_EQ(QCoreApplication::organizationName().toStdString(),
              "Local AppWizard-Generated Applications");
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDialogs->m_nSelectCalls == 1; }));
    EXPECT_TRUE(m_pDialogs->m_bFrameVisibleAtSelect);

    // A cancel at start-up leaves the empty window open.
    QCoreApplication::processEvents();
    EXPECT_TRUE(theApp.GetMainWnd()->isVisible());
    EXPECT_EQ(theApp.GetTree(), nullptr);
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 0);
}

TEST_F(OpenDriveTest, CancelAtTheDriveDialogKeepsTheCurrentTree) {
    StartUp();
    CCountedTree* current = InstallCountedTree();
    theApp.OnOpenDrive();
    EXPECT_EQ(m_pDialogs->m_nSelectCalls, 1);
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 0);
    EXPECT_EQ(theApp.GetTree(), current);
    EXPECT_EQ(m_nDeletions, 0);
}

TEST_F(OpenDriveTest, CancelAtTheScanKeepsTheCurrentTree) {
    StartUp();
    CCountedTree* current = InstallCountedTree();
    m_pDialogs->m_strDrive = "/some/drive";
    m_pDialogs->m_bCancelScan = true;
    theApp.OnOpenDrive();
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 1);
    EXPECT_EQ(m_pDialogs->m_strScanned, "/some/drive");
    EXPECT_EQ(theApp.GetTree(), current);
    EXPECT_EQ(m_nDeletions, 0);
}

TEST_F(OpenDriveTest, ACompletedScanReplacesTheTreeOnceOrdersItAndShowsIt) {
    StartUp();
    const CGeneratedTree folders(3, 3);
    CCountedTree* previous = InstallCountedTree();
    m_pDialogs->m_strDrive = folders.Root();
    theApp.OnOpenDrive();

    CSortableTree* tree = theApp.GetTree();
    ASSERT_NE(tree, nullptr);
    EXPECT_NE(tree, previous);
    EXPECT_EQ(m_nDeletions, 1);
    EXPECT_EQ(tree->GetNodeCount(), folders.FolderCount() + 1);
    // Ordered by size, largest first, at every level and in the flat list.
    std::uint64_t last = UINT64_MAX;
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it) {
        EXPECT_LE(it.GetData()->m_nSize, last);
        last = it.GetData()->m_nSize;
    }
    // The view refilled from the new tree.
    EXPECT_GT(VisibleRows(), 0);
    // Back in the frame, the keys go to the view's visible control.
    EXPECT_TRUE(QTest::qWaitFor([] {
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && theApp.GetMainWnd()->View()->isAncestorOf(focus) &&
               focus->isVisible();
    }));

    // A later cancel keeps this tree on screen.
    const int rows = VisibleRows();
    m_pDialogs->m_bCancelScan = true;
    theApp.OnOpenDrive();
    EXPECT_EQ(theApp.GetTree(), tree);
    EXPECT_EQ(VisibleRows(), rows);
    EXPECT_EQ(m_nDeletions, 1);
}

TEST_F(OpenDriveTest, TheViewRefillsInItsCurrentDisplayMode) {
    StartUp();
    const CGeneratedTree folders(2, 3);
    theApp.GetMainWnd()->Action(ID_VIEW_SORTED_LIST)->trigger();
    m_pDialogs->m_strDrive = folders.Root();
    theApp.OnOpenDrive();
    CFolderView* view = theApp.GetMainWnd()->View();
    EXPECT_EQ(view->GetViewMode(), VIEW_SORTED_LIST);
    EXPECT_EQ(view->GetList().model()->rowCount(), static_cast<int>(folders.FolderCount() + 1));
}

// A scan that reads nothing, its root not there: the tree shown stays and
// the user hears why.
TEST_F(OpenDriveTest, AScanThatReadsNothingKeepsTheTreeAndSaysSo) {
    StartUp();
    CCountedTree* current = InstallCountedTree();
    m_pDialogs->m_strDrive = "/nonexistent-drive/below";
    theApp.OnOpenDrive();
    EXPECT_EQ(theApp.GetTree(), current);
    EXPECT_EQ(m_nDeletions, 0);
    ASSERT_EQ(m_pDialogs->m_vFailures.size(), 1u);
    EXPECT_EQ(m_pDialogs->m_vFailures[0],
              std::make_pair(std::string("/nonexistent-drive/below"), ENOENT));
}

// A scan that runs out of memory is no result: the folders shown stay, and
// the user hears why nothing changed.
TEST_F(OpenDriveTest, AFailedScanKeepsTheShownTreeAndSaysSo) {
    StartUp();
    testfs::TempFolder root;
    root.Folder("a");
    root.Folder("b");
    CFakeFileSystem fileSystem;
    fileSystem.m_fnAfterRead = [](const std::string& name) {
        if (name == "b")
            throw std::bad_alloc();
    };
    m_pDialogs->m_pFileSystem = &fileSystem;
    CCountedTree* current = InstallCountedTree();
    m_pDialogs->m_strDrive = root.Path();
    theApp.OnOpenDrive();
    EXPECT_EQ(theApp.GetTree(), current);
    EXPECT_EQ(m_nDeletions, 0);
    ASSERT_EQ(m_pDialogs->m_vFailures.size(), 1u);
    EXPECT_EQ(m_pDialogs->m_vFailures[0].first, root.Path());
    EXPECT_EQ(m_pDialogs->m_vFailures[0].second, ENOMEM);
    EXPECT_NE(ScanFailureText(root.Path(), ENOMEM).find(root.Path()), std::string::npos);
}

// A root that cannot be listed any more (gone, or unreadable) is said, and
// the tree shown stays with its figures: no finished scan of nothing.
TEST_F(OpenDriveTest, ARootThatCannotBeListedKeepsTheShownTreeAndSaysSo) {
    StartUp();
    auto root = std::make_unique<testfs::TempFolder>();
    root->Folder("a");
    const std::string path = root->Path();
    m_pDialogs->m_strDrive = path;
    theApp.OnOpenDrive();
    const CSortableTree* shown = theApp.GetTree();
    ASSERT_NE(shown, nullptr);
    ASSERT_FALSE(shown->IsEmpty());
    const QString summary = theApp.GetMainWnd()->SummaryPane()->text();
    root.reset(); // as after "mv root elsewhere"
    theApp.OnRescan();
    EXPECT_EQ(theApp.GetTree(), shown);
    EXPECT_EQ(theApp.GetMainWnd()->SummaryPane()->text(), summary);
    ASSERT_EQ(m_pDialogs->m_vFailures.size(), 1u);
    EXPECT_EQ(m_pDialogs->m_vFailures[0], std::make_pair(path, ENOENT));
}

TEST_F(OpenDriveTest, TheFileMenuOpensADriveAndExitClosesTheWindow) {
    StartUp();
    theApp.GetMainWnd()->Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(m_pDialogs->m_nSelectCalls, 1);

    theApp.GetMainWnd()->Action(ID_APP_EXIT)->trigger();
    EXPECT_FALSE(theApp.GetMainWnd()->isVisible());
}

TEST_F(OpenDriveTest, ExitDeletesTheCurrentTree) {
    StartUp();
    InstallCountedTree();
    theApp.ExitInstance();
    EXPECT_EQ(m_nDeletions, 1);
    EXPECT_EQ(theApp.GetTree(), nullptr);
    EXPECT_EQ(theApp.GetMainWnd(), nullptr);
}

} // namespace

namespace {

// The paths of spacewarden-scan's tab-separated rows for `arguments`.
std::vector<std::string> ToolPaths(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), "--tsv");
    const testtool::ToolRun run = testtool::RunTool(arguments);
    EXPECT_EQ(run.m_nStatus, 0);
    const std::string& output = run.m_strOut;
    std::vector<std::string> paths;
    std::size_t start = output.find('\n') + 1; // past the headings
    while (start < output.size()) {
        const std::size_t end = output.find('\n', start);
        const std::string line = output.substr(start, end - start);
        paths.push_back(line.substr(0, line.find('\t')));
        start = end == std::string::npos ? output.size() : end + 1;
    }
    return paths;
}

std::string LastComponent(const std::string& path) {
    return path.substr(path.rfind(kPathSeparator) + 1);
}

// While the views fill after a scan, the window already names the new root
// and says that it is filling them: never the old title over blank views.
TEST_F(OpenDriveTest, WhileTheViewsFillTheWindowNamesTheNewRoot) {
    const testfs::TempFolder root;
    root.Folder("a");
    StartUp();
    m_pDialogs->m_strDrive = root.Path();
    CMainFrame* frame = theApp.GetMainWnd();
    frame->setWindowTitle("Spacewarden - /old");
    QString title, summary;
    const QMetaObject::Connection seen = QObject::connect(
        &frame->View()->GetTreeList().GetModel(), &QAbstractItemModel::modelReset, [&] {
            title = frame->windowTitle();
            summary = frame->SummaryPane()->text();
        });
    theApp.OnOpenDrive();
    QObject::disconnect(seen);
    EXPECT_EQ(title.toStdString(), "Spacewarden - " + root.Path());
    EXPECT_EQ(summary, "Filling the views...");
    EXPECT_TRUE(frame->SummaryPane()->text().contains("scanned in")); // and then the summary
}

// Equal folders keep one order: the program sorts a new tree once, as the
// tool does, so both show the ties of a scan in the same order.
TEST_F(OpenDriveTest, EqualFoldersShowInTheToolsOrder) {
    StartUp();
    const testfs::TempFolder root;
    for (const char* name : {"a", "b", "c", "d"})
        root.Folder(name);
    m_pDialogs->m_strDrive = root.Path();
    theApp.OnOpenDrive();
    CFolderView* view = theApp.GetMainWnd()->View();
    ASSERT_EQ(view->GetViewMode(), VIEW_SORTED_TREE);

    CFolderTreeList& list = view->GetTreeList();
    ASSERT_EQ(list.GetRowCount(), 5); // the top folder opens on its first level
    std::vector<std::string> shown;
    for (int row = 1; row < list.GetRowCount(); ++row)
        shown.push_back(list.GetCellText(list.GetRowItem(row), 0).toStdString());
    std::vector<std::string> printed;
    for (const std::string& path : ToolPaths({"--tree", root.Path()}))
        if (path != root.Path())
            printed.push_back(LastComponent(path));
    EXPECT_EQ(shown, printed);
    EXPECT_EQ(shown.size(), 4u);

    view->OnCmdMsg(ID_VIEW_SORTED_LIST);
    shown.clear();
    for (int row = 0; row < view->GetListModel().rowCount(); ++row)
        shown.push_back(view->GetListModel().GetFolder(row)->GetPath());
    EXPECT_EQ(shown, ToolPaths({root.Path()}));
}

TEST_F(OpenDriveTest, OpenFolderScansTheChosenFolder) {
    StartUp();
    CMainFrame* frame = theApp.GetMainWnd();
    // A cancelled folder dialog changes nothing; the first one starts at home.
    frame->Action(ID_FILE_OPEN_FOLDER)->trigger();
    EXPECT_EQ(m_pDialogs->m_nFolderCalls, 1);
    EXPECT_EQ(m_pDialogs->m_strFolderShown, "");
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 0);
    EXPECT_EQ(theApp.GetTree(), nullptr);

    const CGeneratedTree folders(2, 2);
    m_pDialogs->m_strFolder = folders.Root();
    frame->Action(ID_FILE_OPEN_FOLDER)->trigger();
    EXPECT_EQ(m_pDialogs->m_strScanned, folders.Root());
    ASSERT_NE(theApp.GetTree(), nullptr);
    EXPECT_EQ(theApp.GetTree()->GetNodeCount(), folders.FolderCount() + 1);
    EXPECT_EQ(theApp.GetRoot(), folders.Root());
    EXPECT_GT(VisibleRows(), 0);
    EXPECT_EQ(m_pDialogs->m_nSelectCalls, 0); // the drive dialog stays out of it

    // The next folder dialog starts in the folder on screen.
    m_pDialogs->m_strFolder.clear();
    frame->Action(ID_FILE_OPEN_FOLDER)->trigger();
    EXPECT_EQ(m_pDialogs->m_strFolderShown, folders.Root());
}

TEST_F(OpenDriveTest, AFolderGivenAtStartUpIsScannedAtOnce) {
    const CGeneratedTree folders(2, 2);
    ASSERT_TRUE(theApp.InitInstance(folders.Root()));
    EXPECT_TRUE(theApp.GetMainWnd()->isVisible());
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 0); // from the event loop, over the shown window
    ASSERT_TRUE(QTest::qWaitFor([&] { return theApp.GetTree() != nullptr; }));
    EXPECT_EQ(m_pDialogs->m_nSelectCalls, 0);
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 1);
    EXPECT_EQ(m_pDialogs->m_strScanned, folders.Root());
    EXPECT_EQ(theApp.GetTree()->GetNodeCount(), folders.FolderCount() + 1);
}

TEST_F(OpenDriveTest, ShortcutKeysOpenRescanAndQuit) {
    StartUp();
    CMainFrame* frame = theApp.GetMainWnd();
    const auto press = [&](Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
        frame->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(frame));
        QTest::keyClick(QApplication::focusWidget(), key, modifiers);
    };
    // The menu items carry the keys, so the menus show them.
    EXPECT_EQ(frame->Action(ID_FILE_OPEN)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_O));
    EXPECT_EQ(frame->Action(ID_FILE_RESCAN)->shortcut(), QKeySequence(Qt::Key_F5));
    EXPECT_EQ(frame->Action(ID_APP_EXIT)->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Q));

    // Nothing to scan again before a scan.
    EXPECT_FALSE(frame->Action(ID_FILE_RESCAN)->isEnabled());
    press(Qt::Key_F5);
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 0);

    const testfs::TempFolder root;
    root.Folder("a");
    m_pDialogs->m_strDrive = root.Path();
    press(Qt::Key_O, Qt::ControlModifier);
    EXPECT_EQ(m_pDialogs->m_nSelectCalls, 1);
    ASSERT_NE(theApp.GetTree(), nullptr);
    EXPECT_EQ(theApp.GetTree()->GetNodeCount(), 2u);
    EXPECT_TRUE(frame->Action(ID_FILE_RESCAN)->isEnabled());

    // F5 scans the same root again and shows what is there now.
    root.Folder("b");
    m_pDialogs->m_strDrive.clear();
    press(Qt::Key_F5);
    EXPECT_EQ(m_pDialogs->m_nScanCalls, 2);
    EXPECT_EQ(m_pDialogs->m_strScanned, root.Path());
    EXPECT_EQ(m_pDialogs->m_nSelectCalls, 1);
    ASSERT_NE(theApp.GetTree(), nullptr);
    EXPECT_EQ(theApp.GetTree()->GetNodeCount(), 3u);

    press(Qt::Key_Q, Qt::ControlModifier);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(OpenDriveTest, TheTitleAndTheStatusBarSayWhatIsShown) {
    StartUp();
    CMainFrame* frame = theApp.GetMainWnd();
    EXPECT_EQ(frame->windowTitle(), "Spacewarden");
    EXPECT_EQ(frame->SummaryPane()->text(), "");

    const CGeneratedTree folders(3, 2); // one 100-byte file in each folder
    m_pDialogs->m_strDrive = folders.Root();
    theApp.OnOpenDrive();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Spacewarden - " + folders.Root());
    const QString summary = frame->SummaryPane()->text();
    const std::size_t count = folders.FolderCount() + 1;
    EXPECT_TRUE(summary.startsWith(QString("%1 folders, %1 files, ").arg(count)))
        << summary.toStdString();
    EXPECT_TRUE(summary.startsWith(
        QString::fromStdString(FormatScanFigures(CountScanFigures(*theApp.GetTree())))));
    EXPECT_TRUE(QRegularExpression(R"(used, scanned in \d+\.\d s$)").match(summary).hasMatch())
        << summary.toStdString();
    // Shown whatever a command's prompt says in the message pane.
    frame->statusBar()->showMessage("a prompt");
    EXPECT_TRUE(frame->SummaryPane()->isVisible());
    frame->statusBar()->clearMessage();

    // A cancelled scan of another folder leaves both alone.
    m_pDialogs->m_strDrive = "/elsewhere";
    m_pDialogs->m_bCancelScan = true;
    theApp.OnOpenDrive();
    EXPECT_EQ(frame->windowTitle().toStdString(), "Spacewarden - " + folders.Root());
    EXPECT_EQ(frame->SummaryPane()->text(), summary);
}

} // namespace

namespace {

// Every row of the view's visible control, all texts of all columns.
std::vector<std::string> AllRows(CFolderView& view) {
    std::vector<std::string> rows;
    CFolderTreeList& list = view.GetTreeList();
    if (view.GetViewMode() != VIEW_SORTED_LIST) {
        if (!list.GetItem(0).m_bCollapsed)
            list.CollapseRow(0);
        list.ExpandRow(0, true);
    }
    const QAbstractItemModel* model = view.GetViewMode() == VIEW_SORTED_LIST
                                          ? view.GetList().model()
                                          : view.GetTreeList().model();
    for (int row = 0; row < model->rowCount(); ++row) {
        std::string text;
        for (int column = 0; column < model->columnCount(); ++column)
            text += model->index(row, column).data().toString().toStdString() + " | ";
        rows.push_back(text);
    }
    return rows;
}

TEST_F(OpenDriveTest, RescanFolderShowsWhatAFullRescanShows) {
    StartUp();
    const testfs::TempFolder root;
    for (const char* name : {"a", "a/x", "a/y", "b", "b/z"})
        root.Folder(name);
    root.Write("a/x/f", std::string(3000, 'f'));
    root.Write("b/g", std::string(9000, 'g'));
    m_pDialogs->m_strDrive = root.Path();
    theApp.OnOpenDrive();
    CFolderView* view = theApp.GetMainWnd()->View();

    // "a" grows past "b", gains a folder and loses one.
    root.Write("a/y/big", std::string(40000, 'h'));
    root.Folder("a/w");
    ASSERT_EQ(testfs::RemoveAll(root / "a/x"), 0);

    const CTreeIterator a = theApp.GetTree()->FindNode([&] {
        for (CVectorIterator it = theApp.GetTree()->ListBegin(); it != theApp.GetTree()->ListEnd();
             ++it)
            if (it.GetData()->GetPath() == root / "a")
                return static_cast<const FolderInfo*>(it.GetData());
        return static_cast<const FolderInfo*>(nullptr);
    }());
    ASSERT_NE(a.GetNode(), nullptr);
    // Through the folder's context menu, as the user asks for it.
    view->GetTreeList().ExpandRow(0, false);
    view->SelectFolder(a.GetData());
    emit view->GetFolderMenu().RescanRequested(a.GetData());
    ASSERT_TRUE(QTest::qWaitFor([&] { return m_pDialogs->m_strScanned == root / "a"; }));
    QCoreApplication::processEvents();
    EXPECT_EQ(view->GetSelectedFolder(), a.GetData()); // still selected
    const QString summary = theApp.GetMainWnd()->SummaryPane()->text();

    std::map<unsigned, std::vector<std::string>> patched;
    for (const unsigned mode : {ID_VIEW_SORTED_TREE, ID_VIEW_SORTED_LIST, ID_VIEW_TREE}) {
        view->OnCmdMsg(mode);
        patched[mode] = AllRows(*view);
    }
    view->OnCmdMsg(ID_VIEW_SORTED_TREE);
    theApp.OnRescan();
    EXPECT_EQ(m_pDialogs->m_strScanned, root.Path());
    for (const unsigned mode : {ID_VIEW_SORTED_TREE, ID_VIEW_SORTED_LIST, ID_VIEW_TREE}) {
        view->OnCmdMsg(mode);
        EXPECT_EQ(AllRows(*view), patched[mode]) << mode;
    }
    // The totals of the status bar are those of the new figures too.
    EXPECT_EQ(summary.section(QStringLiteral(", scanned"), 0, 0).toStdString(),
              theApp.GetMainWnd()
                  ->SummaryPane()
                  ->text()
                  .section(QStringLiteral(", scanned"), 0, 0)
                  .toStdString());
}

TEST_F(OpenDriveTest, ACancelledFolderRescanChangesNothing) {
    StartUp();
    const testfs::TempFolder root;
    root.Folder("a");
    m_pDialogs->m_strDrive = root.Path();
    theApp.OnOpenDrive();
    CFolderView* view = theApp.GetMainWnd()->View();
    view->OnCmdMsg(ID_VIEW_SORTED_LIST);
    const std::vector<std::string> before = AllRows(*view);
    root.Write("a/new", std::string(5000, 'n'));
    m_pDialogs->m_bCancelScan = true;
    theApp.RescanFolder(view->GetListModel().GetFolder(1));
    EXPECT_EQ(m_pDialogs->m_strScanned, root / "a");
    EXPECT_EQ(AllRows(*view), before);
}

// A folder that became a link, or another folder, since the scan is not
// scanned again: never the link's target grafted into the tree. Its row is
// marked as changed, without figures, and the user is told why.
TEST_F(OpenDriveTest, RescanFolderNeverFollowsALinkOrScansAnotherFolder) {
    const testfs::TempFolder elsewhere;
    elsewhere.Folder("e1");
    elsewhere.Folder("e2");
    elsewhere.Write("e1/big", std::string(50000, 'e'));
    const struct {
        const char* m_pFolder; // rescanned
        std::vector<std::vector<std::string>> m_vChange;
        const char* m_pReason;
    } cases[] = {
        {"swap",
         {{"mv", "R/swap", "R/swap.real"}, {"ln", "-s", "ELSEWHERE", "R/swap"}},
         "swap: is now a symbolic link"},
        {"swap",
         {{"mv", "R/swap", "R/swap.real"}, {"mkdir", "R/swap"}},
         "swap: is no longer the folder that was scanned"},
        {"keep/sub",
         {{"mv", "R/keep", "R/keep.real"}, {"ln", "-s", "keep.real", "R/keep"}},
         "keep: is now a symbolic link"},
    };
    StartUp();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.m_pReason);
        const testfs::TempFolder root;
        for (const char* name : {"keep", "keep/sub", "gone", "swap"})
            root.Folder(name);
        root.Write("swap/f", std::string(3000, 's'));
        m_pDialogs->m_strDrive = root.Path();
        theApp.OnOpenDrive();
        const CSortableTree* tree = theApp.GetTree();
        ASSERT_NE(tree, nullptr);
        const std::size_t folders = tree->GetNodeCount();
        for (std::vector<std::string> change : c.m_vChange) {
            for (std::string& argument : change)
                if (argument == "ELSEWHERE")
                    argument = elsewhere.Path();
                else if (argument.starts_with("R/"))
                    argument = root / argument.substr(2);
            std::error_code error;
            if (change[0] == "mv")
                std::filesystem::rename(change[1], change[2], error);
            else if (change[0] == "mkdir")
                std::filesystem::create_directory(change[1], error);
            else
                std::filesystem::create_directory_symlink(change[2], change[3], error);
#ifdef _WIN32
            if (error && change[0] == "ln")
                GTEST_SKIP() << "this Windows cannot make a symbolic link to a folder here "
                                "(it needs a privilege or developer mode)";
#endif
            ASSERT_FALSE(error) << change[0] << ": " << error.message();
        }
        const FolderInfo* folder = nullptr;
        for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it)
            if (it.GetData()->GetPath() == root / c.m_pFolder)
                folder = it.GetData();
        ASSERT_NE(folder, nullptr);
        m_pDialogs->m_vFileFailures.clear();
        theApp.RescanFolder(folder);

        EXPECT_EQ(theApp.GetTree(), tree);
        EXPECT_EQ(tree->GetNodeCount(), folders);
        for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it)
            EXPECT_EQ(it.GetData()->GetPath().find("/e1"), std::string::npos) << "grafted";
        EXPECT_EQ(folder->m_nUnwalked, UnwalkedReason::Changed);
        EXPECT_EQ(folder->m_nUsedSize, 0u);
        EXPECT_LT(tree->Begin().GetData()->m_nUsedSize, 50000u);
        ASSERT_EQ(m_pDialogs->m_vFileFailures.size(), 1u);
        EXPECT_NE(m_pDialogs->m_vFileFailures[0].find(root / c.m_pReason), std::string::npos)
            << m_pDialogs->m_vFileFailures[0];
    }
}

} // namespace
