/*
 * Drives a live main window and checks its menus, toolbar, status bar, focus and command routing.
 * The test frame answers ViewTarget() with a spy, so commands and update queries pass through the
 * spy before the real view. A test sets the spy's claims, swallowed ids or stored states, triggers
 * an action, and reads the outcome from the actions, the toolbar buttons, the recorded ids or the
 * count of dialog requests. Stored states show up after an update pass, so a menu must open, a
 * command run or UpdateCommandUI() be called first. The fixture replaces the application's dialogs
 * and puts the modal ones back when it ends.
 */
#include "app/MainFrame.h"

#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "views/FilesPane.h"
#include "views/FolderView.h"
#include "views/ScanSummary.h"
#include "views/TreemapView.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QToolBar>
#include <QToolButton>
#include <chrono>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Stands in front of the real view: records every command it is offered,
// claims the commands and update states a test gives it, and passes the rest
// to the view (or drops them, for ids in m_setSwallowed).
class CSpyTarget : public CCmdTarget {
public:
    explicit CSpyTarget(CCmdTarget& view) : m_view(view) {}

    // The id is recorded before anything is decided, so swallowed commands appear in m_vCommands
    // too. A claim is tested first and wins over a swallow of the same id. True means handled and
    // ends the routing: with ID_FILE_OPEN claimed, the application's dialogs are not asked.
    bool OnCmdMsg(unsigned id) override {
        m_vCommands.push_back(id);
        if (m_setClaimed.count(id) != 0) {
            if (m_fnOnCommand)
                m_fnOnCommand(id);
            return true;
        }
        return m_setSwallowed.count(id) == 0 && m_view.OnCmdMsg(id);
    }
    // Claims play no part here: a claimed command still gets its update state from the view unless
    // m_mapStates has an entry for it.
    bool OnUpdateCmdUI(CCmdUI& ui) override {
        const auto state = m_mapStates.find(ui.m_nID);
        if (state != m_mapStates.end()) {
            // Overwrites the whole object, id included, so a stored state must carry the same id
            // as its map key.
            ui = state->second;
            return true;
        }
        // For a swallowed id this returns false and leaves ui untouched, which is how a test makes
        // a command look unhandled.
        return m_setSwallowed.count(ui.m_nID) == 0 && m_view.OnUpdateCmdUI(ui);
    }

    std::vector<unsigned> m_vCommands;
    std::set<unsigned> m_setClaimed;
    std::set<unsigned> m_setSwallowed;
    std::map<unsigned, CCmdUI> m_mapStates;
    // Runs inside OnCmdMsg, after the id is recorded and before true is returned, so states it
    // changes are in place when the frame refreshes its marks after the command. May be empty.
    std::function<void(unsigned)> m_fnOnCommand;

private:
    CCmdTarget& m_view;
};

class CSpyFrame : public CMainFrame {
public:
    // While the base constructor runs, m_spy does not exist yet and virtual calls do not reach the
    // override below. The marks are therefore refreshed again here, once the spy can answer.
    CSpyFrame() : m_spy(*View()) { UpdateCommandUI(); }
    CSpyTarget m_spy;

protected:
    // The spy is a member of the derived class and is destroyed before the base. Virtual calls
    // made from the base destructor resolve to CMainFrame's own ViewTarget(), so they do not touch
    // the dead spy.
    CCmdTarget& ViewTarget() override { return m_spy; }
};

// The application's commands must not open real dialogs here.
class CNoDialogs : public COpenDriveDialogs {
public:
    // The counter belongs to the caller and must outlive this object. The fixture ensures that by
    // installing other dialogs in its destructor, before its members go.
    explicit CNoDialogs(int* calls) : m_pCalls(calls) {}
    // Counts the request and answers false with the string left as it was, so no drive is chosen.
    // SelectFolder shares the counter, so a test can tell that a dialog was asked for, but not
    // which of the two.
    bool SelectDrive(std::string&) override {
        ++*m_pCalls;
        return false;
    }
    bool SelectFolder(std::string&) override {
        ++*m_pCalls;
        return false;
    }
    bool ScanDrive(const std::string&, CSortableTree*, int&) override { return false; }
    void ReportScanFailure(const std::string&, int) override {}

private:
    int* m_pCalls;
};

