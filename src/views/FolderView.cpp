/*
 * Shows one folder tree in two stacked controls, a tree list and a flat list, and keeps the order,
 * the column widths and the selected folder common to both. OnTreeReplacing empties both controls
 * and marks the tree as new; GetOrderedTree, which the fills call first, then measures and sorts a
 * new tree once. A fill notes the open branches, replaces the rows while m_bFilling holds back
 * selection changes, and ends with Reselect, which restores the selection from m_pSelected.
 * Commands and header clicks change the mode or the order and then refill. Many helpers pick their
 * control by m_nViewMode, so the mode must be right before they run.
 */
#include "views/FolderView.h"

#include "commands/CommandIds.h"
#include "model/Tree.h"
#include "platform/icons/IconKind.h"
#include "platform/icons/Icons.h"
#include "views/FolderColumns.h"
#include "views/FolderRows.h"
#include "views/ImageStrip.h"
#include "views/QtCellText.h"
#include "views/ReportView.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QScopedValueRollback>
#include <QStyle>
#include <QStyleOptionHeader>
#include <algorithm>
#include <iterator>
#include <string_view>

namespace {

// The wait cursor for the lifetime of a fill.
class CWaitCursor {
public:
    // Override cursors form a stack in Qt, so each push here needs exactly one restore. The
    // destructor gives it on early returns too, such as a fill that finds no tree.
    CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// No repainting of a control while its rows are being replaced.
class CRedrawOff {
public:
    // Not for nesting on one widget: the destructor turns updates on whatever the state was
    // before, so an inner object would end the quiet period of the outer one. Turning updates back
    // on also schedules the repaint that shows the new rows.
    explicit CRedrawOff(QWidget& widget) : m_widget(widget) { m_widget.setUpdatesEnabled(false); }
    ~CRedrawOff() { m_widget.setUpdatesEnabled(true); }
    CRedrawOff(const CRedrawOff&) = delete;
    CRedrawOff& operator=(const CRedrawOff&) = delete;

private:
    QWidget& m_widget;
};

constexpr int UP_TRIANGLE = 0;   // image 0 of the header glyphs
constexpr int DOWN_TRIANGLE = 1; // image 1

// The position in the vector is the kind number. AddRows hands a folder's m_nIconIndex to the tree
// list as a position in this same list, so the icons must stay in ascending order of kind with no
// gaps.
std::vector<QIcon> KindIcons() {
    std::vector<QIcon> icons;
    for (std::int32_t kind = 0; kind < ICON_KIND_COUNT; ++kind)
        icons.push_back(IconForKind(kind));
    return icons;
}

std::vector<QIcon> HeaderImages() {
    // The grey background has no red, so the whole glyph is drawn.
    std::vector<QIcon> icons;
    // The order of the images in the strip is what UP_TRIANGLE and DOWN_TRIANGLE index.
    for (const QPixmap& image : LoadImageStrip(HEADER_GLYPHS_RESOURCE, 16))
        icons.emplace_back(image);
    return icons;
}

} // namespace

// The controls are members and child widgets at once. Members are destroyed before the QWidget
// base, so they leave their parent before it would delete its children; the stack layout is a
// plain child and is deleted by the base.
CFolderView::CFolderView(CTreeSource& source, QWidget* parent)
    : QWidget(parent), m_source(source), m_treeList(this), m_list(this), m_folderMenu(this),
      m_pStack(new QStackedLayout(this)) {
    SetUpReportView(m_list);
    // Must come before the selection connection below: setModel gives the view a new selection
    // model, and a connection made to the earlier one would report nothing.
    m_list.setModel(&m_listModel);
    m_pStack->setContentsMargins(0, 0, 0, 0);
    m_pStack->addWidget(&m_treeList);
    m_pStack->addWidget(&m_list);
    m_pStack->setCurrentWidget(&m_treeList);

    const std::vector<QIcon> headerImages = HeaderImages();
    // Stored before the column loop because FirstColumnWidth measures each heading together with
    // this glyph. With fewer than two images in the strip it stays a null icon and the headings
    // are measured without one.
    if (headerImages.size() > DOWN_TRIANGLE)
        m_sortGlyph = headerImages[DOWN_TRIANGLE];
    for (int column = 0; column < LIST_COLUMN_COUNT; ++column) {
        const FolderColumn& info = GetFolderColumn(column);
        const QString title = QString::fromLatin1(info.m_pszTitle);
        const Qt::Alignment alignment = FolderColumnAlignment(column);
        const int width = FirstColumnWidth(column);
        m_treeList.InsertColumn(column, title, width, alignment);
        // The list's column has to exist in the model before setColumnWidth can give it a width,
        // so the model comes first.
        m_listModel.InsertColumn(column, title, alignment);
        m_list.setColumnWidth(column, width);
    }
    m_treeList.SetCellTextFunction(&FolderCellQText);
    for (QTableView* control :
         {static_cast<QTableView*>(&m_treeList), static_cast<QTableView*>(&m_list)}) {
        // Both controls share one delegate object, which they do not own; the destructor takes it
        // away from them again.
        control->setItemDelegateForColumn(SHARE_COLUMN, &m_shareDelegate);
        // The Folder column takes what the figures leave of the width, and
        // at least 40 % of it: in a narrow window the figures scroll.
        static_cast<CReportTableView*>(control)->SetFirstColumnShare(0.4);
        // Connected after the starting widths are set, so those do not pass through
        // OnSectionResized. From here on a width changed in one control is copied to the other.
        connect(control->horizontalHeader(), &QHeaderView::sectionResized, this,
                [this, control](int column, int, int width) {
                    OnSectionResized(*control, column, width);
                });
        // The connection belongs to the selection model the control has now. A later setModel on
        // either control would need it made again.
        connect(control->selectionModel(), &QItemSelectionModel::selectionChanged, this,
                [this, control] { OnSelectionChanged(*control); });
    }

    const std::vector<QIcon> icons = KindIcons();
    m_treeList.SetSmallIcons(icons);
    m_listModel.SetSmallIcons(icons);

    // Set ahead of SetSortImage, which chooses the header to mark by the mode.
    m_nViewMode = VIEW_SORTED_TREE;
    m_treeList.GetModel().SetHeaderImages(headerImages);
    m_listModel.SetHeaderImages(headerImages);
    SetSortImage();

    for (QHeaderView* header : {m_treeList.horizontalHeader(), m_list.horizontalHeader()}) {
        // The header reports left-button clicks only.
        connect(header, &QHeaderView::sectionClicked, this,
                [this](int column) { OnHeaderItemClick(column, 0); });
    }
    connect(&m_folderMenu, &CFolderMenu::RescanRequested, this,
            &CFolderView::RescanFolderRequested);
    connect(&m_folderMenu, &CFolderMenu::CleanupRequested, this, &CFolderView::CleanupRequested);
    // Registered last, when the controls and their models are ready for OnTreeReplacing, and
    // undone first in the destructor.
    m_source.AddTreeObserver(this);
}

// The delegate and the list model are members too, so they are detached here, before any member
// goes; no control is then left pointing at one that was destroyed earlier.
CFolderView::~CFolderView() {
    m_source.RemoveTreeObserver(this);
    m_treeList.setItemDelegateForColumn(SHARE_COLUMN, nullptr);
    m_list.setItemDelegateForColumn(SHARE_COLUMN, nullptr);
    m_list.setModel(nullptr);
}

// The state is copied before the command runs and compared afterwards, so the handlers need not
// report changes themselves and a command that alters nothing sends no signal. The result is false
// only for an id that is not in kCommands.
bool CFolderView::OnCmdMsg(unsigned id) {
    const ViewMode mode = m_nViewMode;
    const SortKey key = m_nSortKey;
    const bool lowerFirst = m_bLowerFirst;
    const bool handled = RunCommand(id);
    NotifyIfChanged(mode, key, lowerFirst);
    return handled;
}

// Each command of the view: what runs it and what sets its menu item's and
// toolbar button's state. Refresh has no state of its own here: the frame
// decides whether there is a scan to refresh.
const CFolderView::Command CFolderView::kCommands[] = {
    {ID_VIEW_REFRESH, &CFolderView::OnRefresh, nullptr},
    {ID_VIEW_TREE, &CFolderView::OnViewTree, &CFolderView::OnUpdateViewTree},
    {ID_VIEW_SORTED_TREE, &CFolderView::OnViewSortedTree, &CFolderView::OnUpdateViewSortedTree},
    {ID_VIEW_SORTED_LIST, &CFolderView::OnViewSortedList, &CFolderView::OnUpdateViewSortedList},
    {ID_SORT_LOWER_FIRST, &CFolderView::OnLowerFirst, &CFolderView::OnUpdateLowerFirst},
    {ID_SORT_SUBFOLDERS, &CFolderView::OnSortSubfolders, &CFolderView::OnUpdateSortSubfolders},
    {ID_SORT_FILES, &CFolderView::OnSortFiles, &CFolderView::OnUpdateSortFiles},
    {ID_SORT_SIZE, &CFolderView::OnSortSize, &CFolderView::OnUpdateSortSize},
    {ID_SORT_USED_SIZE, &CFolderView::OnSortUsedSize, &CFolderView::OnUpdateSortUsedSize},
    {ID_SORT_FILES_SIZE, &CFolderView::OnSortFilesSize, &CFolderView::OnUpdateSortFilesSize},
    {ID_SORT_FILES_USED_SIZE, &CFolderView::OnSortFilesUsedSize,
     &CFolderView::OnUpdateSortFilesUsedSize},
    {ID_SORT_LAST_CHANGE, &CFolderView::OnSortLastChange, &CFolderView::OnUpdateSortLastChange},
};

// Linear search over the table; an unknown id gives null, which both callers turn into false.
const CFolderView::Command* CFolderView::FindCommand(unsigned id) {
    const auto found = std::find_if(std::begin(kCommands), std::end(kCommands),
                                    [id](const Command& command) { return command.m_nId == id; });
    return found != std::end(kCommands) ? found : nullptr;
}

bool CFolderView::RunCommand(unsigned id) {
    const Command* command = FindCommand(id);
    if (command == nullptr)
        return false;
    (this->*command->m_pRun)();
    return true;
}

// False also for a command that has no update handler, such as Refresh, so its state is left for
// the caller to set.
bool CFolderView::OnUpdateCmdUI(CCmdUI& ui) {
    const Command* command = FindCommand(ui.m_nID);
    if (command == nullptr || command->m_pUpdate == nullptr)
        return false;
    (this->*command->m_pUpdate)(ui);
    return true;
}

// The scan order comes from the argument to AddRows, not from the tree's state, since
// GetOrderedTree may just have sorted it. This mode carries no sort glyph, so the glyph is cleared
// in both headers.
void CFolderView::FillTree() {
    CSortableTree* tree = GetOrderedTree();
    CWaitCursor wait;
    ClearSortImage();
    m_nViewMode = VIEW_TREE;
    {
        // Emptying and refilling can change the control's selection. With the flag up,
        // OnSelectionChanged ignores that and m_pSelected survives for Reselect.
        const QScopedValueRollback filling(m_bFilling, true);
        // Has to run before RemoveAllItems, because the open flags live in the items.
        NoteOpenedBranches();
        m_treeList.RemoveAllItems();
        // Without a tree the control stays empty and Reselect is skipped; the flag and the cursor
        // are restored on the way out.
        if (tree == nullptr)
            return;
        CRedrawOff redrawOff(m_treeList);
        AddRows(*tree, FolderOrder::ScanOrderTree);
        ReopenBranches();
        FitFigureColumns();
    }
    // Outside the block on purpose: by now m_bFilling is back to its old value and repainting is
    // on, so scrolling to the row works on a control that is live again.
    Reselect();
}

// Same steps as FillTree, but with the sorted order and the sort glyph. The callers set
// m_nViewMode beforehand, as SetSortImage reads it before the line below assigns it.
void CFolderView::FillSortedTree() {
    CSortableTree* tree = GetOrderedTree();
    CWaitCursor wait;
    SetSortImage();
    m_nViewMode = VIEW_SORTED_TREE;
    {
        const QScopedValueRollback filling(m_bFilling, true);
        NoteOpenedBranches();
        m_treeList.RemoveAllItems();
        if (tree == nullptr)
            return;
        CRedrawOff redrawOff(m_treeList);
        AddRows(*tree, FolderOrder::SortedTree);
        ReopenBranches();
        FitFigureColumns();
    }
    Reselect();
}

// Adds one item per visited folder, with the visit's depth as indent. The items hold pointers to
// the folder records, which is why OnTreeReplacing has to empty the list. Reserving the node count
// first spares the vector repeated growth and copying.
void CFolderView::AddRows(const CSortableTree& tree, FolderOrder order) {
    m_treeList.ReserveItems(tree.GetNodeCount());
    VisitFolderRows(tree, order, [&](const FolderInfo& folder, std::int32_t depth) {
        UseFolderCellText(folder, depth, order, [&](std::string_view text) {
            m_treeList.AddItem(text, folder.m_nIconIndex, depth, &folder);
        });
        return true;
    });
}

// Branches are remembered by record address, because item indexes change with the order. Open
// items below a closed ancestor are noted as well, since they keep their own flags.
void CFolderView::NoteOpenedBranches() {
    // An empty tree list keeps the earlier set. That carries the open branches through list mode:
    // FillSortedList notes them and empties the tree list, and the next tree fill finds no items
    // here but still has the set.
    if (m_treeList.GetItemCount() == 0)
        return;
    m_setOpened.clear();
    for (int index = 0; index < m_treeList.GetItemCount(); ++index) {
        const TreeListItem& item = m_treeList.GetItem(index);
        if (!item.m_bCollapsed && item.m_pData != nullptr && m_treeList.HasChildren(index))
            m_setOpened.insert(item.m_pData);
    }
}

// Expects freshly added items. A folder in the set whose ancestor stays closed has no row, so
// FindItemRow gives a negative value and the item is left closed.
void CFolderView::ReopenBranches() {
    // Used up by the first tree fill that has items. A refill later on relies on the noted set
    // alone, so a top folder the user has closed stays closed.
    if (m_bOpenTopLevel && m_treeList.GetItemCount() > 0) {
        m_bOpenTopLevel = false;
        if (const FolderInfo* top = m_treeList.GetItem(0).m_pData)
            m_setOpened.insert(top);
    }
    if (m_setOpened.empty())
        return;
    // In pre-order a parent opens before its children, which then have rows.
    for (int index = 0; index < m_treeList.GetItemCount(); ++index) {
        const TreeListItem& item = m_treeList.GetItem(index);
        if (!item.m_bCollapsed || !m_setOpened.contains(item.m_pData) ||
            !m_treeList.HasChildren(index))
            continue;
        const int row = m_treeList.FindItemRow(index);
        // Not recursive, so that only the noted branches open and the closed ones below them stay
        // closed.
        if (row >= 0)
            m_treeList.ExpandRow(row, false);
    }
}

// The tree list is emptied although it is not shown, after its open branches are noted for the
// return to a tree mode. A null tree needs no early return here: Reset takes null, as in
// OnTreeReplacing, and leaves nothing to list.
void CFolderView::FillSortedList() {
    CSortableTree* tree = GetOrderedTree();
    CWaitCursor wait;
    SetSortImage();
    m_nViewMode = VIEW_SORTED_LIST;
    {
        const QScopedValueRollback filling(m_bFilling, true);
        NoteOpenedBranches();
        m_treeList.RemoveAllItems();
        CRedrawOff redrawOff(m_list);
        m_listModel.Reset(tree);
        FitFigureColumns();
    }
    Reselect();
}

// Rebuilds the rows of the current mode from the tree already held; nothing is scanned here.
void CFolderView::OnRefresh() {
    switch (m_nViewMode) {
    case VIEW_TREE:
        FillTree();
        break;
    case VIEW_SORTED_TREE:
        FillSortedTree();
        break;
    case VIEW_SORTED_LIST:
        FillSortedList();
        break;
    }
}

void CFolderView::OnViewTree() {
    ShowTreeList();
    m_nViewMode = VIEW_TREE;
    FillTree();
}

void CFolderView::OnViewSortedTree() {
    ShowTreeList();
    // Set before the fill because SetSortImage runs at its start. Coming from the list with the
    // old mode still in place, the glyph would go to the list's header.
    m_nViewMode = VIEW_SORTED_TREE;
    FillSortedTree();
}

void CFolderView::OnViewSortedList() {
    ShowList();
    // Needed before the fill for the same reason, the other way round: the glyph belongs on the
    // list's header.
    m_nViewMode = VIEW_SORTED_LIST;
    FillSortedList();
}

// Does nothing when the order would stay the same. The direction counts only for the name: asking
// for the size again returns at once, while asking for the name with the other direction sorts
// anew.
void CFolderView::SortBy(SortKey key, bool nameDescending) {
    if (m_nSortKey == key && (key != SORT_NAME || m_bNameDescending == nameDescending))
        return;
    // Must precede the new key, since the column to clear is worked out from m_nSortKey.
    ClearSortImage();
    m_nSortKey = key;
    m_bNameDescending = key == SORT_NAME && nameDescending;
    SetSortImage();
    if (CSortableTree* tree = m_source.GetTree()) {
        SortFolders(*tree, key, m_bLowerFirst, m_names, m_bNameDescending);
        // The tree is in order now, so GetOrderedTree, reached through OnRefresh, does not sort it
        // a second time.
        m_bTreeIsNew = false;
    }
    OnRefresh();
}

// Only the flat list is sorted again, as the tree modes do not offer this command. The flag has to
// be turned before the sort that reads it.
void CFolderView::OnLowerFirst() {
    m_bLowerFirst = !m_bLowerFirst;
    CSortableTree* tree = m_source.GetTree();
    if (tree != nullptr && !m_bTreeIsNew)
        SortFolderList(*tree, m_nSortKey, m_bLowerFirst, m_names, m_bNameDescending);
    // A new tree gets the whole order, with the new flag, from the refill.
    OnRefresh();
}

// The check mark shows the flag in the tree modes too, where the command is disabled.
void CFolderView::OnUpdateLowerFirst(CCmdUI& ui) const {
    ui.Enable(m_nViewMode == VIEW_SORTED_LIST);
    ui.SetCheck(m_bLowerFirst);
}

void CFolderView::UpdateViewMode(CCmdUI& ui, ViewMode mode) const {
    ui.Enable(true);
    ui.SetRadio(m_nViewMode == mode);
}

// In scan order the keys are disabled, yet the mark stays on the key that the sorted modes will
// use.
void CFolderView::UpdateSortKey(CCmdUI& ui, SortKey key) const {
    ui.Enable(m_nViewMode != VIEW_TREE);
    ui.SetRadio(m_nSortKey == key);
}

// Clicks on the name column, starting from a sort by size, pass false, true, false to SortBy: A to
// Z, Z to A, A to Z. A click on another column that is already the key changes nothing.
void CFolderView::OnHeaderItemClick(int column, int button) {
    if (button != 0)
        return;
    // A click sorts whatever the enabled state of the menu items, in every mode.
    SortKey key = SORT_SIZE;
    // Columns without a sort key are ignored.
    if (!SortKeyOfColumn(column, key))
        return;
    const SortKey previous = m_nSortKey;
    // The name sorts A to Z first; each further click turns the order round.
    SortBy(key, key == SORT_NAME && previous == SORT_NAME && !m_bNameDescending);
    NotifyIfChanged(m_nViewMode, previous, m_bLowerFirst);
}

// The row comes from the mouse position or, from the keyboard, from the selection. It stays -1
// when there is nothing to show a menu for: a click outside the viewport, an empty area, or a
// keyboard request without a selection.
void CFolderView::contextMenuEvent(QContextMenuEvent* event) {
    // The request goes no further up, whether a menu shows or not.
    event->accept();
    QTableView& control = VisibleControl();
    int row = -1;
    QPoint globalPos = event->globalPos();
    if (event->reason() == QContextMenuEvent::Mouse) {
        const QPoint position = control.viewport()->mapFromGlobal(event->globalPos());
        if (control.viewport()->rect().contains(position))
            row = control.indexAt(position).row();
    } else if (control.selectionModel()->hasSelection()) {
        // From the keyboard: the menu of the selected row, at that row.
        const QModelIndex current = control.selectionModel()->selectedRows().value(0);
        row = current.row();
        const QRect cell = control.visualRect(current);
        globalPos = control.viewport()->mapToGlobal(cell.center());
    }
    if (row < 0)
        return; // beside the rows: no menu
    // A click on one of several selected rows keeps them all selected: the
    // clean-up commands act on each.
    const QModelIndex clicked = control.model()->index(row, 0);
    // A click on a row outside the selection replaces the selection with that row, so the menu
    // never acts on rows selected elsewhere.
    if (!control.selectionModel()->isRowSelected(row, QModelIndex()))
        control.selectRow(row);
    // NoUpdate moves the keyboard position to the clicked row and leaves the selection alone.
    control.selectionModel()->setCurrentIndex(clicked, QItemSelectionModel::NoUpdate);
    // Read from the row rather than from m_pSelected: moving the current index with NoUpdate sends
    // no selectionChanged, so m_pSelected may still be another of the selected rows.
    const FolderInfo* folder = FolderOfRow(control, row);
    // Asked anew each time a menu is about to show; with no function set, clean-up is disabled.
    m_folderMenu.SetCleanupEnabled(m_fnCleanupAllowed && m_fnCleanupAllowed());
    if (folder != nullptr)
        m_folderMenu.Popup(*folder, globalPos);
}

// Lets go of what refers to the old folder records: the menu's folder, the selection, the rows of
// both controls and the noted branches. Sorting and measuring wait for the next fill.
void CFolderView::OnTreeReplacing() {
    m_folderMenu.Forget();
    // Called directly, and before m_bFilling goes up, because the selection changes caused by
    // emptying the controls are ignored. Listeners hear of the lost selection once.
    SetSelected(nullptr);
    m_widest.reset();
    const QScopedValueRollback filling(m_bFilling, true);
    m_treeList.RemoveAllItems();
    m_listModel.Reset(nullptr);
    m_bTreeIsNew = true;
    // A new tree opens on its top folder's first level; the old branches go.
    m_setOpened.clear();
    m_bOpenTopLevel = true;
}

// Measures and sorts only while the tree is marked as new, so repeated refills and mode changes
// reuse the order. Null when the source has no tree.
CSortableTree* CFolderView::GetOrderedTree() {
    CSortableTree* tree = m_source.GetTree();
    if (tree != nullptr && m_bTreeIsNew) {
        // Before the sort: in scan order the flat list lies in memory order.
        m_widest = FindWidestFigures(*tree, DigitGroupSeparator());
        SortFolders(*tree, m_nSortKey, m_bLowerFirst, m_names, m_bNameDescending);
        m_bTreeIsNew = false;
    }
    return tree;
}

int CFolderView::FirstColumnWidth(int column) const {
    const FolderColumn& info = GetFolderColumn(column);
    const QHeaderView& header = *m_treeList.horizontalHeader();
    // Measured as the header measures a section: the style's size of the
    // heading with the glyph that the sort column carries.
    QStyleOptionHeader option;
    option.initFrom(&header);
    option.text = QString::fromLatin1(info.m_pszTitle);
    // Each column is measured with the glyph, not just the sorted one, so moving the sort to
    // another column does not squeeze its heading.
    option.icon = m_sortGlyph;
    option.section = column;
    option.fontMetrics = header.fontMetrics();
    const QSize size =
        header.style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), &header);
    // With a configured width of 60 and a measured heading of 71, the result is max(60, 73) = 73.
    // Were this the share column, with a delegate minimum of 90, the next step would raise it to
    // 94.
    int width = std::max(info.m_nWidth, size.width() + 2);
    if (column == SHARE_COLUMN)
        width = std::max(width, CShareBarDelegate::MinimumWidth(m_treeList.fontMetrics()) + 4);
    return width;
}

