// The context menu of a folder row.
#include "LinkedTree.h"
#include "commands/CommandIds.h"
#include "platform/desktop/LinkOpener.h"
#include "support/NativePath.h"
#include "support/ScopedEnv.h"
#include "support/TempFolder.h"
#include "views/FolderView.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Records what it is asked to run, on which thread, and answers with a
// given outcome.
class RecordingRunner : public CProgramRunner {
public:
    // Shared between the test and the runner, because the runner itself is handed over to the
    // launcher. The lock is needed as the runner writes on another thread than the one the test
    // reads on.
    struct Record {
        std::mutex m_lock;
        std::vector<std::string> m_vArgv;
        std::string m_strFolder;
        std::thread::id m_thread;
    };
    RecordingRunner(std::shared_ptr<Record> record, RunOutcome outcome)
        : m_pRecord(std::move(record)), m_outcome(outcome) {}
    RunOutcome Run(const std::vector<std::string>& argv, std::chrono::milliseconds wait) override {
        // Goes through RunIn with an empty folder, so both ways of starting a program end up in
        // the same record.
        return RunIn({}, argv, wait);
    }
    RunOutcome RunIn(const std::string& folder, const std::vector<std::string>& argv,
                     std::chrono::milliseconds) override {
        std::lock_guard guard(m_pRecord->m_lock);
        // Each call overwrites the one before; the record holds only the latest start.
        m_pRecord->m_vArgv = argv;
        m_pRecord->m_strFolder = folder;
        m_pRecord->m_thread = std::this_thread::get_id();
        return m_outcome;
    }

private:
    std::shared_ptr<Record> m_pRecord;
    RunOutcome m_outcome;
};

class FolderMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_view.resize(900, 400);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        // Real folders: the launcher opens only folders that exist.
        for (const char* folder : {"big", "big/b1", "big/b2", "small", "small/s1"})
            m_folders.Folder(folder);
        m_source.ReplaceTree(MakeLinkedTree(m_folders.Path()));
        m_view.OnCmdMsg(ID_VIEW_REFRESH);
        // The tests pick rows by number and count on this layout, with big at 1 and small at 2.
        m_view.GetTreeList().ExpandRow(0, false); // /t, big, small
    }
    void TearDown() override {
        // The menu and the message boxes are windows of their own and could otherwise stay open
        // into the next test.
        Menu().GetMenu().hide();
        for (QWidget* widget : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(widget) != nullptr)
                widget->close();
        m_source.ReplaceTree(nullptr);
    }
    CFolderMenu& Menu() { return m_view.GetFolderMenu(); }
    QWidget* Viewport(QTableView& control) { return control.viewport(); }
    // A right click as the window system reports it, on `row` of `control`.
    void RightClick(QTableView& control, int row) {
        // The rectangle is in viewport coordinates, which the event takes as its position; the
        // same point goes along in screen coordinates for placing the menu.
        const QPoint position = control.visualRect(control.model()->index(row, 2)).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                                control.viewport()->mapToGlobal(position));
        // Sent to the viewport and not to the table, since that is the widget under the mouse in a
        // scrolling view.
        QApplication::sendEvent(control.viewport(), &event);
        EXPECT_TRUE(event.isAccepted()); // the frame gets no request
    }
    // Finds a menu entry by its full text, including the ampersand that marks the shortcut letter.
    // A missing entry fails the test under that text.
    QAction* Action(const char* text) {
        for (QAction* action : Menu().GetMenu().actions())
            if (action->text() == QString::fromLatin1(text))
                return action;
        ADD_FAILURE() << text;
        return nullptr;
    }
    // Puts in a launcher whose runner starts nothing and answers with `outcome`. "the-opener"
    // stands for the file manager's command and is expected as the first argument later. The
    // returned record stays readable after the runner has been handed over.
    std::shared_ptr<RecordingRunner::Record> UseRunner(RunOutcome outcome) {
        auto record = std::make_shared<RecordingRunner::Record>();
        Menu().SetLauncher(std::make_unique<CFolderLauncher>(
            std::make_unique<RecordingRunner>(record, outcome), "the-opener", 1s));
        return record;
    }
    void WaitForLaunch() {
        // Keeps the event loop running for up to five seconds, so that a result handed back to the
        // interface thread can arrive. A timeout fails the test but leaves only this helper, not
        // the test that called it.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Menu().IsLaunchPending(); }, 5000));
    }

    std::string Root(const std::string& below) const { return m_folders / Native(below); }

    // The order matters: the view is built on m_source and so comes after it, and is destroyed
    // before it. The folders on disk outlast both.
    testfs::TempFolder m_folders;
    CTreeHolder m_source;
    CFolderView m_view{m_source};
};