// Builds the answer an update handler would give. The radio flag picks the kind of mark, not its
// value: State(ID_SORT_SIZE, false, false, true) is a disabled item with an empty radio mark,
// while State(ID_SORT_LOWER_FIRST, true, true, false) is an enabled one with a check mark set.
CCmdUI State(unsigned id, bool enabled, bool checked, bool radio) {
    CCmdUI ui(id);
    ui.Enable(enabled);
    if (radio)
        ui.SetRadio(checked);
    else
        ui.SetCheck(checked);
    return ui;
}

class MainFrameTest : public ::testing::Test {
protected:
    // The frame is already built when this body runs; the dialogs need to be in place before the
    // first command, not before the frame. The wait uses EXPECT because the ASSERT macros return
    // from the function, which a constructor does not allow.
    MainFrameTest() {
        theApp.SetOpenDriveDialogs(std::make_unique<CNoDialogs>(&m_nSelectCalls));
        m_frame.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_frame));
    }
    ~MainFrameTest() override {
        // theApp outlives the fixture, and the counting dialogs hold a pointer to m_nSelectCalls.
        // They must be replaced here, while that member still exists.
        theApp.SetOpenDriveDialogs(std::make_unique<CModalOpenDriveDialogs>());
    }

    QAction* Action(unsigned id) { return m_frame.Action(id); }
    // Null when the command has no toolbar button, as for ID_APP_ABOUT, since widgetForAction()
    // finds no widget for it. Callers that loop over mixed commands have to test the result.
    QToolButton* Button(unsigned id) {
        return qobject_cast<QToolButton*>(m_frame.ToolBar()->widgetForAction(Action(id)));
    }
    // The title is compared with its mnemonic mark, so "&View" matches and "View" does not. Null
    // when no title matches.
    QMenu* Menu(const QString& title) {
        for (QAction* action : m_frame.menuBar()->actions())
            if (action->text() == title)
                return action->menu();
        return nullptr;
    }
    // The menu's items as text, "-" for a separator, "name>" for a submenu.
    static QStringList Items(QMenu* menu) {
        QStringList items;
        for (QAction* action : menu->actions())
            items << (action->isSeparator() ? "-"
                      : action->menu()      ? action->text() + ">"
                                            : action->text());
        return items;
    }

    int m_nSelectCalls = 0;
    CSpyFrame m_frame;
};

// Whole lists are compared, so an added, dropped, renamed or moved item fails the test, and so
// does a shifted separator or mnemonic.
TEST_F(MainFrameTest, MenusHoldEveryItemInOrder) {
    QStringList titles;
    for (QAction* action : m_frame.menuBar()->actions())
        titles << action->text();
    EXPECT_EQ(titles, QStringList({"&File", "&Edit", "&View", "&Help"}));
    EXPECT_EQ(Items(Menu("&Edit")),
              QStringList({"Move to &Trash", "&Delete Permanently", "-", "&Read-Only"}));
    EXPECT_EQ(Items(Menu("&File")),
              QStringList({"Open Drive...", "Open &Folder...", "&Rescan", "-", "Open Sc&an File...",
                           "&Save Scan...", "-", "E&xit"}));
    EXPECT_EQ(
        Items(Menu("&View")),
        QStringList({"&Toolbar", "&Status Bar", "-", "As a &tree", "As a sorted tree",
                     "As a sorted list", "-", "&Files Pane", "&Largest Files...", "File T&ypes...",
                     "-", "Tree&map", "Zoom &In", "Zoom &Out", "Zoom to &Root", "-", "Sort by>"}));
    // The sort submenu is found by position: it has to stay the last entry of the View menu.
    QMenu* sortBy = Menu("&View")->actions().last()->menu();
    ASSERT_NE(sortBy, nullptr);
    EXPECT_EQ(Items(sortBy),
              QStringList({"By subfolders", "By files", "By size", "By used size", "By files size",
                           "By files used size", "By last change", "-", "Lower folders first"}));
    EXPECT_EQ(Items(Menu("&Help")), QStringList({"&About Spacewarden..."}));
}