// Works on the visible control, so the mode must be set first; the resize signal then carries each
// new width to the other control.
void CFolderView::FitFigureColumns() {
    QTableView& control = VisibleControl();
    const QFontMetrics metrics = control.fontMetrics();
    QStyle* style = control.style();
    // The item text's margins, as the style leaves them each side of a cell.
    const int margins =
        2 * (style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &control) + 1) + 2;
    QHeaderView* header = control.horizontalHeader();
    // Columns grow but never shrink here, so a width the user has made larger survives a refill.
    const auto widen = [&](int column, int width) {
        if (header->sectionSize(column) < width)
            header->resizeSection(column, width);
    };
    if (m_widest) {
        // Starts at 1 because column 0 takes its share of the remaining width instead of a fitted
        // one.
        for (int column = 1; column < FOLDER_COLUMN_COUNT; ++column) {
            int width = 0;
            for (const std::string& text : m_widest->m_texts[column])
                if (!text.empty())
                    width =
                        std::max(width, metrics.horizontalAdvance(QString::fromStdString(text)));
            widen(column, width + margins);
        }
    }
    widen(SHARE_COLUMN, CShareBarDelegate::MinimumWidth(metrics) + margins);
    // A fixed pattern of sixteen characters is measured, so no folder's actual time has to be
    // read.
    widen(LAST_CHANGE_COLUMN,
          metrics.horizontalAdvance(QStringLiteral("8888-88-88 88:88")) + margins);
}

