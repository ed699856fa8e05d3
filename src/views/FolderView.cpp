#include "views/FolderView.h"

#include "app/CommandIds.h"
#include "model/Tree.h"
#include "platform/IconKind.h"
#include "platform/Icons.h"
#include "views/FolderColumns.h"
#include "views/ImageStrip.h"
#include "views/ReportView.h"

#include <QContextMenuEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <string_view>

namespace {

// The wait cursor for the lifetime of a fill.
class CWaitCursor {
public:
    CWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~CWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    CWaitCursor(const CWaitCursor&) = delete;
    CWaitCursor& operator=(const CWaitCursor&) = delete;
};

// No repainting of a control while its rows are being replaced.
class CRedrawOff {
public:
    explicit CRedrawOff(QWidget& widget) : m_widget(widget) { m_widget.setUpdatesEnabled(false); }
    ~CRedrawOff() { m_widget.setUpdatesEnabled(true); }
    CRedrawOff(const CRedrawOff&) = delete;
    CRedrawOff& operator=(const CRedrawOff&) = delete;

private:
    QWidget& m_widget;
};

constexpr int DOWN_TRIANGLE = 1; // image 1 of the header glyphs

std::vector<QIcon> KindIcons() {
    std::vector<QIcon> icons;
    for (std::int32_t kind = 0; kind < ICON_KIND_COUNT; ++kind)
        icons.push_back(IconForKind(kind));
    return icons;
}

std::vector<QIcon> HeaderImages() {
    // The grey background has no red, so the whole glyph is drawn.
    std::vector<QIcon> icons;
    for (const QPixmap& image : LoadImageStrip(HEADER_GLYPHS_RESOURCE, 16))
        icons.emplace_back(image);
    return icons;
}

} // namespace

CFolderView::CFolderView(QWidget* parent) : QWidget(parent), m_treeList(this), m_list(this) {
    SetUpReportView(m_list);
    m_list.setModel(&m_listModel);
    m_list.hide();

    for (int column = 0; column < FOLDER_COLUMN_COUNT; ++column) {
        const FolderColumn& info = GetFolderColumn(column);
        const QString title = QString::fromLatin1(info.m_pszTitle);
        m_treeList.InsertColumn(column, title, info.m_nWidth, info.m_nAlignment);
        m_listModel.InsertColumn(column, title, info.m_nAlignment);
        m_list.setColumnWidth(column, info.m_nWidth);
    }
    m_treeList.SetCellTextFunction(&FolderCellText);

    const std::vector<QIcon> icons = KindIcons();
    m_treeList.SetSmallIcons(icons);
    m_listModel.SetSmallIcons(icons);

    m_nViewMode = VIEW_SORTED_TREE;
    const std::vector<QIcon> headerImages = HeaderImages();
    m_treeList.GetModel().SetHeaderImages(headerImages);
    m_listModel.SetHeaderImages(headerImages);
    SetSortImage();

    for (QHeaderView* header : {m_treeList.horizontalHeader(), m_list.horizontalHeader()}) {
        // The header reports left-button clicks only.
        connect(header, &QHeaderView::sectionClicked, this,
                [this](int column) { OnHeaderItemClick(column, 0); });
    }
    m_treeList.show();
    theApp.AddTreeObserver(this);
}

CFolderView::~CFolderView() {
    theApp.RemoveTreeObserver(this);
    m_list.setModel(nullptr);
}

bool CFolderView::OnCmdMsg(unsigned id) {
    switch (id) {
    case ID_VIEW_REFRESH:
        OnRefresh();
        return true;
    case ID_VIEW_TREE:
        OnViewTree();
        return true;
    case ID_VIEW_SORTED_TREE:
        OnViewSortedTree();
        return true;
    case ID_VIEW_SORTED_LIST:
        OnViewSortedList();
        return true;
    case ID_SORT_LOWER_FIRST:
        OnLowerFirst();
        return true;
    case ID_SORT_SUBFOLDERS:
        OnSortSubfolders();
        return true;
    case ID_SORT_FILES:
        OnSortFiles();
        return true;
    case ID_SORT_SIZE:
        OnSortSize();
        return true;
    case ID_SORT_USED_SIZE:
        OnSortUsedSize();
        return true;
    case ID_SORT_FILES_SIZE:
        OnSortFilesSize();
        return true;
    case ID_SORT_FILES_USED_SIZE:
        OnSortFilesUsedSize();
        return true;
    default:
        return false;
    }
}