// Reads the command id back from each action's data(), where the frame keeps it, and writes 0 for
// a separator. The bar thus starts as ID_FILE_OPEN, 0, ID_VIEW_TREE.
TEST_F(MainFrameTest, ToolbarHoldsItsItemsInOrder) {
    std::vector<unsigned> items;
    for (QAction* action : m_frame.ToolBar()->actions()) {
        items.push_back(action->isSeparator() ? 0 : action->data().toUInt());
        if (!action->isSeparator()) {
            EXPECT_FALSE(action->icon().isNull()) << action->data().toUInt();
            // value(0) gives an invalid size for an icon without sizes, so the check fails instead
            // of reading past the end of the list.
            EXPECT_EQ(action->icon().availableSizes().value(0), QSize(16, 15));
        }
    }
    const std::vector<unsigned> expected = {ID_FILE_OPEN,
                                            0,
                                            ID_VIEW_TREE,
                                            ID_VIEW_SORTED_TREE,
                                            ID_VIEW_SORTED_LIST,
                                            0,
                                            ID_SORT_SUBFOLDERS,
                                            ID_SORT_FILES,
                                            ID_SORT_SIZE,
                                            ID_SORT_USED_SIZE,
                                            ID_SORT_FILES_SIZE,
                                            ID_SORT_FILES_USED_SIZE,
                                            0,
                                            ID_SORT_LOWER_FIRST,
                                            0,
                                            ID_VIEW_LARGEST_FILES};
    EXPECT_EQ(items, expected);
    // Menu and toolbar share one action per command.
    EXPECT_TRUE(Menu("&File")->actions().contains(Action(ID_FILE_OPEN)));
}

TEST_F(MainFrameTest, CommandsCarryTheirPromptsAndTips) {
    const struct {
        unsigned m_nID;
        const char* m_szPrompt;
        const char* m_szTip;
    } texts[] = {
        {ID_FILE_OPEN, "Open Drive", "Open Drive"},
        {ID_VIEW_TREE, "View te contents as a tree", "View as a tree"},
        {ID_VIEW_SORTED_TREE, "View the contents as a sorted tree", "View as a sorted tree"},
        {ID_VIEW_SORTED_LIST, "View the contents as a sorted list", "View as sorted list"},
        {ID_SORT_SIZE, "Sort by folder size", "Sort by folder size"},
        {ID_SORT_USED_SIZE, "Sort by folder used size", "Sort by folder used size"},
        {ID_SORT_FILES_SIZE, "Sort by files size", "Sort by files size"},
        {ID_SORT_FILES_USED_SIZE, "Sort by files used size", "Sort by files used size"},
        {ID_SORT_SUBFOLDERS, "Sort by subfolders", "sort by subfolders"},
        {ID_SORT_FILES, "Sort by files", "Sort by files"},
        {ID_SORT_LOWER_FIRST, "Show folders with less level of subfolders first",
         "Show folders with less level of subfolders first"},
        {ID_APP_ABOUT, "Display program information and version number", "About"},
        {ID_APP_EXIT, "Quit the application; prompts to save documents", "Exit"},
        {ID_VIEW_TOOLBAR, "Show or hide the toolbar", "Toggle ToolBar"},
        {ID_VIEW_STATUS_BAR, "Show or hide the status bar", "Toggle StatusBar"},
    };
    for (const auto& text : texts) {
        // Stops the test on an unknown id, because the next lines dereference the action.
        ASSERT_NE(Action(text.m_nID), nullptr) << text.m_nID;
        EXPECT_EQ(Action(text.m_nID)->statusTip(), text.m_szPrompt);
        EXPECT_EQ(Action(text.m_nID)->toolTip(), text.m_szTip);
        // About, Exit and the two bar toggles sit in the menus alone, so they have no button and
        // this part is skipped for them.
        if (QToolButton* button = Button(text.m_nID)) {
            EXPECT_EQ(button->statusTip(), text.m_szPrompt);
            EXPECT_EQ(button->toolTip(), text.m_szTip);
        }
    }
}

