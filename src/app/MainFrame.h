#pragma once

#include "commands/CmdTarget.h"

#include <QMainWindow>
#include <map>

class CFolderView;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QStatusBar;
class QToolBar;

// The program's only top-level window: menu bar, dockable toolbar, status bar
// and the folder view as its one client-area child. Every command and every
// update query goes to the view first, then to the frame (the bar toggles),
// then to the application object; an update that nobody handles leaves the
// command disabled. Menu and toolbar share one QAction per command.
class CMainFrame : public QMainWindow, public CCmdTarget {
    Q_OBJECT

public:
    CMainFrame();
    ~CMainFrame() override;

    // Runs a command through the routing, then brings every action up to date.
    void SendCommand(unsigned id);
    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;
    // Sets every action from the update handlers.
    void UpdateCommandUI();

    QAction* Action(unsigned id) const;
    CFolderView* View() const { return m_pView; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QLabel* MessagePane() const { return m_pMessagePane; }

protected:
    bool event(QEvent* event) override;
    // The first target of the routing: the folder view.
    virtual CCmdTarget& ViewTarget();

private:
    QAction* CreateAction(unsigned id);
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();
    void UpdateAction(QAction* action, unsigned id);
    void FocusView();

    // Children of the frame, which deletes them with itself.
    QStatusBar* m_pStatusBar;
    QToolBar* m_pToolBar;
    CFolderView* m_pView;
    QLabel* m_pMessagePane = nullptr;
    QActionGroup* m_pViewModes;
    QActionGroup* m_pSortKeys;
    std::map<unsigned, QAction*> m_mapActions;
};