TEST_F(FolderMenuTest, ARightClickOnARowSelectsItAndOffersTheFolderActions) {
    RightClick(m_view.GetTreeList(), 2);
    EXPECT_TRUE(Menu().GetMenu().isVisible());
    EXPECT_EQ(m_view.GetTreeList().GetSelectedRow(), 2);
    // The texts are compared with their order; separators are left out, as they carry none.
    std::vector<std::string> texts;
    for (QAction* action : Menu().GetMenu().actions())
        if (!action->isSeparator())
            texts.push_back(action->text().toStdString());
    EXPECT_EQ(texts, (std::vector<std::string>{"&Copy Path", "Open in File &Manager",
                                               "Open &Terminal Here", "&Rescan Folder",
                                               "Move to T&rash", "&Delete Permanently"}));
    Action("&Copy Path")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Root("small"));

    // In the list, and from the keyboard: the menu of the selected row.
    Menu().GetMenu().hide();
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    m_view.GetList().selectRow(3);
    // The point lies near the top of the list and not on row 3, so only the selection can lead to
    // big/b2.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(5, 5),
                          m_view.GetList().viewport()->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(m_view.GetList().viewport(), &key);
    EXPECT_TRUE(Menu().GetMenu().isVisible());
    Action("&Copy Path")->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), Root("big/b2"));
}

