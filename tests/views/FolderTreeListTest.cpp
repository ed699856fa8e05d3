/*
 * Exercises the tree list widget through its own calls, simulated keys and clicks, and the pixels
 * it paints. The widget keeps a flat pre-order array of items, whose indents alone define the
 * tree, and gives table rows only to items whose ancestors are all expanded. Item indexes
 * therefore stay fixed after a fill while row numbers shift with each toggle, so the helpers look
 * both up afresh by name. Expected states are written as the names of the rows plus a string with
 * one glyph per row, '-' for expanded and '+' for collapsed.
 */
#include "views/FolderTreeList.h"

#include "ViewTestTrees.h"

#include <QHeaderView>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// Items in pre-order with their indents; two top-level items.
const std::vector<std::pair<const char*, int>> ITEMS = {
    {"R", 0}, {"A", 1}, {"A1", 2}, {"X", 3}, {"A2", 2}, {"B", 1}, {"C", 1}, {"S", 0}, {"S1", 1},
};

// Each test gets its own instance and so a freshly filled, fully collapsed list.
class FolderTreeListTest : public ::testing::Test {
protected:
    // The columns come first because the items' texts belong to them. The wait for exposure
    // matters to the tests that click or read pixels, which need real geometry.
    void SetUp() override {
        m_list.InsertColumn(0, "Folder", 300, Qt::AlignLeft);
        m_list.InsertColumn(1, "Size", 75, Qt::AlignRight);
        Fill();
        m_list.resize(700, 400);
        m_list.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }

    // Clears before it adds, so the indexes start at 0 again. ITEMS must stay in pre-order: an
    // item's parent is the nearest earlier one with a smaller indent.
    void Fill() {
        m_list.RemoveAllItems();
        for (const auto& [name, indent] : ITEMS)
            m_list.AddItem(name, 0, indent);
    }

