#pragma once

#include "commands/CmdTarget.h"

#include <QMainWindow>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>

struct FolderInfo;
struct FrameSettings;
struct ScanFigures;

class CFilesPane;
class CFileTypesDlg;
class CLargestFilesDlg;
class CFolderView;
class CTreemapView;
class QAction;
class QActionGroup;
class QLabel;
class QMenu;
class QSplitter;
class QStatusBar;
class QToolBar;

// The program's only top-level window: menu bar, dockable toolbar, status bar
// and, in the client area, the folder view above the files pane (the files
// of the selected folder), both beside the treemap pane (splitters). The
// files pane and the treemap follow the folder view's selection, and a click on
// it selects in the folder view; what lies under the pointer is shown in the
// status bar. Every command and every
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
    CTreemapView* Treemap() const { return m_pTreemap; }
    CFilesPane* FilesPane() const { return m_pFilesPane; }
    // The two windows of file figures; made when first shown, else null.
    CLargestFilesDlg* LargestFiles() const { return m_pLargestFiles; }
    CFileTypesDlg* FileTypes() const { return m_pFileTypes; }
    // Shows Largest Files, of `extension` alone when one is given.
    void ShowLargestFiles(const std::string* extension = nullptr);
    void ShowFileTypes();
    // Selects `folder` in the folder view and its file at `index` in the files pane.
    void SelectFile(const FolderInfo* folder, std::uint32_t index);
    QWidget* TreemapPane() const { return m_pTreemapPane; }
    QToolBar* ToolBar() const { return m_pToolBar; }
    QLabel* MessagePane() const { return m_pMessagePane; }
    QLabel* SummaryPane() const { return m_pSummaryPane; }

    // After a completed scan: the title names its root, the status bar's
    // summary pane gives its totals and how long it took.
    // Between a scan's end and the views' fill: the title names the new
    // root and the status bar says the views are being filled, drawn at once,
    // so that the window never shows the old title over blank views.
    void ShowFilling(const std::string& root);
    // The same before the views fill with a scan read from `file`.
    void ShowFillingOpened(const std::string& file, const std::string& root);
    void ShowScanSummary(const std::string& root, const ScanFigures& figures,
                         std::chrono::milliseconds elapsed);
    // After a scan file was opened: the title names the file and the root it
    // holds ("Spacewarden - FILE (scanned ROOT)"), the summary its totals.
    void ShowOpenedScan(const std::string& file, const std::string& root,
                        const ScanFigures& figures, std::chrono::milliseconds elapsed);

    // What is kept between runs: the window's place, the bars, the columns
    // and the view's mode, key and lower-folders-first flag.
    FrameSettings GetSettings() const;
    void ApplySettings(const FrameSettings& settings);

protected:
    bool event(QEvent* event) override;
    // The first target of the routing: the folder view.
    virtual CCmdTarget& ViewTarget();

private:
    void ShowFillingAs(const QString& title);
    QAction* CreateAction(unsigned id);
    void CreateMenus();
    void CreateToolBar();
    void CreateStatusBar();
    void CreateAccelerators();
    void UpdateAction(QAction* action, unsigned id);
    void FocusView();
    void CreateClientArea();

    // Children of the frame, which deletes them with itself.
    QStatusBar* m_pStatusBar;
    QToolBar* m_pToolBar;
    CFolderView* m_pView;
    QSplitter* m_pSplitter = nullptr;
    QSplitter* m_pListSplitter = nullptr; // the folder view above the files pane
    CFilesPane* m_pFilesPane = nullptr;
    CLargestFilesDlg* m_pLargestFiles = nullptr; // children of the frame
    CFileTypesDlg* m_pFileTypes = nullptr;
    QWidget* m_pTreemapPane = nullptr; // the treemap and its legend
    CTreemapView* m_pTreemap = nullptr;
    QLabel* m_pMessagePane = nullptr;
    QLabel* m_pSummaryPane = nullptr;
    QActionGroup* m_pViewModes;
    QActionGroup* m_pSortKeys;
    std::map<unsigned, QAction*> m_mapActions;
};
