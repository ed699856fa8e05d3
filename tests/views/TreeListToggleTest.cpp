/*
 * Drives the folder tree list with real mouse and key events and checks which rows are then
 * visible. The fixture fills and shows the list with its top level collapsed; the tests find rows
 * by name, send events and compare the visible names. The last test also reads pixels to see where
 * an expand glyph is painted.
 */
#include "ViewTestTrees.h"
#include "views/FolderTreeList.h"

#include <QTest>
#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// R has children A (with A1) and B (a leaf); S is a top-level leaf.
const std::vector<std::pair<const char*, int>> ITEMS = {
    {"R", 0}, {"A", 1}, {"A1", 2}, {"B", 1}, {"S", 0},
};

class TreeListToggleTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_list.InsertColumn(0, "Folder", 300, Qt::AlignLeft);
        m_list.InsertColumn(1, "Size", 75, Qt::AlignRight);
        // The indent alone gives the nesting, so an item must follow its parent directly or after
        // the parent's earlier descendants.
        for (const auto& [name, indent] : ITEMS)
            m_list.AddItem(name, 0, indent);
        m_list.resize(600, 300);
        m_list.show();
        // The tests need a laid-out window: they click at cell positions and grab the viewport.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_list));
    }
    // Searches the visible rows only and maps each to its item, so a name under a collapsed parent
    // gives -1. Row numbers shift with each toggle; look them up again rather than keep them.
    int Row(const std::string& name) const {
        for (int row = 0; row < m_list.GetRowCount(); ++row)
            if (m_list.GetItem(m_list.GetRowItem(row)).m_strText == name)
                return row;
        return -1;
    }
    void Select(const std::string& name) {
        m_list.selectionModel()->setCurrentIndex(m_list.model()->index(Row(name), 0),
                                                 QItemSelectionModel::ClearAndSelect |
                                                     QItemSelectionModel::Rows);
    }
    // What a window system delivers: press, release, double click, release.
    void DoubleClick(const QPoint& at) {
        QTest::mouseClick(m_list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseDClick(m_list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
        QTest::mouseRelease(m_list.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    }
    Names Rows() const { return ColumnTexts(m_list); }

    CFolderTreeList m_list;
};

TEST_F(TreeListToggleTest, ADoubleClickBesideTheGlyphTogglesTheRow) {
    struct Case {
        const char* m_pszWhere;
        QPoint (*m_pfnAt)(const CFolderTreeList& list, int row);
    };
    const Case cases[] = {
        {"name", [](const CFolderTreeList& list,
                    int row) { return list.GetIconRect(row).center() + QPoint(40, 0); }},
        {"icon",
         [](const CFolderTreeList& list, int row) { return list.GetIconRect(row).center(); }},
        {"other column",
         [](const CFolderTreeList& list, int row) {
             return list.visualRect(list.model()->index(row, 1)).center();
         }},
    };
    // Each pass opens R and closes it again, so the next place starts from the same collapsed
    // list.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszWhere);
        DoubleClick(c.m_pfnAt(m_list, Row("R")));
        EXPECT_EQ(Rows(), (Names{"R", "A", "B", "S"}));
        // The string has one mark per visible row, and leaves such as B and S count as '+' here.
        // Whether a glyph is painted for them is checked in the last test.
        EXPECT_EQ(Glyphs(m_list), "-+++");
        DoubleClick(c.m_pfnAt(m_list, Row("R")));
        EXPECT_EQ(Rows(), (Names{"R", "S"}));
        EXPECT_EQ(Glyphs(m_list), "++");
    }
}

TEST_F(TreeListToggleTest, EnterAndTheMainKeyboardsPlusAndMinusToggleTheSelectedRow) {
    struct Case {
        Qt::Key m_nKey;
        Qt::KeyboardModifiers m_nModifiers;
        Names m_vRows;
    };
    const Names open{"R", "A", "B", "S"};
    const Names closed{"R", "S"};
    // In order, from R collapsed and selected.
    const Case cases[] = {
        {Qt::Key_Return, Qt::NoModifier, open},
        {Qt::Key_Return, Qt::NoModifier, closed},
        {Qt::Key_Enter, Qt::KeypadModifier, open},
        {Qt::Key_Enter, Qt::KeypadModifier, closed},
        {Qt::Key_Plus, Qt::NoModifier, open},
        {Qt::Key_Plus, Qt::NoModifier, open}, // plus never collapses
        {Qt::Key_Minus, Qt::NoModifier, closed},
        {Qt::Key_Minus, Qt::NoModifier, closed},    // minus never expands
        {Qt::Key_Plus, Qt::ShiftModifier, open},    // as typed on layouts with + above =
        {Qt::Key_Minus, Qt::ControlModifier, open}, // a shortcut, not a toggle
        {Qt::Key_Minus, Qt::KeypadModifier, closed},
        {Qt::Key_Plus, Qt::ControlModifier, closed},
    };
    Select("R");
    int step = 0;
    // The steps build on each other, so their order matters. Control with minus comes while R is
    // open and control with plus while it is closed: a wrongly accepted shortcut would change the
    // rows in either case.
    for (const Case& c : cases) {
        SCOPED_TRACE(step++);
        QTest::keyClick(&m_list, c.m_nKey, c.m_nModifiers);
        EXPECT_EQ(Rows(), c.m_vRows);
        EXPECT_EQ(m_list.currentIndex().row(), Row("R"));
    }
}

TEST_F(TreeListToggleTest, OnlyItemsWithSubfoldersShowAGlyph) {
    // This opens R by one level: A stays collapsed and A1 hidden, which gives one open parent, one
    // closed parent and two leaves to look at.
    m_list.ExpandRow(Row("R"), false);
    EXPECT_EQ(Rows(), (Names{"R", "A", "B", "S"}));
    const QImage image = m_list.viewport()->grab().toImage();
    for (const auto& [name, drawn] :
         {std::pair{"R", true}, {"A", true}, {"B", false}, {"S", false}}) {
        SCOPED_TRACE(name);
        const int row = Row(name);
        EXPECT_EQ(m_list.model()->index(row, 0).data(CTreeListModel::ROLE_HAS_CHILDREN).toBool(),
                  drawn);
        // The rectangle is asked for leaves as well, so the same two points can be shown to be
        // unpainted there. The offsets below count image pixels from its corner and assume one
        // image pixel per widget pixel.
        const QRect glyph = m_list.GetGlyphRect(row);
        // The box's grey border and the black bar at its centre.
        const bool border =
            image.pixelColor(glyph.left() + 4, glyph.top() + 4) == QColor(128, 128, 128);
        const bool bar = image.pixelColor(glyph.left() + 8, glyph.top() + 8) == QColor(Qt::black);
        EXPECT_EQ(border, drawn);
        EXPECT_EQ(bar, drawn);
    }
}

} // namespace
