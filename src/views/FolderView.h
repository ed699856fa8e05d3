#pragma once

#include "commands/CmdTarget.h"
#include "model/SortKey.h"
#include "model/TreeSource.h"
#include "views/CollatedNames.h"
#include "views/FolderColumns.h"
#include "views/FolderMenu.h"
#include "views/FolderRows.h"
#include "views/FolderTreeList.h"
#include "views/ReportView.h"
#include "views/ShareBarDelegate.h"
#include "views/SortedListModel.h"

#include <QStackedLayout>
#include <QTableView>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_set>
#include <vector>

class CTreeIterator;
class CSortableTree;

// The display modes of the folder view.
enum ViewMode : std::int32_t {
    VIEW_TREE = 0,        // the tree in scan order (tree list)
    VIEW_SORTED_TREE = 1, // the tree, children in the order of their child vectors (tree list)
    VIEW_SORTED_LIST = 2, // every folder in the order of the flat list (plain list)
};

// Shows the application's current tree in the main window's client area, in
// one of the three display modes; exactly one of the two controls is
// visible. Handles the view-mode, sort-key and lower-folders-first commands
// and header clicks, keeps the sort glyph on the column of the current key,
// and refills the visible control after every change.
//
// The view borrows the tree from its tree source on every use and never
// keeps it: its models point into the tree only until the source says the
// tree is going (OnTreeReplacing), when both are emptied. A newly
// installed tree is put in the view's order (key and lower-folders-first) on
// its first use, so the glyph, the menu marks and the order always agree.
//
// Columns: the Folder column takes the width the others leave; the others
// start as wide as their heading with the sort glyph needs, grow after a fill
// to the widest figure of the tree, and keep the widths the user gives them,
// the same in both lists. The selected folder stays selected, and in view,
// through every refill of the same tree.
class CFolderView : public QWidget, public CCmdTarget, private CTreeObserver {
    Q_OBJECT

public:
    // `source` is borrowed and must outlive the view.
    explicit CFolderView(CTreeSource& source, QWidget* parent = nullptr);
    ~CFolderView() override;

    bool OnCmdMsg(unsigned id) override;
    bool OnUpdateCmdUI(CCmdUI& ui) override;

    void FillTree();
    void FillSortedTree();
    void FillSortedList();

    void OnRefresh();
    void OnViewTree();
    void OnViewSortedTree();
    void OnViewSortedList();
    void OnSortSubfolders() { SortBy(SORT_SUBFOLDERS); }
    void OnSortFiles() { SortBy(SORT_FILES); }
    void OnSortSize() { SortBy(SORT_SIZE); }
    void OnSortUsedSize() { SortBy(SORT_USED_SIZE); }
    void OnSortFilesSize() { SortBy(SORT_FILES_SIZE); }
    void OnSortFilesUsedSize() { SortBy(SORT_FILES_USED_SIZE); }
    void OnSortLastChange() { SortBy(SORT_LAST_CHANGE); }
    void OnLowerFirst();

    void OnUpdateViewTree(CCmdUI& ui) const { UpdateViewMode(ui, VIEW_TREE); }
    void OnUpdateViewSortedTree(CCmdUI& ui) const { UpdateViewMode(ui, VIEW_SORTED_TREE); }
    void OnUpdateViewSortedList(CCmdUI& ui) const { UpdateViewMode(ui, VIEW_SORTED_LIST); }
    void OnUpdateSortSubfolders(CCmdUI& ui) const { UpdateSortKey(ui, SORT_SUBFOLDERS); }
    void OnUpdateSortFiles(CCmdUI& ui) const { UpdateSortKey(ui, SORT_FILES); }
    void OnUpdateSortSize(CCmdUI& ui) const { UpdateSortKey(ui, SORT_SIZE); }
    void OnUpdateSortUsedSize(CCmdUI& ui) const { UpdateSortKey(ui, SORT_USED_SIZE); }
    void OnUpdateSortFilesSize(CCmdUI& ui) const { UpdateSortKey(ui, SORT_FILES_SIZE); }
    void OnUpdateSortFilesUsedSize(CCmdUI& ui) const { UpdateSortKey(ui, SORT_FILES_USED_SIZE); }
    void OnUpdateSortLastChange(CCmdUI& ui) const { UpdateSortKey(ui, SORT_LAST_CHANGE); }
    void OnUpdateLowerFirst(CCmdUI& ui) const;

    // A click on header item `column`; `button` 0 is the left button, the
    // only one that sorts. The Folder column sorts by name, A to Z first, and
    // each further click on it turns that order round.
    void OnHeaderItemClick(int column, int button);

