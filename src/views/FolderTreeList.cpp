/*
 * Shows a folder tree as a flat table whose rows come and go as items open and close. m_items
 * holds every item in pre-order with its indent, while the model holds the item index of each row
 * now shown. Parents and descendants are worked out from the indents alone, so items must be added
 * parent first, each followed by its whole subtree. Mouse and key handlers all end in ExpandRow,
 * CollapseRow or SelectRow, which turn rows into items and change the model.
 */
#include "views/FolderTreeList.h"

#include "views/ControlMarks.h"
#include "views/ImageStrip.h"
#include "views/NameText.h"
#include "views/ReportView.h"

#include <QFile>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <algorithm>
#include <limits>

CFolderTreeList::CFolderTreeList(QWidget* parent)
    : CReportTableView(parent), m_model(*this),
      m_delegate(LoadImageStrip(STATE_GLYPHS_RESOURCE, CTreeListDelegate::IMAGE_SIZE)) {
    SetUpReportView(*this);
    setModel(&m_model);
    setItemDelegateForColumn(0, &m_delegate);
}

CFolderTreeList::~CFolderTreeList() {
    // The view must let go of the model and the delegate before they go.
    setItemDelegateForColumn(0, nullptr);
    setModel(nullptr);
}

void CFolderTreeList::InsertColumn(int column, const QString& title, int width,
                                   Qt::Alignment alignment) {
    m_model.InsertColumn(column, title, alignment);
    // Set once the model has the column. A number outside the table goes to the nearest column:
    // with three columns, 9 sets the width of column 2.
    setColumnWidth(std::clamp(column, 0, m_model.columnCount() - 1), width);
}

int CFolderTreeList::AddItem(std::string_view text, std::int32_t image, std::int32_t indent,
                             const FolderInfo* data) {
    const int index = GetItemCount();
    // New items start collapsed, so only those at indent 0 get a row now; deeper ones get theirs
    // when their ancestors open.
    m_items.push_back(TreeListItem{std::string(text), data, indent, image, true});
    if (indent == 0)
        m_model.InsertRows(GetRowCount(), {index});
    return index;
}

void CFolderTreeList::SetColumnText(int index, int column, const QString& text) {
    // The name is kept in the item as raw bytes. Texts of other columns go to a map that
    // GetCellText asks before the callback, so a text set here overrides the computed one.
    if (column == 0)
        m_items[static_cast<std::size_t>(index)].m_strText = NameOfText(text);
    else
        m_mapTexts[TextKey(index, column)] = text;
    m_model.RowChanged(FindItemRow(index));
}

void CFolderTreeList::RemoveAllItems() {
    // The rows go first, because they are indexes into m_items. Swapping with empty containers
    // gives the memory back, which clear need not do.
    m_model.RemoveAllRows();
    std::vector<TreeListItem>().swap(m_items);
    std::unordered_map<std::uint64_t, QString>().swap(m_mapTexts);
}

int CFolderTreeList::InsertItemRow(int row, int index, const TreeListItem&) {
    // The row reads its texts and glyph from the record when it is drawn.
    if (m_pBatch != nullptr) {
        // While ExpandItem collects a batch, the index is only noted; the model gets all of them
        // in one call at the end.
        m_pBatch->push_back(index);
        return row;
    }
    m_model.InsertRows(row, {index});
    return row;
}

