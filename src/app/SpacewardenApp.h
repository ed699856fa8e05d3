#pragma once

#include "app/CmdTarget.h"
#include "model/Tree.h"

#include <memory>
#include <vector>

class CMainFrame;

// Told before the current tree is deleted or replaced, so that anything
// pointing into it (a view's models, even of a hidden control) lets go first.
class CTreeObserver {
public:
    virtual ~CTreeObserver() = default;
    virtual void OnTreeReplacing() = 0;
};

// The application object: owns the current folder tree (the result of the
// last scan that ran to its end) and the main window, and handles the
// commands that no window handles. Used on the user-interface thread only.
class CSpacewardenApp : public CCmdTarget {
public:
    CSpacewardenApp() = default;
    ~CSpacewardenApp() override;

    // Creates and shows the main window, then asks for a drive at once.
    bool InitInstance();
    // Deletes the current tree; returns the exit code.
    int ExitInstance();

    // The current tree, or null before the first completed scan. Borrowed:
    // callers never keep it beyond the call that uses it.
    CSortableTree* GetTree() const { return m_pTree.get(); }
    // Deletes the current tree, if any, and makes `tree` the current one.
    void ReplaceTree(std::unique_ptr<CSortableTree> tree);
    // Observers are borrowed and must remove themselves before they go.
    void AddTreeObserver(CTreeObserver* observer);
    void RemoveTreeObserver(CTreeObserver* observer);

    CMainFrame* GetMainWnd() const { return m_pMainWnd.get(); }

    void OnOpenDrive();
    void OnHelpAbout();

    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

private:
    void NotifyTreeReplacing();

    std::unique_ptr<CSortableTree> m_pTree;
    std::vector<CTreeObserver*> m_vTreeObservers;
    std::unique_ptr<CMainFrame> m_pMainWnd;
};

extern CSpacewardenApp theApp;