TEST_F(FolderMenuTest, CleanUpActsOnEverySelectedRowWhenAllowed) {
    std::vector<bool> requests;
    QObject::connect(&m_view, &CFolderView::CleanupRequested,
                     [&](bool permanent) { requests.push_back(permanent); });
    for (const bool allowed : {false, true}) {
        m_view.m_fnCleanupAllowed = [allowed] { return allowed; };
        CFolderTreeList& list = m_view.GetTreeList();
        // selectRow replaces the selection, and the next call adds row 2 to it; the Rows flag
        // widens the single cell to its whole row.
        list.selectRow(1);
        list.selectionModel()->select(list.model()->index(2, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
        RightClick(list, 2); // on one of the selected rows: both stay
        const std::vector<const FolderInfo*> picked = m_view.GetSelectedFolders();
        ASSERT_EQ(picked.size(), 2u);
        EXPECT_EQ(picked[0]->GetName(), "big");
        EXPECT_EQ(picked[1]->GetName(), "small");
        // Entries that are not allowed stay in the menu and are only disabled, so they are found
        // in both rounds.
        EXPECT_EQ(Action("Move to T&rash")->isEnabled(), allowed);
        EXPECT_EQ(Action("&Delete Permanently")->isEnabled(), allowed);
        // Only the second round triggers anything, so exactly two requests are expected at the
        // end: false from the trash entry, then true from permanent deletion.
        if (allowed) {
            Action("Move to T&rash")->trigger();
            Action("&Delete Permanently")->trigger();
        }
        Menu().GetMenu().hide();
        RightClick(list, 0); // on a row not selected: it alone is
        EXPECT_EQ(m_view.GetSelectedFolders().size(), 1u);
        Menu().GetMenu().hide();
    }
    EXPECT_EQ(requests, (std::vector<bool>{false, true}));
}

TEST_F(FolderMenuTest, FileManagerAndTerminalStartOffTheInterfaceThread) {
    // A program still running when the wait ends counts as started, which is why no failure is
    // expected at the end.
    const auto record = UseRunner({RunOutcome::STILL_RUNNING, 0});
    RightClick(m_view.GetTreeList(), 1);
    Action("Open in File &Manager")->trigger();
    EXPECT_TRUE(Menu().IsLaunchPending() || record->m_thread != std::thread::id());
    WaitForLaunch();
    {
        // The inner block releases the lock before the next launch. Held any longer, it would
        // block the runner in RunIn while this thread waits for it to finish.
        std::lock_guard guard(record->m_lock);
#ifdef _WIN32
        // Explorer, with the folder selected in its parent.
        EXPECT_EQ(record->m_vArgv,
                  (std::vector<std::string>{"the-opener", "/select,", Root("big")}));
#else
        EXPECT_EQ(record->m_vArgv,
                  (std::vector<std::string>{"the-opener", "file://" + Root("big")}));
#endif
        EXPECT_NE(record->m_thread, std::this_thread::get_id());
    }

    ScopedEnv terminal("TERMINAL", "my terminal; rm -rf ~");
    RightClick(m_view.GetTreeList(), 2);
    Action("Open &Terminal Here")->trigger();
    WaitForLaunch();
    std::lock_guard guard(record->m_lock);
    // One argument, the whole value: no shell ever reads it.
    EXPECT_EQ(record->m_vArgv, (std::vector<std::string>{"my terminal; rm -rf ~"}));
    // The terminal gets its folder as the one to start in and not as an argument.
    EXPECT_EQ(record->m_strFolder, Root("small"));
    EXPECT_NE(record->m_thread, std::this_thread::get_id());
    EXPECT_TRUE(Menu().GetLastFailure().isEmpty());
}

TEST_F(FolderMenuTest, AFailedStartIsReportedWithoutBlockingTheWindow) {
    // The runner reports that the program does not exist, so the failure path runs without
    // depending on what the machine has installed.
    UseRunner({RunOutcome::START_FAILED, ENOENT});
    ScopedEnv terminal("TERMINAL", "");
    RightClick(m_view.GetTreeList(), 1);
    Action("Open &Terminal Here")->trigger();
    WaitForLaunch();
    // The message has to name both the program that was tried, here the platform's default
    // terminal, and the folder it was meant for.
    const std::string failure = Menu().GetLastFailure().toStdString();
#ifdef _WIN32
    EXPECT_NE(failure.find("cmd.exe"), std::string::npos) << failure;
#else
    EXPECT_NE(failure.find("x-terminal-emulator"), std::string::npos) << failure;
#endif
    EXPECT_NE(failure.find(Root("big")), std::string::npos) << failure;
    bool shown = false;
    // The box is found open while the test goes on, so it cannot have been shown by a call that
    // blocks until it is closed. Plain text matters because the message contains a folder name, in
    // which markup must appear as written.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* box = qobject_cast<QMessageBox*>(widget); box != nullptr && box->isVisible())
            shown = box->text() == Menu().GetLastFailure() && box->textFormat() == Qt::PlainText;
    EXPECT_TRUE(shown);
}

TEST_F(FolderMenuTest, RescanFolderAsksForTheFolderOfTheRow) {
    QSignalSpy spy(&m_view, &CFolderView::RescanFolderRequested);
    RightClick(m_view.GetTreeList(), 2);
    Action("&Rescan Folder")->trigger();
    ASSERT_EQ(spy.count(), 1);
    // The tree's own record for row 2. The signal must carry this very pointer, not merely a
    // folder with the same path.
    const FolderInfo* folder =
        m_view.GetTreeList().GetItem(m_view.GetTreeList().GetRowItem(2)).m_pData;
    EXPECT_EQ(spy.front().front().value<const FolderInfo*>(), folder);
}

TEST_F(FolderMenuTest, NoMenuBesideTheRowsAndNoneLeftOnATreeThatWent) {
    // Leaves the root as the only row, so that a point near the lower edge of the viewport lies on
    // none.
    m_view.GetTreeList().CollapseRow(0);
    const QPoint below(20, m_view.GetTreeList().viewport()->height() - 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, below,
                            m_view.GetTreeList().viewport()->mapToGlobal(below));
    QApplication::sendEvent(m_view.GetTreeList().viewport(), &event);
    // The event is taken even though no menu opens, so it does not travel on to the parent
    // widgets.
    EXPECT_TRUE(event.isAccepted());
    EXPECT_FALSE(Menu().GetMenu().isVisible());

    RightClick(m_view.GetTreeList(), 0);
    ASSERT_TRUE(Menu().GetMenu().isVisible());
    // No refresh follows: replacing the tree alone must close the menu, whose folder belonged to
    // the old one.
    m_source.ReplaceTree(MakeLinkedTree());
    EXPECT_FALSE(Menu().GetMenu().isVisible());
    // A known text shows whether CopyPath wrote anything; whatever earlier tests left on the
    // clipboard could not.
    QGuiApplication::clipboard()->setText(QStringLiteral("unchanged"));
    Menu().CopyPath(); // the folder of the old tree is forgotten
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "unchanged");
}

// A scan file names its root as it likes: a web address is no folder here,
// and nothing is started for it.
TEST_F(FolderMenuTest, APathThatIsNoLocalFolderIsRefusedWithAMessage) {
    // The runner would report success, so an empty argument list shows that the refusal came
    // before any start.
    const auto record = UseRunner({RunOutcome::STILL_RUNNING, 0});
    m_source.ReplaceTree(MakeLinkedTree("https://evil.invalid/pwn?x=1"));
    m_view.OnCmdMsg(ID_VIEW_REFRESH);
    for (const char* item : {"Open in File &Manager", "Open &Terminal Here"}) {
        SCOPED_TRACE(item);
        RightClick(m_view.GetTreeList(), 0);
        Action(item)->trigger();
        WaitForLaunch();
        // Released at the end of each round, so it is not held when the next entry is triggered.
        std::lock_guard guard(record->m_lock);
        EXPECT_TRUE(record->m_vArgv.empty());
        // indexOf gives -1 when the text is absent; the message has to quote the refused path
        // unchanged.
        EXPECT_NE(Menu().GetLastFailure().indexOf("https://evil.invalid/pwn?x=1"), -1);
    }
}

} // namespace