// Opens the item at `index`, whose row is `row`. Returns the index of the first item after its
// subtree and moves `row` to the row after the last one inserted: from row 2 with three rows
// shown, `row` becomes 6.
int CFolderTreeList::ExpandItem(int index, bool recursive, int& row) {
    const int count = GetItemCount();
    TreeListItem& item = m_items[static_cast<std::size_t>(index)];
    item.m_bCollapsed = false;
    const std::int32_t level = item.m_nIndent;

    // The rows shown go in as one batch at the end. A collapsed item's
    // descendants are skipped: `hiddenBelow` is its indent while inside its run.
    std::vector<std::int32_t> batch;
    m_pBatch = &batch;
    const int firstRow = row + 1;
    constexpr std::int32_t NONE = std::numeric_limits<std::int32_t>::max();
    std::int32_t hiddenBelow = NONE;
    int next = index + 1;
    // In pre-order the descendants are exactly the run of deeper items that follows, so the first
    // item at `level` or above ends it.
    for (; next < count && m_items[static_cast<std::size_t>(next)].m_nIndent > level; ++next) {
        TreeListItem& descendant = m_items[static_cast<std::size_t>(next)];
        // With a collapsed item at indent 2, the items at 3 and deeper are passed over; the next
        // one at 2 or less ends the skipping.
        if (descendant.m_nIndent > hiddenBelow)
            continue;
        hiddenBelow = NONE;
        // Opened before the test below, so a recursive expand hides nothing.
        if (recursive)
            descendant.m_bCollapsed = false;
        InsertItemRow(firstRow + static_cast<int>(batch.size()), next, descendant);
        if (descendant.m_bCollapsed)
            hiddenBelow = descendant.m_nIndent;
    }
    // Reset before the model is called, so that InsertItemRow inserts directly again.
    m_pBatch = nullptr;
    row = firstRow + static_cast<int>(batch.size());
    m_model.InsertRows(firstRow, batch);
    return next;
}

// Only this item's flag changes. Open descendants keep theirs, so a later plain expand brings back
// the same rows below it.
void CFolderTreeList::CollapseItem(int index, int row) {
    TreeListItem& item = m_items[static_cast<std::size_t>(index)];
    item.m_bCollapsed = true;
    const std::int32_t level = item.m_nIndent;
    int end = row + 1;
    // Rows at indents 1, 2, 3, 1 with the first one collapsed: the scan stops at the last, and two
    // rows are removed.
    while (end < GetRowCount() && GetItem(GetRowItem(end)).m_nIndent > level)
        ++end;
    m_model.RemoveRows(row + 1, end - row - 1);
}

void CFolderTreeList::ExpandRow(int row, bool recursive) {
    if (row < 0 || row >= GetRowCount())
        return;
    setUpdatesEnabled(false);
    const int index = GetRowItem(row);
    // An open item's rows are there already: they go first, so that none
    // is shown twice.
    if (!GetItem(index).m_bCollapsed)
        CollapseItem(index, row);
    // A copy, because ExpandItem moves it past the new rows while `row` is still needed below.
    int counter = row;
    ExpandItem(index, recursive, counter);
    setUpdatesEnabled(true);
    m_model.RowChanged(row);
}

void CFolderTreeList::CollapseRow(int row) {
    if (row < 0 || row >= GetRowCount())
        return;
    setUpdatesEnabled(false);
    CollapseItem(GetRowItem(row), row);
    setUpdatesEnabled(true);
    m_model.RowChanged(row);
}

QString CFolderTreeList::GetCellText(int index, int column) const {
    const TreeListItem& item = GetItem(index);
    if (column == 0)
        return TextOfName(item.m_strText);
    if (!m_mapTexts.empty()) {
        auto it = m_mapTexts.find(TextKey(index, column));
        if (it != m_mapTexts.end())
            return it->second;
    }
    if (item.m_pData != nullptr && m_pfnCellText != nullptr)
        return m_pfnCellText(*item.m_pData, column);
    return {};
}

QString CFolderTreeList::GetShownName(int index) const {
    // Only a name that holds control characters pays for a marked copy.
    const std::string& name = GetItem(index).m_strText;
    if (!HasControlCharacters(name))
        return TextOfName(name);
    return TextOfName(MarkControlCharacters(name));
}

int CFolderTreeList::GetSelectedRow() const {
    const QModelIndexList rows = selectionModel()->selectedRows();
    // The selection model gives the rows in no fixed order, so the topmost is looked for; -1 when
    // none is selected.
    int first = -1;
    for (const QModelIndex& index : rows)
        if (first < 0 || index.row() < first)
            first = index.row();
    return first;
}