bool CFolderView::OnUpdateCmdUI(CCmdUI& ui) {
    switch (ui.m_nID) {
    case ID_VIEW_TREE:
        OnUpdateViewTree(ui);
        return true;
    case ID_VIEW_SORTED_TREE:
        OnUpdateViewSortedTree(ui);
        return true;
    case ID_VIEW_SORTED_LIST:
        OnUpdateViewSortedList(ui);
        return true;
    case ID_SORT_LOWER_FIRST:
        OnUpdateLowerFirst(ui);
        return true;
    case ID_SORT_SUBFOLDERS:
        OnUpdateSortSubfolders(ui);
        return true;
    case ID_SORT_FILES:
        OnUpdateSortFiles(ui);
        return true;
    case ID_SORT_SIZE:
        OnUpdateSortSize(ui);
        return true;
    case ID_SORT_USED_SIZE:
        OnUpdateSortUsedSize(ui);
        return true;
    case ID_SORT_FILES_SIZE:
        OnUpdateSortFilesSize(ui);
        return true;
    case ID_SORT_FILES_USED_SIZE:
        OnUpdateSortFilesUsedSize(ui);
        return true;
    default:
        return false;
    }
}

void CFolderView::FillTree() {
    CSortableTree* tree = GetOrderedTree();
    CWaitCursor wait;
    ClearSortImage();
    m_nViewMode = VIEW_TREE;
    m_treeList.RemoveAllItems();
    if (tree == nullptr)
        return;

    CRedrawOff redrawOff(m_treeList);
    m_treeList.ReserveItems(tree->GetNodeCount());
    for (CPreorderIterator it = tree->Begin(); it != tree->End(); ++it) {
        const FolderInfo* folder = it.GetData();
        // The root "/" has no last component: it shows its path, as a drive would.
        if (folder->GetName().empty())
            m_treeList.AddItem(folder->GetPath(), folder->m_nIconIndex, it.m_nDepth, folder);
        else
            m_treeList.AddItem(folder->GetName(), folder->m_nIconIndex, it.m_nDepth, folder);
    }
}

void CFolderView::FillSortedTree() {
    CSortableTree* tree = GetOrderedTree();
    CWaitCursor wait;
    SetSortImage();
    m_nViewMode = VIEW_SORTED_TREE;
    m_treeList.RemoveAllItems();
    if (tree == nullptr)
        return;

    const CPreorderIterator root = tree->Begin();
    CRedrawOff redrawOff(m_treeList);
    if (root != tree->End()) {
        m_treeList.ReserveItems(tree->GetNodeCount());
        // The root row shows the stored path of the scanned root, not its last component.
        const FolderInfo* folder = root.GetData();
        m_treeList.AddItem(folder->GetPath(), folder->m_nIconIndex, root.m_nDepth, folder);
        FillChildren(*tree, root, 1);
    }
}

void CFolderView::FillChildren(const CSortableTree& tree, const CTreeIterator& parent,
                               std::int32_t depth) {
    // Pre-order over the child vectors with a stack of its own, so a deep
    // chain of folders cannot exhaust the call stack.
    struct Level {
        CVectorIterator m_it;
        CVectorIterator m_end;
    };
    std::vector<Level> levels;
    levels.push_back({tree.ChildrenBegin(parent), tree.ChildrenEnd(parent)});
    while (!levels.empty()) {
        Level& level = levels.back();
        if (level.m_it == level.m_end) {
            levels.pop_back();
            continue;
        }
        const CTreeIterator child(level.m_it.GetNode());
        ++level.m_it;
        const FolderInfo* folder = child.GetData();
        const auto indent = depth + static_cast<std::int32_t>(levels.size()) - 1;
        m_treeList.AddItem(folder->GetName(), folder->m_nIconIndex, indent, folder);
        levels.push_back({tree.ChildrenBegin(child), tree.ChildrenEnd(child)});
    }
}