// Column 0 is left out, since each control sizes its own first column. The flag stops the echo:
// resizing the other header sends the same signal, which would come straight back here.
void CFolderView::OnSectionResized(const QTableView& from, int column, int width) {
    if (m_bSyncingWidths || column == 0)
        return;
    const QScopedValueRollback syncing(m_bSyncingWidths, true);
    QTableView& other = &from == &m_list ? static_cast<QTableView&>(m_treeList) : m_list;
    if (other.horizontalHeader()->sectionSize(column) != width)
        other.horizontalHeader()->resizeSection(column, width);
}

// Selected rows come in no promised order, so they are sorted into the order on screen: rows 7, 2
// and 5 give the folders of 2, 5 and 7. Rows without a folder record are skipped.
std::vector<const FolderInfo*> CFolderView::GetSelectedFolders() const {
    const QTableView& control =
        m_nViewMode == VIEW_SORTED_LIST ? m_list : static_cast<const QTableView&>(m_treeList);
    std::vector<int> rows;
    for (const QModelIndex& index : control.selectionModel()->selectedRows())
        rows.push_back(index.row());
    std::sort(rows.begin(), rows.end());
    std::vector<const FolderInfo*> folders;
    for (const int row : rows)
        if (const FolderInfo* folder = FolderOfRow(control, row))
            folders.push_back(folder);
    return folders;
}