int CFolderTreeList::FindItem(const FolderInfo* folder) const {
    // Items may carry no folder, and a null would match the first of those.
    if (folder == nullptr)
        return -1;
    const auto found =
        std::find_if(m_items.begin(), m_items.end(),
                     [folder](const TreeListItem& item) { return item.m_pData == folder; });
    return found != m_items.end() ? static_cast<int>(found - m_items.begin()) : -1;
}

void CFolderTreeList::RevealItem(int index) {
    if (index < 0 || index >= GetItemCount())
        return;
    // The ancestors from the top down: each one's row exists once the one
    // above it is open.
    std::vector<int> ancestors;
    // Gathered from the nearest ancestor up and then walked in reverse. Each row is looked up just
    // before its use, since every expand shifts the rows below it.
    for (int parent = FindParent(index); parent >= 0; parent = FindParent(parent))
        ancestors.push_back(parent);
    for (auto it = ancestors.rbegin(); it != ancestors.rend(); ++it)
        if (GetItem(*it).m_bCollapsed)
            ExpandRow(FindItemRow(*it), false);
    const int row = FindItemRow(index);
    if (row < 0)
        return;
    const QModelIndex cell = m_model.index(row, 0);
    selectionModel()->setCurrentIndex(cell, QItemSelectionModel::ClearAndSelect |
                                                QItemSelectionModel::Rows);
    scrollTo(cell);
}

QRect CFolderTreeList::GetGlyphRect(int row) const {
    const QRect cell = visualRect(m_model.index(row, 0));
    return CTreeListDelegate::GlyphRect(cell, GetItem(GetRowItem(row)).m_nIndent);
}

QRect CFolderTreeList::GetIconRect(int row) const {
    const QRect cell = visualRect(m_model.index(row, 0));
    return CTreeListDelegate::IconRect(cell, GetItem(GetRowItem(row)).m_nIndent);
}

std::size_t CFolderTreeList::GetMemoryUsage() const {
    std::size_t bytes = m_items.capacity() * sizeof(TreeListItem) + m_model.GetMemoryUsage();
    // Short texts lie inside the string object, already counted with the items; only longer ones
    // have a heap block, with one byte for the terminator.
    for (const TreeListItem& item : m_items)
        if (item.m_strText.capacity() > std::string().capacity())
            bytes += item.m_strText.capacity() + 1;
    for (const auto& [key, text] : m_mapTexts)
        bytes += sizeof(key) + sizeof(text) + 2 * static_cast<std::size_t>(text.capacity()) + 16;
    return bytes;
}

void CFolderTreeList::keyPressEvent(QKeyEvent* event) {
    // A key handled here must not reach the base class, which would move the current cell as well.
    // Other keys go to OnChar and then on to the base class.
    if (OnKeyDown(*event)) {
        event->accept();
        return;
    }
    OnChar(event->text());
    CReportTableView::keyPressEvent(event);
}

void CFolderTreeList::mouseReleaseEvent(QMouseEvent* event) {
    CReportTableView::mouseReleaseEvent(event);
    // A double click arrives as press, release, double click, release. The flag is read and
    // cleared here, so it swallows only the last release and the next click counts again.
    const bool afterDoubleClick = m_bDoubleClick;
    m_bDoubleClick = false;
    // The second click of a double click is not a click of its own.
    if (event->button() == Qt::LeftButton && !afterDoubleClick)
        OnClick(event->position().toPoint());
}

void CFolderTreeList::mouseDoubleClickEvent(QMouseEvent* event) {
    m_bDoubleClick = true;
    CReportTableView::mouseDoubleClickEvent(event);
    if (event->button() != Qt::LeftButton)
        return;
    // A double click toggles the row like its glyph; on the glyph itself the
    // first click has toggled it already.
    const QPoint position = event->position().toPoint();
    const QModelIndex index = indexAt(position);
    if (index.isValid() && !IsOnGlyph(position, index.row()))
        ToggleRow(index.row());
}