    // Selects the row of `folder`, a record of the current tree, opening its
    // ancestors in the tree modes; null selects nothing.
    void SelectFolder(const FolderInfo* folder);
    const FolderInfo* GetSelectedFolder() const { return m_pSelected; }
    // Every selected row's folder in the visible control, in row order.
    std::vector<const FolderInfo*> GetSelectedFolders() const;
    // Asked before the context menu shows whether its clean-up commands are on.
    std::function<bool()> m_fnCleanupAllowed;
    CFolderMenu& GetFolderMenu() { return m_folderMenu; }

    CFolderTreeList& GetTreeList() { return m_treeList; }
    QTableView& GetList() { return m_list; }
    CSortedListModel& GetListModel() { return m_listModel; }
    ViewMode GetViewMode() const { return m_nViewMode; }
    SortKey GetSortKey() const { return m_nSortKey; }
    // With SORT_NAME: Z to A.
    bool IsNameDescending() const { return m_bNameDescending; }
    bool IsLowerFirst() const { return m_bLowerFirst; }

signals:
    // The display mode, the sort key or the lower-folders-first flag changed.
    void StateChanged();
    // Rescan Folder was chosen on `folder`, a record of the current tree.
    void RescanFolderRequested(const FolderInfo* folder);
    // The selected folder is now `folder` (null: none), by the user or by SelectFolder.
    void SelectedFolderChanged(const FolderInfo* folder);
    // Move to Trash (false) or Delete Permanently (true) from the context menu.
    void CleanupRequested(bool permanent);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void OnTreeReplacing() override;

    // A command of the view: its id, its handler and the update handler that
    // gives its state (null: the view leaves the state to the next target).
    struct Command {
        unsigned m_nId;
        void (CFolderView::*m_pRun)();
        void (CFolderView::*m_pUpdate)(CCmdUI&) const;
    };
    static const Command kCommands[];
    static const Command* FindCommand(unsigned id);
    // The command handlers behind OnCmdMsg, which tells of the state they change.
    bool RunCommand(unsigned id);

    // The first width of `column`: the larger of the table's width and what
    // its heading with the sort glyph needs in the header's font.
    int FirstColumnWidth(int column) const;
    // Widens the figure and share columns to what the current tree shows.
    void FitFigureColumns();
    // Gives the other list the width the user set on one.
    void OnSectionResized(const QTableView& from, int column, int width);
    // The folder of the selected row of `control`, or null.
    const FolderInfo* SelectedFolderOf(const QTableView& control) const;
    const FolderInfo* FolderOfRow(const QTableView& control, int row) const;
    void OnSelectionChanged(const QTableView& control);
    // Makes `folder` the selected folder and tells of a change.
    void SetSelected(const FolderInfo* folder);
    // Selects m_pSelected again after a refill.
    void Reselect();
    QTableView& VisibleControl();
    // Adds a tree-list item for every row of `tree` in `order`.
    void AddRows(const CSortableTree& tree, FolderOrder order);
    // Notes the folders whose branches the tree list shows open, before a
    // refill empties it; a list that shows nothing keeps the last note.
    void NoteOpenedBranches();
    // After a tree fill: opens the branches noted open, and the top folder's
    // first level when the tree is new to the tree list.
    void ReopenBranches();
    void SortBy(SortKey key, bool nameDescending = false);
    // The current tree, first put in the view's order if it is new.
    CSortableTree* GetOrderedTree();
    void ClearSortImage();
    void SetSortImage();
    void ShowTreeList();
    void ShowList();
    // Emits StateChanged when the mode, key or flag differs from before.
    void NotifyIfChanged(ViewMode mode, SortKey key, bool lowerFirst);
    void UpdateViewMode(CCmdUI& ui, ViewMode mode) const;
    void UpdateSortKey(CCmdUI& ui, SortKey key) const;

    CTreeSource& m_source;
    CFolderTreeList m_treeList;
    CSortedListModel m_listModel;
    CReportTableView m_list;
    CShareBarDelegate m_shareDelegate;
    CFolderMenu m_folderMenu;
    QStackedLayout* m_pStack; // shows one of the two controls; owned by the widget
    QIcon m_sortGlyph;
    std::optional<WidestFigures> m_widest;   // of the current tree, once it is ordered
    const FolderInfo* m_pSelected = nullptr; // borrowed from the current tree
    bool m_bFilling = false;                 // selection changes are the fill's, not the user's
    bool m_bSyncingWidths = false;
    bool m_bLowerFirst = false;
    SortKey m_nSortKey = SORT_SIZE;
    bool m_bNameDescending = false;
    CCollatedNames m_names;
    ViewMode m_nViewMode = VIEW_SORTED_TREE;
    bool m_bTreeIsNew = true; // the current tree is not yet in the view's order
    // Folders whose branches were open in the tree list, kept across a
    // re-sort and a change of view; compared by address only.
    std::unordered_set<const FolderInfo*> m_setOpened;
    bool m_bOpenTopLevel = true; // the next tree fill opens the top folder
};
