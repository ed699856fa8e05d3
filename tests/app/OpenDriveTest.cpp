#include "app/MainFrame.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "dialogs/ScanProgressDlg.h"
#include "support/GeneratedTree.h"
#include "support/TempFolder.h"
#include "views/FolderView.h"

#include <QAction>
#include <QApplication>
#include <QTest>
#include <gtest/gtest.h>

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
    bool ScanDrive(const std::string& drive, CSortableTree* tree) override {
        ++m_nScanCalls;
        m_strScanned = drive;
        if (m_bCancelScan)
            return false;
        CScanProgressDlg dialog(theApp.GetMainWnd());
        dialog.m_strRoot = drive;
        dialog.m_pTree = tree;
        return dialog.exec() != QDialog::Rejected;
    }

    std::string m_strDrive; // empty: the drive dialog is cancelled
    bool m_bCancelScan = false;
    int m_nSelectCalls = 0;
    int m_nScanCalls = 0;
    bool m_bFrameVisibleAtSelect = false;
    std::string m_strScanned;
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

TEST_F(OpenDriveTest, AScanThatReadsNothingStillReplacesTheTree) {
    StartUp();
    InstallCountedTree();
    m_pDialogs->m_strDrive = "/nonexistent-drive/below";
    theApp.OnOpenDrive();
    ASSERT_NE(theApp.GetTree(), nullptr);
    EXPECT_TRUE(theApp.GetTree()->IsEmpty());
    EXPECT_EQ(m_nDeletions, 1);
    EXPECT_EQ(VisibleRows(), 0);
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
    arguments.insert(arguments.begin(), {SPACEWARDEN_SCAN_TOOL, "--tsv"});
    std::string output;
    EXPECT_EQ(testfs::RunProgram(arguments, &output), 0);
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
    return path.substr(path.rfind('/') + 1);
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
    ASSERT_EQ(list.GetRowCount(), 1);
    list.ExpandRow(0, false);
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

} // namespace