// The current index can rest on a row that is not selected, for instance after it was deselected
// with the keyboard or mouse. The first selected row reported then stands in for it.
const FolderInfo* CFolderView::SelectedFolderOf(const QTableView& control) const {
    const QModelIndex current = control.selectionModel()->currentIndex();
    const QModelIndexList rows = control.selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    // Of several selected rows, the one the keyboard is on.
    const bool onCurrent =
        current.isValid() && control.selectionModel()->isRowSelected(current.row(), QModelIndex());
    return FolderOfRow(control, onCurrent ? current.row() : rows.front().row());
}

// Only the upper end is checked, so the row must not be negative. In the tree list the row is
// first turned into an item index, as items below a closed ancestor have no row.
const FolderInfo* CFolderView::FolderOfRow(const QTableView& control, int row) const {
    if (&control == &m_list)
        return row < m_listModel.rowCount() ? m_listModel.GetFolder(row) : nullptr;
    if (row >= m_treeList.GetRowCount())
        return nullptr;
    return m_treeList.GetItem(m_treeList.GetRowItem(row)).m_pData;
}

// Changes in the control that is not on top are ignored too. The test is isVisibleTo rather than
// isVisible, so it also holds while the window itself is not shown.
void CFolderView::OnSelectionChanged(const QTableView& control) {
    if (!m_bFilling && control.isVisibleTo(this))
        SetSelected(SelectedFolderOf(control));
}