bool CFolderTreeList::IsOnGlyph(const QPoint& position, int row) const {
    // Left of the glyph lies the indentation, right of it the icon and the name.
    if (indexAt(position).column() != 0)
        return false;
    // The band reaches from the glyph's left edge to the icon's, both edges excluded, so the gap
    // between the two counts as glyph.
    return position.x() > GetGlyphRect(row).left() && position.x() < GetIconRect(row).left();
}

void CFolderTreeList::ToggleRow(int row) {
    if (GetItem(GetRowItem(row)).m_bCollapsed)
        ExpandRow(row, false);
    else
        CollapseRow(row);
}

void CFolderTreeList::OnClick(const QPoint& position) {
    const QModelIndex index = indexAt(position);
    if (index.isValid() && IsOnGlyph(position, index.row()))
        ToggleRow(index.row());
}

bool CFolderTreeList::OnKeyDown(const QKeyEvent& event) {
    const int key = event.key();
    // Plus and minus of the main keyboard act as the keypad's (Shift may be
    // needed to type them); with Ctrl, Alt or Meta they are shortcuts.
    const bool plain =
        !(event.modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const bool handled = key == Qt::Key_Left || key == Qt::Key_Right ||
                         (plain && (key == Qt::Key_Plus || key == Qt::Key_Minus ||
                                    key == Qt::Key_Return || key == Qt::Key_Enter));
    // With several rows selected, the topmost one takes the key. With none, the key is left to the
    // base class.
    const int row = GetSelectedRow();
    if (!handled || row < 0)
        return false;

    const int index = GetRowItem(row);
    const TreeListItem& item = GetItem(index);
    switch (key) {
    case Qt::Key_Left:
        // Left closes an open item first; pressed again, it goes to the parent. An item that was
        // never opened goes to its parent at once, and one at the top level stays.
        if (!item.m_bCollapsed) {
            CollapseRow(row);
        } else if (const int parent = FindParent(index); parent >= 0) {
            SelectRow(FindItemRow(parent));
        }
        break;
    case Qt::Key_Right:
        // Right opens the item first; pressed again, it goes to the first child, which lies on the
        // very next row because the item is open. Without children the next item is no deeper, and
        // nothing moves.
        if (item.m_bCollapsed)
            ExpandRow(row, false);
        else if (index + 1 < GetItemCount() && GetItem(index + 1).m_nIndent > item.m_nIndent)
            SelectRow(row + 1);
        break;
    case Qt::Key_Plus:
        // Plus only opens and Minus only closes, so repeating either changes nothing, while Return
        // toggles each time.
        if (item.m_bCollapsed)
            ExpandRow(row, false);
        break;
    case Qt::Key_Minus:
        if (!item.m_bCollapsed)
            CollapseRow(row);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        ToggleRow(row);
        break;
    }
    // Also when nothing changed, so that the base class does not act on the key.
    return true;
}

void CFolderTreeList::OnChar(const QString& text) {
    if (text != QStringLiteral("*"))
        return;
    // An asterisk opens the whole subtree, but only from a collapsed row; an open one is left as
    // it is.
    const int row = GetSelectedRow();
    if (row >= 0 && GetItem(GetRowItem(row)).m_bCollapsed)
        ExpandRow(row, true);
}

int CFolderTreeList::FindParent(int index) const {
    const std::int32_t indent = GetItem(index).m_nIndent;
    // The nearest earlier item with a smaller indent: for indents 0, 1, 2, 2 the last item passes
    // its sibling and finds the one at 1. Top-level items give -1.
    for (int parent = index - 1; parent >= 0; --parent)
        if (GetItem(parent).m_nIndent < indent)
            return parent;
    return -1;
}

void CFolderTreeList::SelectRow(int row) {
    if (row < 0)
        return;
    // Selected and focused, but not scrolled into view.
    const bool scroll = hasAutoScroll();
    // Making an index current scrolls to it while auto-scroll is on, so it is off for this call
    // and then put back as it was.
    setAutoScroll(false);
    selectionModel()->setCurrentIndex(m_model.index(row, 0), QItemSelectionModel::ClearAndSelect |
                                                                 QItemSelectionModel::Rows);
    setAutoScroll(scroll);
}