    // Finds an item whether or not it has a row. The names in ITEMS are unique, so the first match
    // is the only one; -1 means there is none.
    int Item(const std::string& name) const {
        for (int index = 0; index < m_list.GetItemCount(); ++index)
            if (m_list.GetItem(index).m_strText == name)
                return index;
        return -1;
    }
    // Meant for items that have a row, so the ancestors must be expanded first.
    int Row(const std::string& name) const { return m_list.FindItemRow(Item(name)); }
    // Opens one level; passing true instead opens the whole subtree.
    void Expand(const std::string& name) { m_list.ExpandRow(Row(name), false); }
    // Sets the current cell along with the selection and replaces any earlier selection, so that
    // the key tests start from one selected row with the current cell in column 0.
    void Select(const std::string& name) {
        m_list.selectionModel()->setCurrentIndex(m_list.model()->index(Row(name), 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    }
    // Goes from row to item before reading the name, as the two numbers differ once a collapsed
    // item hides others. An empty string means no selection.
    std::string Selected() const {
        const int row = m_list.GetSelectedRow();
        return row < 0 ? "" : m_list.GetItem(m_list.GetRowItem(row)).m_strText;
    }
    Names Rows() const { return ColumnTexts(m_list); }
    // Goes to the viewport, which receives a scroll area's mouse events and in whose coordinates
    // the glyph and icon rectangles are given.
    void Click(const QPoint& position) {
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, Qt::NoModifier, position);
    }

    CFolderTreeList m_list;
};

TEST_F(FolderTreeListTest, AfterAFillOnlyTopLevelItemsHaveRowsAllCollapsed) {
    EXPECT_EQ(m_list.GetItemCount(), 9);
    EXPECT_EQ(Rows(), (Names{"R", "S"}));
    EXPECT_EQ(Glyphs(m_list), "++");
}

TEST_F(FolderTreeListTest, AddItemReturnsConsecutiveIndexes) {
    m_list.RemoveAllItems();
    EXPECT_EQ(m_list.AddItem("a", 0, 0), 0);
    EXPECT_EQ(m_list.AddItem("b", 0, 1), 1);
    EXPECT_EQ(m_list.AddItem("c", 0, 0), 2);
    // "b" has an index but no row, because its parent "a" starts collapsed.
    EXPECT_EQ(Rows(), (Names{"a", "c"}));
}

TEST_F(FolderTreeListTest, ALeafShowsThePlusAndExpandingItShowsNothingButTheMinus) {
    Expand("R");
    // C has no children, so its flag flips and the row list stays the same: only the fourth glyph
    // changes.
    Expand("C");
    EXPECT_EQ(Rows(), (Names{"R", "A", "B", "C", "S"}));
    EXPECT_EQ(Glyphs(m_list), "-++-+");
}

TEST_F(FolderTreeListTest, OpenSubtreesSurviveACollapseOfTheirAncestor) {
    Expand("R");
    Expand("A");
    Expand("A1");
    // Collapsing R takes the rows below it away but leaves the flags of A and A1 alone, so
    // expanding R alone brings X back.
    m_list.CollapseRow(Row("R"));
    EXPECT_EQ(Rows(), (Names{"R", "S"}));
    EXPECT_FALSE(m_list.GetItem(Item("A")).m_bCollapsed);
    Expand("R");
    EXPECT_EQ(Rows(), (Names{"R", "A", "A1", "X", "A2", "B", "C", "S"}));
    EXPECT_EQ(Glyphs(m_list), "---+++++");
}

TEST_F(FolderTreeListTest, ExpandItemReturnsTheItemAfterTheSubtreeAndMovesTheRowCounter) {
    Expand("R");
    // A sits in row 1. Expanding one level adds A1 and A2 as rows 2 and 3, which leaves the
    // counter at 4, the row of B. The returned item is 5, since X also counts as an item of the
    // subtree although it has no row.
    int row = Row("A");
    EXPECT_EQ(m_list.ExpandItem(Item("A"), false, row), Item("B"));
    EXPECT_EQ(row, Row("B"));
    // The assignment yields the variable itself, so the call gets a counter already reset to C's
    // row. A leaf's subtree is just itself, so the next item is S.
    EXPECT_EQ(m_list.ExpandItem(Item("C"), false, row = Row("C")), Item("S"));
}

TEST_F(FolderTreeListTest, EachToggleIsOneBatchOfRows) {
    // The spies are attached after the fill, so they count only the toggles. Expanding R fully
    // adds six rows, yet must arrive as a single signal; one per row would make attached views
    // update six times.
    QSignalSpy inserted(&m_list.GetModel(), &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&m_list.GetModel(), &QAbstractItemModel::rowsRemoved);
    m_list.ExpandRow(Row("R"), true);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(m_list.GetRowCount(), 8);
    m_list.CollapseRow(Row("R"));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_EQ(m_list.GetRowCount(), 2);
}

TEST_F(FolderTreeListTest, ColumnTextsAreKeptForItemsWithoutARow) {
    // X is two levels below a collapsed item here. The text has to be stored with the item, not
    // the row, or it would be lost before the row exists.
    m_list.SetColumnText(Item("X"), 1, "7 bytes");
    m_list.SetColumnText(Item("R"), 1, "1 KB");
    EXPECT_EQ(ColumnTexts(m_list, 1), (Names{"1 KB", ""}));
    m_list.ExpandRow(Row("R"), true);
    EXPECT_EQ(m_list.model()->index(Row("X"), 1).data().toString(), "7 bytes");
}

TEST_F(FolderTreeListTest, RemoveAllItemsEmptiesRecordsAndRows) {
    Expand("R");
    m_list.RemoveAllItems();
    EXPECT_EQ(m_list.GetItemCount(), 0);
    EXPECT_EQ(m_list.GetRowCount(), 0);
}

// One key press with the state before and after it. m_vExpanded must name ancestors before
// descendants, because each expansion needs the item's row to exist already.
struct KeyCase {
    const char* m_pszName;
    std::vector<std::string> m_vExpanded; // expanded first, in this order
    const char* m_pszSelected;
    Qt::Key m_nKey;
    Qt::KeyboardModifiers m_nModifiers;
    Names m_vRows;
    std::string m_strGlyphs;
    const char* m_pszSelectedAfter;
};

class FolderTreeListKeyTest : public FolderTreeListTest,
                              public ::testing::WithParamInterface<KeyCase> {};

TEST_P(FolderTreeListKeyTest, KeyOnTheSelectedRow) {
    const KeyCase& c = GetParam();
    for (const std::string& name : c.m_vExpanded)
        Expand(name);
    Select(c.m_pszSelected);
    // Read after the selection is made, as selecting a cell may scroll by itself.
    const int scroll = m_list.horizontalScrollBar()->value();
    // The star is sent as a character instead of a key code, and the case's modifiers are not used
    // for it.
    if (c.m_nKey == Qt::Key_Asterisk)
        QTest::keyClick(&m_list, '*');
    else
        QTest::keyClick(&m_list, c.m_nKey, c.m_nModifiers);
    EXPECT_EQ(Rows(), c.m_vRows);
    EXPECT_EQ(Glyphs(m_list), c.m_strGlyphs);
    EXPECT_EQ(Selected(), c.m_pszSelectedAfter);
    // The table's keys never reach the default processing: the current
    // column stays and nothing scrolls.
    EXPECT_EQ(m_list.currentIndex().column(), 0);
    EXPECT_EQ(m_list.horizontalScrollBar()->value(), scroll);
}

const Qt::KeyboardModifiers KEYPAD = Qt::KeypadModifier;
const Qt::KeyboardModifiers NONE = Qt::NoModifier;

// Left collapses an expanded row, or moves to the parent from a collapsed one and stays put at the
// top level. Right expands, or moves to the first child, or stays on an expanded leaf. Star opens
// the full subtree of a collapsed row, leaves included, hence five minus signs for R, A, A1, X and
// A2; on an expanded row it does nothing, so A1 stays closed.
INSTANTIATE_TEST_SUITE_P(
    Keys, FolderTreeListKeyTest,
    ::testing::Values(
        KeyCase{"LeftOnCollapsedTopLevel", {}, "R", Qt::Key_Left, NONE, {"R", "S"}, "++", "R"},
        KeyCase{"LeftOnCollapsedChild",
                {"R"},
                "A",
                Qt::Key_Left,
                NONE,
                {"R", "A", "B", "C", "S"},
                "-++++",
                "R"},
        KeyCase{"LeftOnExpanded",
                {"R", "A"},
                "A",
                Qt::Key_Left,
                NONE,
                {"R", "A", "B", "C", "S"},
                "-++++",
                "A"},
        KeyCase{"RightOnCollapsed",
                {"R"},
                "A",
                Qt::Key_Right,
                NONE,
                {"R", "A", "A1", "A2", "B", "C", "S"},
                "--+++++",
                "A"},
        KeyCase{"RightOnExpandedWithChildren",
                {"R", "A"},
                "A",
                Qt::Key_Right,
                NONE,
                {"R", "A", "A1", "A2", "B", "C", "S"},
                "--+++++",
                "A1"},
        KeyCase{"RightOnExpandedLeaf",
                {"R", "C"},
                "C",
                Qt::Key_Right,
                NONE,
                {"R", "A", "B", "C", "S"},
                "-++-+",
                "C"},
        KeyCase{"KeypadPlusOnCollapsed",
                {"R"},
                "A",
                Qt::Key_Plus,
                KEYPAD,
                {"R", "A", "A1", "A2", "B", "C", "S"},
                "--+++++",
                "A"},
        KeyCase{"KeypadPlusOnExpanded",
                {"R", "A"},
                "A",
                Qt::Key_Plus,
                KEYPAD,
                {"R", "A", "A1", "A2", "B", "C", "S"},
                "--+++++",
                "A"},
        KeyCase{"KeypadMinusOnCollapsed",
                {"R"},
                "A",
                Qt::Key_Minus,
                KEYPAD,
                {"R", "A", "B", "C", "S"},
                "-++++",
                "A"},
        KeyCase{"KeypadMinusOnExpanded",
                {"R", "A"},
                "A",
                Qt::Key_Minus,
                KEYPAD,
                {"R", "A", "B", "C", "S"},
                "-++++",
                "A"},
        KeyCase{"StarOnCollapsed",
                {"R"},
                "A",
                Qt::Key_Asterisk,
                NONE,
                {"R", "A", "A1", "X", "A2", "B", "C", "S"},
                "-----+++",
                "A"},
        KeyCase{"StarOnExpandedWithCollapsedDescendants",
                {"R", "A"},
                "A",
                Qt::Key_Asterisk,
                NONE,
                {"R", "A", "A1", "A2", "B", "C", "S"},
                "--+++++",
                "A"},
        KeyCase{"StarOnCollapsedTopLevel",
                {},
                "R",
                Qt::Key_Asterisk,
                NONE,
                {"R", "A", "A1", "X", "A2", "B", "C", "S"},
                "-------+",
                "R"}),
    [](const ::testing::TestParamInfo<KeyCase>& info) { return info.param.m_pszName; });

TEST_F(FolderTreeListTest, WithoutASelectionTheKeysToggleNothingAndReachTheList) {
    // NoUpdate moves the current cell without selecting it, which separates the two states: keys
    // must act on the selection, not on the current cell.
    m_list.selectionModel()->setCurrentIndex(m_list.model()->index(0, 0),
                                             QItemSelectionModel::NoUpdate);
    ASSERT_EQ(m_list.GetSelectedRow(), -1);
    QTest::keyClick(&m_list, Qt::Key_Plus, Qt::KeypadModifier);
    QTest::keyClick(&m_list, Qt::Key_Minus, Qt::KeypadModifier);
    QTest::keyClick(&m_list, Qt::Key_Left);
    QTest::keyClick(&m_list, '*');
    EXPECT_EQ(Glyphs(m_list), "++");
    EXPECT_EQ(m_list.currentIndex().column(), 0);
    // The list's own processing moves the current cell.
    QTest::keyClick(&m_list, Qt::Key_Right);
    EXPECT_EQ(Glyphs(m_list), "++");
    EXPECT_EQ(m_list.currentIndex().column(), 1);
}

// Places to click in the row of A, named by what lies under the pointer; the test turns them into
// viewport positions.
enum class Target { Glyph, GlyphLeftEdge, GlyphRightEdge, IconLeftEdge, Icon, Name, Indent, Size };

struct ClickCase {
    const char* m_pszName;
    Target m_nTarget;
    bool m_bToggles;
};

class FolderTreeListClickTest : public FolderTreeListTest,
                                public ::testing::WithParamInterface<ClickCase> {};

// S is selected beforehand so that finding A selected proves that the click did it. A click
// selects wherever it lands in the row, and toggles only in some places.
TEST_P(FolderTreeListClickTest, AClickOnlyTogglesOnTheGlyph) {
    Expand("R");
    Select("S");
    const int row = Row("A");
    const QRect glyph = m_list.GetGlyphRect(row);
    const QRect icon = m_list.GetIconRect(row);
    const int y = glyph.center().y();
    QPoint position;
    switch (GetParam().m_nTarget) {
    case Target::Glyph:
        position = glyph.center();
        break;
    case Target::GlyphLeftEdge:
        position = {glyph.left(), y};
        break;
    case Target::GlyphRightEdge:
        // The last pixel before the icon, so the sensitive range reaches right up to the icon,
        // whatever the glyph rectangle's own right edge is.
        position = {icon.left() - 1, y};
        break;
    case Target::IconLeftEdge:
        position = {icon.left(), y};
        break;
    case Target::Icon:
        position = icon.center();
        break;
    case Target::Name:
        position = {icon.right() + 20, y};
        break;
    case Target::Indent:
        // A has indent 1, which leaves room to the left of its glyph inside the same cell.
        position = {glyph.left() - 8, y};
        break;
    case Target::Size:
        position = m_list.visualRect(m_list.model()->index(row, 1)).center();
        break;
    }
    Click(position);
    EXPECT_EQ(Selected(), "A");
    EXPECT_EQ(m_list.GetItem(Item("A")).m_bCollapsed, !GetParam().m_bToggles);
    const Names collapsed{"R", "A", "B", "C", "S"};
    const Names expanded{"R", "A", "A1", "A2", "B", "C", "S"};
    EXPECT_EQ(Rows(), GetParam().m_bToggles ? expanded : collapsed);
}

// The two ends of the range differ: the glyph's leftmost pixel does not toggle, while the one just
// before the icon does. A comparison changed from < to <= in the hit test would show up here.
INSTANTIATE_TEST_SUITE_P(
    Clicks, FolderTreeListClickTest,
    ::testing::Values(ClickCase{"Glyph", Target::Glyph, true},
                      ClickCase{"GlyphLeftEdge", Target::GlyphLeftEdge, false},
                      ClickCase{"GlyphRightEdge", Target::GlyphRightEdge, true},
                      ClickCase{"IconLeftEdge", Target::IconLeftEdge, false},
                      ClickCase{"Icon", Target::Icon, false},
                      ClickCase{"Name", Target::Name, false},
                      ClickCase{"Indentation", Target::Indent, false},
                      ClickCase{"OtherColumn", Target::Size, false}),
    [](const ::testing::TestParamInfo<ClickCase>& info) { return info.param.m_pszName; });

TEST_F(FolderTreeListTest, ASecondClickOnTheGlyphCollapsesAgain) {
    // Can be reused for the second click because R is the first row and the rows added below do
    // not move it.
    const QPoint glyph = m_list.GetGlyphRect(Row("R")).center();
    Click(glyph);
    EXPECT_EQ(Glyphs(m_list), "-++++");
    Click(glyph);
    EXPECT_EQ(Glyphs(m_list), "++");
}

TEST_F(FolderTreeListTest, ADoubleClickOnTheGlyphTogglesOnce) {
    const QPoint glyph = m_list.GetGlyphRect(Row("R")).center();
    // What a window system delivers: press, release, double click, release.
    Click(glyph);
    QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, Qt::NoModifier, glyph);
    QTest::mouseRelease(m_list.viewport(), Qt::LeftButton, Qt::NoModifier, glyph);
    // The first click has already expanded R. Were the double click to toggle too, the result
    // would be "++" again.
    EXPECT_EQ(Glyphs(m_list), "-++++");
}