// The comparison ends the circle between the signal and the controls: Reselect selects a row, that
// reports the same folder, and nothing more is sent. The member is set before the signal, so a
// listener that calls back finds the new value.
void CFolderView::SetSelected(const FolderInfo* folder) {
    if (folder == m_pSelected)
        return;
    m_pSelected = folder;
    emit SelectedFolderChanged(folder);
}

// The folder is stored first, because Reselect works from m_pSelected and the selection change it
// causes then counts as no change.
void CFolderView::SelectFolder(const FolderInfo* folder) {
    SetSelected(folder);
    Reselect();
}

void CFolderView::Reselect() {
    const FolderInfo* folder = m_pSelected;
    if (folder == nullptr)
        return;
    if (m_nViewMode != VIEW_SORTED_LIST) {
        m_treeList.RevealItem(m_treeList.FindItem(folder));
        return;
    }
    // Linear search for the row that shows this record; when none does, the list's selection is
    // left as it is.
    for (int row = 0; row < m_listModel.rowCount(); ++row) {
        if (m_listModel.GetFolder(row) == folder) {
            m_list.selectRow(row);
            m_list.scrollTo(m_listModel.index(row, 0));
            return;
        }
    }
}

QTableView& CFolderView::VisibleControl() {
    if (m_nViewMode == VIEW_SORTED_LIST)
        return m_list;
    return m_treeList;
}