TEST_F(MainFrameTest, StartsWithTitleIconAndBothBarsDockedAtTheTop) {
    EXPECT_EQ(m_frame.windowTitle(), "Spacewarden");
    EXPECT_FALSE(m_frame.windowIcon().isNull());
    EXPECT_EQ(m_frame.windowIcon().availableSizes().value(0), QSize(32, 32));
    QToolBar* toolBar = m_frame.ToolBar();
    EXPECT_TRUE(toolBar->isVisible());
    EXPECT_TRUE(m_frame.statusBar()->isVisible());
    EXPECT_EQ(m_frame.toolBarArea(toolBar), Qt::TopToolBarArea);
    EXPECT_TRUE(toolBar->isMovable());
    EXPECT_TRUE(toolBar->isFloatable());
    EXPECT_EQ(toolBar->allowedAreas(), Qt::AllToolBarAreas);
    // The folder view and the treemap share the client area.
    EXPECT_TRUE(m_frame.centralWidget()->isAncestorOf(m_frame.View()));
    EXPECT_TRUE(m_frame.centralWidget()->isAncestorOf(m_frame.Treemap()));

    // It docks at any edge.
    for (Qt::ToolBarArea area :
         {Qt::LeftToolBarArea, Qt::BottomToolBarArea, Qt::RightToolBarArea, Qt::TopToolBarArea}) {
        // addToolBar() moves a bar the window already holds instead of adding a second one. The
        // list ends with the top edge, where the bar began.
        m_frame.addToolBar(area, toolBar);
        EXPECT_EQ(m_frame.toolBarArea(toolBar), area);
    }
}

TEST_F(MainFrameTest, MenuAndToolbarFollowTheUpdateHandlers) {
    CSpyTarget& spy = m_frame.m_spy;
    // insert_or_assign replaces an entry that is already there, which the command handler further
    // down relies on; a plain insert would keep the old state. Nothing changes on screen yet,
    // since no update pass has run since the frame was shown with the view's own states.
    spy.m_mapStates.insert_or_assign(ID_VIEW_SORTED_LIST,
                                     State(ID_VIEW_SORTED_LIST, true, true, true));
    spy.m_mapStates.insert_or_assign(ID_VIEW_TREE, State(ID_VIEW_TREE, true, false, true));
    // A fresh view reports the sorted tree as its mode. Without this entry its mark would compete
    // with the sorted list's in the same radio set.
    spy.m_mapStates.insert_or_assign(ID_VIEW_SORTED_TREE,
                                     State(ID_VIEW_SORTED_TREE, true, false, true));
    spy.m_mapStates.insert_or_assign(ID_SORT_LOWER_FIRST,
                                     State(ID_SORT_LOWER_FIRST, true, true, false));
    spy.m_mapStates.insert_or_assign(ID_SORT_SIZE, State(ID_SORT_SIZE, false, false, true));

    // Before a menu opens...
    QMenu* view = Menu("&View");
    // popup() returns at once, unlike exec(), and the menu announces itself before it shows. The
    // frame refreshes the states at that point, so they can be checked on the next line.
    view->popup(m_frame.mapToGlobal(QPoint(10, 10)));
    EXPECT_TRUE(Action(ID_VIEW_SORTED_LIST)->isChecked());
    EXPECT_FALSE(Action(ID_VIEW_TREE)->isChecked());
    EXPECT_TRUE(Action(ID_SORT_LOWER_FIRST)->isChecked());
    EXPECT_FALSE(Action(ID_SORT_SIZE)->isEnabled());
    view->close();
    // ...and the toolbar buttons alike, from the same action.
    EXPECT_TRUE(Button(ID_VIEW_SORTED_LIST)->isChecked());
    EXPECT_FALSE(Button(ID_VIEW_TREE)->isChecked());
    EXPECT_TRUE(Button(ID_SORT_LOWER_FIRST)->isChecked());
    EXPECT_FALSE(Button(ID_SORT_SIZE)->isEnabled());
    // Radio marks for the display modes and sort keys, a check mark for the toggle.
    EXPECT_TRUE(Action(ID_VIEW_SORTED_LIST)->actionGroup() != nullptr);
    EXPECT_TRUE(Action(ID_SORT_SIZE)->actionGroup() != nullptr);
    EXPECT_EQ(Action(ID_SORT_LOWER_FIRST)->actionGroup(), nullptr);

    // After a command the states follow at once.
    spy.m_setClaimed.insert(ID_VIEW_TREE);
    spy.m_fnOnCommand = [&](unsigned) {
        spy.m_mapStates.insert_or_assign(ID_VIEW_TREE, State(ID_VIEW_TREE, true, true, true));
        spy.m_mapStates.insert_or_assign(ID_VIEW_SORTED_LIST,
                                         State(ID_VIEW_SORTED_LIST, true, false, true));
        spy.m_mapStates.insert_or_assign(ID_SORT_SIZE, State(ID_SORT_SIZE, true, false, true));
    };
    QTest::mouseClick(Button(ID_VIEW_TREE), Qt::LeftButton);
    EXPECT_TRUE(Button(ID_VIEW_TREE)->isChecked());
    EXPECT_TRUE(Action(ID_VIEW_TREE)->isChecked());
    EXPECT_FALSE(Button(ID_VIEW_SORTED_LIST)->isChecked());
    EXPECT_TRUE(Button(ID_SORT_SIZE)->isEnabled());
}