TEST_F(FolderTreeListTest, AClickBesideEveryRowChangesNothing) {
    // Only two rows exist, so a point near the bottom of the viewport lies below them all.
    Click(QPoint(100, m_list.viewport()->height() - 5));
    EXPECT_EQ(Glyphs(m_list), "++");
}

TEST_F(FolderTreeListTest, TheGlyphsAreDrawnAsPlusAndMinusBoxes) {
    Expand("R");
    const QImage image = m_list.viewport()->grab().toImage();
    // Takes coordinates relative to the row's glyph and reads them from the one picture taken
    // after the expansion. The picture is addressed in widget coordinates, which presumes a device
    // pixel ratio of 1.
    auto pixel = [&](const std::string& name, int x, int y) {
        const QRect glyph = m_list.GetGlyphRect(Row(name));
        return image.pixelColor(glyph.left() + x, glyph.top() + y);
    };
    for (const char* name : {"R", "A"}) {
        SCOPED_TRACE(name);
        // The grey frame runs from (4, 4) to (12, 12), so its centre is (8, 8). The horizontal
        // stroke through (6, 8) is common to both signs; only (8, 6), above the centre, tells a
        // plus from a minus.
        EXPECT_EQ(pixel(name, 4, 4), QColor(128, 128, 128));
        EXPECT_EQ(pixel(name, 12, 12), QColor(128, 128, 128));
        EXPECT_EQ(pixel(name, 5, 5), QColor(Qt::white));
        EXPECT_EQ(pixel(name, 8, 8), QColor(Qt::black));
        EXPECT_EQ(pixel(name, 6, 8), QColor(Qt::black));
        EXPECT_NE(pixel(name, 1, 1), QColor(Qt::red)); // the mask colour is transparent
    }
    EXPECT_EQ(pixel("R", 8, 6), QColor(Qt::white)); // expanded: a minus
    EXPECT_EQ(pixel("A", 8, 6), QColor(Qt::black)); // collapsed: a plus
}

} // namespace
