#pragma once

#include "views/ReportView.h"
#include "views/TreeListDelegate.h"
#include "views/TreeListItem.h"
#include "views/TreeListModel.h"

#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

// A list in report mode whose rows open and close like a tree. Every item is
// a record in m_items, in pre-order, with its depth as indent; an item has a
// row only while all its ancestors are expanded, and rows appear in item
// order. Right after filling only the top-level items have rows.
//
// The columns other than the first are formatted from the item's folder
// record (through the cell-text function) when a row is drawn; texts given
// through SetColumnText are kept aside and take precedence. Items that point
// at folder records must be removed (RemoveAllItems) before those records go.
class CFolderTreeList : public CReportTableView {
    Q_OBJECT

public:
    using CellTextFunction = QString (*)(const FolderInfo& folder, int column);

    explicit CFolderTreeList(QWidget* parent = nullptr);
    ~CFolderTreeList() override;

    // Columns and icons are the owner's; all columns come before the first item.
    void InsertColumn(int column, const QString& title, int width, Qt::Alignment alignment);
    void SetSmallIcons(std::vector<QIcon> icons) { m_model.SetSmallIcons(std::move(icons)); }
    void SetCellTextFunction(CellTextFunction function) { m_pfnCellText = function; }
    CTreeListModel& GetModel() { return m_model; }
    const CTreeListModel& GetModel() const { return m_model; }

    // Filling: RemoveAllItems, then AddItem for every item in pre-order.
    void ReserveItems(std::size_t count) { m_items.reserve(count); }
    int AddItem(std::string_view text, std::int32_t image, std::int32_t indent,
                const FolderInfo* data = nullptr);
    void SetColumnText(int index, int column, const QString& text);
    void RemoveAllItems();

    // Inserts the row of item `index` at `row`; returns that row.
    int InsertItemRow(int row, int index, const TreeListItem& item);
    // Expands item `index`, whose row is `row` on entry, and shows its
    // descendants that are not below a collapsed one (all of them when
    // `recursive`, which marks them expanded too). On return `row` is the
    // row after the last one shown. Returns the first item after the item's
    // descendants.
    int ExpandItem(int index, bool recursive, int& row);
    // Collapses item `index` at `row` and removes the rows of its descendants,
    // which keep their own flags.
    void CollapseItem(int index, int row);

    // Toggles as the mouse and the keys do them: one batch of rows each.
    void ExpandRow(int row, bool recursive);
    void CollapseRow(int row);

    int GetItemCount() const { return static_cast<int>(m_items.size()); }
    const TreeListItem& GetItem(int index) const {
        return m_items[static_cast<std::size_t>(index)];
    }
    QString GetCellText(int index, int column) const;
    // The name as drawn: on one line, control characters shown as symbols.
    QString GetShownName(int index) const;
    // True when the item has descendants; only such items show a glyph.
    bool HasChildren(int index) const {
        return index + 1 < GetItemCount() &&
               GetItem(index + 1).m_nIndent > GetItem(index).m_nIndent;
    }
    int GetRowCount() const { return m_model.GetRowCount(); }
    int GetRowItem(int row) const { return m_model.GetRowItem(row); }
    int FindItemRow(int index) const { return m_model.FindItemRow(index); }
    // The first selected row, or -1.
    int GetSelectedRow() const;
    // The item that shows `folder`, or -1.
    int FindItem(const FolderInfo* folder) const;
    // Opens the ancestors of item `index` that are closed, so that it has a
    // row, then selects that row and scrolls it into view.
    void RevealItem(int index);
    // Where a row's state glyph and icon are drawn, in viewport coordinates.
    QRect GetGlyphRect(int row) const;
    QRect GetIconRect(int row) const;
    // Bytes held for the items and rows (not counting the folder records).
    std::size_t GetMemoryUsage() const;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    void OnClick(const QPoint& position);
    // True when `position` is on the state glyph of the row at `row`.
    bool IsOnGlyph(const QPoint& position, int row) const;
    void ToggleRow(int row);
    // True when the key was handled and must not reach the default processing.
    bool OnKeyDown(const QKeyEvent& event);
    void OnChar(const QString& text);
    int FindParent(int index) const;
    void SelectRow(int row);
    static std::uint64_t TextKey(int index, int column) {
        return (static_cast<std::uint64_t>(index) << 16) | static_cast<std::uint16_t>(column);
    }

    std::vector<TreeListItem> m_items;
    std::unordered_map<std::uint64_t, QString> m_mapTexts; // texts set through SetColumnText
    CellTextFunction m_pfnCellText = nullptr;
    CTreeListModel m_model;
    CTreeListDelegate m_delegate;                  // draws the first cell with the state glyphs
    std::vector<std::int32_t>* m_pBatch = nullptr; // rows collected by ExpandItem
    int m_nBatchRow = 0;
    bool m_bDoubleClick = false;
};