// With the view silenced, neither it nor the application answers the update query for this id, and
// the frame disables the action. The second pass shows that the state is worked out afresh and the
// action recovers.
TEST_F(MainFrameTest, ACommandNobodyHandlesIsDisabled) {
    m_frame.m_spy.m_setSwallowed.insert(ID_VIEW_TREE);
    m_frame.UpdateCommandUI();
    EXPECT_FALSE(Action(ID_VIEW_TREE)->isEnabled());
    EXPECT_FALSE(Button(ID_VIEW_TREE)->isEnabled());
    m_frame.m_spy.m_setSwallowed.clear();
    m_frame.UpdateCommandUI();
    EXPECT_TRUE(Action(ID_VIEW_TREE)->isEnabled());
}

// Nothing is set on the spy, so queries and commands fall through to the view. One trigger must
// change both the view's mode and the marks.
TEST_F(MainFrameTest, TheRealViewDecidesTheViewAndSortMarks) {
    // The view's own handlers: a fresh view shows the sorted tree by size.
    EXPECT_TRUE(Action(ID_VIEW_SORTED_TREE)->isChecked());
    EXPECT_TRUE(Action(ID_SORT_SIZE)->isChecked());
    Action(ID_VIEW_SORTED_LIST)->trigger();
    EXPECT_EQ(m_frame.View()->GetViewMode(), VIEW_SORTED_LIST);
    EXPECT_TRUE(Action(ID_VIEW_SORTED_LIST)->isChecked());
    EXPECT_FALSE(Action(ID_VIEW_SORTED_TREE)->isChecked());
}

TEST_F(MainFrameTest, CommandsReachTheViewFirst) {
    CSpyTarget& spy = m_frame.m_spy;
    spy.m_setClaimed.insert(ID_FILE_OPEN);
    Action(ID_FILE_OPEN)->trigger();
    // Comparing the whole vector also proves that the command was offered to the view just once.
    EXPECT_EQ(spy.m_vCommands, std::vector<unsigned>{ID_FILE_OPEN});
    EXPECT_EQ(m_nSelectCalls, 0); // the application never saw it

    spy.m_setClaimed.clear();
    // The spy now passes the command on, the view leaves it unhandled, and it ends at the
    // application's dialogs: the count goes from 0 to 1.
    Action(ID_FILE_OPEN)->trigger();
    EXPECT_EQ(m_nSelectCalls, 1); // on to the application object

    // The record grows over the test, so it is emptied before an exact comparison.
    spy.m_vCommands.clear();
    m_frame.SendCommand(ID_VIEW_REFRESH);
    EXPECT_EQ(spy.m_vCommands, std::vector<unsigned>{ID_VIEW_REFRESH});
}

// The id selects the bar under test. The name becomes the suffix of the test's name, so it must be
// unique in the list and hold just letters, digits or underscores.
struct BarCase {
    unsigned m_nID;
    const char* m_szName;
};

class MainFrameBarTest : public MainFrameTest, public ::testing::WithParamInterface<BarCase> {};