// Clears both headers, because the glyph may still be on the control of an earlier mode. Call it
// while m_nSortKey is still the key whose glyph is showing.
void CFolderView::ClearSortImage() {
    const int column = ColumnOfSortKey(m_nSortKey);
    m_listModel.SetHeaderImage(column, -1);
    m_treeList.GetModel().SetHeaderImage(column, -1);
}

// Marks only the control of the current mode. Name A to Z gets the up glyph; name Z to A and the
// other keys get the down glyph.
void CFolderView::SetSortImage() {
    const int column = ColumnOfSortKey(m_nSortKey);
    // The glyph points the way the values fall: down from the largest, up
    // from A.
    const int image = m_nSortKey == SORT_NAME && !m_bNameDescending ? UP_TRIANGLE : DOWN_TRIANGLE;
    if (m_nViewMode == VIEW_SORTED_LIST)
        m_listModel.SetHeaderImage(column, image);
    else
        m_treeList.GetModel().SetHeaderImage(column, image);
}

void CFolderView::ShowTreeList() {
    m_pStack->setCurrentWidget(&m_treeList);
}

void CFolderView::ShowList() {
    m_pStack->setCurrentWidget(&m_list);
}

// Takes the values from before the change and sends one signal, however many of the three differ.
void CFolderView::NotifyIfChanged(ViewMode mode, SortKey key, bool lowerFirst) {
    if (mode != m_nViewMode || key != m_nSortKey || lowerFirst != m_bLowerFirst)
        emit StateChanged();
}