void CFolderView::FillSortedList() {
    CSortableTree* tree = GetOrderedTree();
    CWaitCursor wait;
    SetSortImage();
    m_nViewMode = VIEW_SORTED_LIST;
    m_treeList.RemoveAllItems();
    CRedrawOff redrawOff(m_list);
    m_listModel.Reset(tree);
}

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
    m_nViewMode = VIEW_SORTED_TREE;
    FillSortedTree();
}

void CFolderView::OnViewSortedList() {
    ShowList();
    m_nViewMode = VIEW_SORTED_LIST;
    FillSortedList();
}

void CFolderView::SortBy(SortKey key) {
    if (m_nSortKey == key)
        return;
    ClearSortImage();
    m_nSortKey = key;
    SetSortImage();
    if (CSortableTree* tree = theApp.GetTree()) {
        tree->SortChildren(key);
        tree->SortList(key, m_bLowerFirst);
        m_bTreeIsNew = false;
    }
    OnRefresh();
}

void CFolderView::OnLowerFirst() {
    m_bLowerFirst = !m_bLowerFirst;
    CSortableTree* tree = theApp.GetTree();
    if (tree != nullptr && !m_bTreeIsNew)
        tree->SortList(m_nSortKey, m_bLowerFirst);
    // A new tree gets the whole order, with the new flag, from the refill.
    OnRefresh();
}

void CFolderView::OnUpdateLowerFirst(CCmdUI& ui) const {
    ui.Enable(m_nViewMode == VIEW_SORTED_LIST);
    ui.SetCheck(m_bLowerFirst);
}

void CFolderView::UpdateViewMode(CCmdUI& ui, ViewMode mode) const {
    ui.Enable(true);
    ui.SetRadio(m_nViewMode == mode);
}

void CFolderView::UpdateSortKey(CCmdUI& ui, SortKey key) const {
    ui.Enable(m_nViewMode != VIEW_TREE);
    ui.SetRadio(m_nSortKey == key);
}

void CFolderView::OnHeaderItemClick(int column, int button) {
    if (button != 0)
        return;
    // A click sorts whatever the enabled state of the menu items, in every mode.
    SortKey key = SORT_SIZE;
    if (SortKeyOfColumn(column, key))
        SortBy(key);
}

void CFolderView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_treeList.setGeometry(rect());
    m_list.setGeometry(rect());
}

void CFolderView::contextMenuEvent(QContextMenuEvent* event) {
    // No context menu, and the request goes no further up.
    event->accept();
}

void CFolderView::OnTreeReplacing() {
    m_treeList.RemoveAllItems();
    m_listModel.Reset(nullptr);
    m_bTreeIsNew = true;
}

CSortableTree* CFolderView::GetOrderedTree() {
    CSortableTree* tree = theApp.GetTree();
    if (tree != nullptr && m_bTreeIsNew) {
        tree->SortChildren(m_nSortKey);
        tree->SortList(m_nSortKey, m_bLowerFirst);
        m_bTreeIsNew = false;
    }
    return tree;
}

void CFolderView::ClearSortImage() {
    const int column = ColumnOfSortKey(m_nSortKey);
    m_listModel.SetHeaderImage(column, -1);
    m_treeList.GetModel().SetHeaderImage(column, -1);
}

void CFolderView::SetSortImage() {
    const int column = ColumnOfSortKey(m_nSortKey);
    if (m_nViewMode == VIEW_SORTED_LIST)
        m_listModel.SetHeaderImage(column, DOWN_TRIANGLE);
    else
        m_treeList.GetModel().SetHeaderImage(column, DOWN_TRIANGLE);
}

void CFolderView::ShowTreeList() {
    if (!m_treeList.isVisibleTo(this)) {
        m_list.hide();
        m_treeList.show();
    }
}

void CFolderView::ShowList() {
    if (!m_list.isVisibleTo(this)) {
        m_treeList.hide();
        m_list.show();
    }
}