TEST_P(MainFrameBarTest, ViewMenuTogglesTheBarAndItsCheckMark) {
    // An id that is neither the toolbar's nor the status bar's falls through to the files pane, so
    // a further bar needs a branch of its own here.
    QWidget* bar = GetParam().m_nID == ID_VIEW_TOOLBAR ? static_cast<QWidget*>(m_frame.ToolBar())
                   : GetParam().m_nID == ID_VIEW_STATUS_BAR
                       ? static_cast<QWidget*>(m_frame.statusBar())
                       : m_frame.FilesPane();
    QAction* toggle = Action(GetParam().m_nID);
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(toggle->isChecked());
    const int viewHeight = m_frame.View()->height();

    toggle->trigger();
    EXPECT_FALSE(bar->isVisible());
    EXPECT_FALSE(toggle->isChecked());
    // Hiding a bar takes effect at once, but the layout gives its space to the view when events
    // are processed, so the height is polled.
    EXPECT_TRUE(QTest::qWaitFor([&] { return m_frame.View()->height() > viewHeight; }));

    toggle->trigger();
    EXPECT_TRUE(bar->isVisible());
    EXPECT_TRUE(toggle->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Bars, MainFrameBarTest,
                         ::testing::Values(BarCase{ID_VIEW_TOOLBAR, "Toolbar"},
                                           BarCase{ID_VIEW_STATUS_BAR, "StatusBar"},
                                           BarCase{ID_VIEW_FILES_PANE, "FilesPane"}),
                         [](const auto& info) { return std::string(info.param.m_szName); });

// What the message pane said of the tree before (a save) goes when another
// tree is shown.
TEST_F(MainFrameTest, ANewTreeClearsTheMessageOfTheOldOne) {
    for (const bool opened : {false, true}) {
        // Set anew in both rounds: otherwise the second would start with the "Ready" left by the
        // first and prove nothing.
        m_frame.MessagePane()->setText("Saved /tmp/old.json");
        if (opened)
            m_frame.ShowOpenedScan("/tmp/new.json", "/srv", ScanFigures{1, 1, 1},
                                   std::chrono::milliseconds(1));
        else
            m_frame.ShowScanSummary("/srv", ScanFigures{1, 1, 1}, std::chrono::milliseconds(1));
        EXPECT_EQ(m_frame.MessagePane()->text(), "Ready") << opened;
    }
}

// The summary's counts are grouped as the locale groups digits.
TEST_F(MainFrameTest, TheSummaryGroupsTheCountsDigits) {
    // A default-constructed QLocale is a copy of the current default. That default is shared by
    // the whole process, so it is kept here and put back below; a failed EXPECT does not leave the
    // function, so the restore still runs.
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // 1574001 becomes "1.574.001" in German grouping, while the size keeps its decimal point: 1024
    // bytes read "1.00 KB". 1500 ms are shown as "1.5 s".
    m_frame.ShowScanSummary("/srv", ScanFigures{1'574'001, 12'345, 1024},
                            std::chrono::milliseconds(1500));
    EXPECT_EQ(m_frame.SummaryPane()->text(),
              "1.574.001 folders, 12.345 files, 1.00 KB used, scanned in 1.5 s");
    QLocale::setDefault(before);
    // Folders that could not be read are counted after the rest.
    ScanFigures unread{12, 3, 1024};
    // One unread folder adds a clause in the singular; the summary above, which sets no unread
    // count, has none.
    unread.m_nUnread = 1;
    m_frame.ShowScanSummary("/srv", unread, std::chrono::milliseconds(400));
    EXPECT_EQ(m_frame.SummaryPane()->text(),
              "12 folders, 3 files, 1.00 KB used, scanned in 0.4 s, 1 folder could not be read");
}

TEST_F(MainFrameTest, StatusBarShowsReadyOrThePromptUnderThePointer) {
    QLabel* pane = m_frame.MessagePane();
    EXPECT_EQ(pane->text(), "Ready");
    // Both panes show names and paths as they are.
    for (const QLabel* shown : {pane, m_frame.SummaryPane()})
        EXPECT_EQ(shown->textFormat(), Qt::PlainText);
    EXPECT_TRUE(pane->isVisible());
    QStringList indicators;
    // Collects whatever labels are left beside the two panes, so a new label in the status bar
    // shows up here as an extra entry.
    for (QLabel* label : m_frame.statusBar()->findChildren<QLabel*>())
        if (label != pane && label != m_frame.SummaryPane())
            indicators << label->text();
    EXPECT_EQ(indicators, QStringList({"CAP", "NUM", "SCRL"}));

    // What a menu does for the item under the pointer.
    Action(ID_VIEW_SORTED_TREE)->showStatusText(&m_frame);
    EXPECT_EQ(m_frame.statusBar()->currentMessage(), "View the contents as a sorted tree");
    EXPECT_FALSE(pane->isVisible());
    // Leaving the item clears the prompt.
    QStatusTipEvent leave{QString()};
    QCoreApplication::sendEvent(&m_frame, &leave);
    EXPECT_TRUE(m_frame.statusBar()->currentMessage().isEmpty());
    EXPECT_TRUE(pane->isVisible());
}

TEST_F(MainFrameTest, TheViewHoldsTheFocusWhenTheFrameIsActive) {
    // Reads the focus widget afresh on each call, since it changes during the test. It is null
    // while no window of the application is active, hence the waits for activation before the
    // checks.
    const auto focusInView = [&] {
        // The view's visible control, which takes the keys.
        QWidget* focus = QApplication::focusWidget();
        return focus != nullptr && m_frame.View()->isAncestorOf(focus) && focus->isVisible() &&
               focus->focusPolicy() != Qt::NoFocus;
    };
    m_frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));
    EXPECT_TRUE(focusInView());

    // Another window comes and goes; back in the frame the view has it again.
    QDialog other;
    other.show();
    other.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&other));
    other.close();
    m_frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));
    EXPECT_TRUE(focusInView());

    // A display-mode change swaps the visible control; the focus follows.
    for (unsigned mode : {ID_VIEW_SORTED_LIST, ID_VIEW_TREE, ID_VIEW_SORTED_LIST}) {
        Action(mode)->trigger();
        EXPECT_TRUE(focusInView()) << mode;
    }
}

TEST_F(MainFrameTest, AcceleratorKeysRouteCommandsThatNobodyHandles) {
    m_frame.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&m_frame));
    // Kept to show at the end that none of the keys changed the display mode.
    const ViewMode mode = m_frame.View()->GetViewMode();
    const struct {
        Qt::Key m_nKey;
        Qt::KeyboardModifiers m_nModifiers;
        unsigned m_nID;
    } keys[] = {
        {Qt::Key_C, Qt::ControlModifier, ID_EDIT_COPY},
        {Qt::Key_Insert, Qt::ControlModifier, ID_EDIT_COPY},
        {Qt::Key_V, Qt::ControlModifier, ID_EDIT_PASTE},
        {Qt::Key_Insert, Qt::ShiftModifier, ID_EDIT_PASTE},
        {Qt::Key_X, Qt::ControlModifier, ID_EDIT_CUT},
        {Qt::Key_Z, Qt::ControlModifier, ID_EDIT_UNDO},
        {Qt::Key_Backspace, Qt::AltModifier, ID_EDIT_UNDO},
        {Qt::Key_F6, Qt::NoModifier, ID_NEXT_PANE},
        {Qt::Key_F6, Qt::ShiftModifier, ID_PREV_PANE},
    };
    for (const auto& key : keys) {
        m_frame.m_spy.m_vCommands.clear();
        // The key goes to the focused control, as real typing would, so the test also shows that
        // the frame's shortcuts win over the control's own use of keys such as Ctrl+C. The record
        // is cleared first, so each key must yield exactly one command.
        QTest::keyClick(QApplication::focusWidget(), key.m_nKey, key.m_nModifiers);
        EXPECT_EQ(m_frame.m_spy.m_vCommands, std::vector<unsigned>{key.m_nID}) << key.m_nID;
    }
    EXPECT_EQ(m_frame.View()->GetViewMode(), mode);
    EXPECT_TRUE(m_frame.isVisible());
    EXPECT_EQ(m_nSelectCalls, 0);
}

} // namespace

namespace {

// The marks follow the view's state at once: no event loop runs between
// the click and the check, so no timer can have set them.
TEST(MainFrameStateTest, ToolbarMarksFollowAHeaderClickAtOnce) {
    // A plain frame, without the spy and not shown, so the marks come from the view itself.
    CMainFrame frame;
    frame.UpdateCommandUI();
    ASSERT_TRUE(frame.Action(ID_SORT_SIZE)->isChecked());
    QHeaderView* header = frame.View()->GetTreeList().horizontalHeader();
    // Emitting the signal by hand runs the connected slots before the next line, with no mouse
    // event needed.
    emit header->sectionClicked(6); // "Files Count"
    EXPECT_TRUE(frame.Action(ID_SORT_FILES)->isChecked());
    EXPECT_FALSE(frame.Action(ID_SORT_SIZE)->isChecked());

    frame.View()->OnCmdMsg(ID_VIEW_SORTED_LIST); // as a caller other than the frame would
    EXPECT_TRUE(frame.Action(ID_VIEW_SORTED_LIST)->isChecked());
    EXPECT_TRUE(frame.Action(ID_SORT_LOWER_FIRST)->isEnabled());
}

} // namespace
