// The user keeps their place: the selected folder stays selected and in view
// through re-sorts, header clicks and mode changes.
#include "LinkedTree.h"
#include "ViewTestTrees.h"
#include "commands/CommandIds.h"
#include "support/NativePath.h"
#include "views/FolderView.h"

#include <QApplication>
#include <QTest>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

namespace {

class FolderViewPlaceTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_view.resize(900, 120); // a few rows only: "in view" means scrolled to
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        m_source.ReplaceTree(MakeLinkedTree());
        m_view.OnCmdMsg(ID_VIEW_REFRESH);
    }
    void TearDown() override { m_source.ReplaceTree(nullptr); }

    // Selects the folder named `name` as a click would, opening what is needed.
    void Select(const std::string& name) {
        CFolderTreeList& list = m_view.GetTreeList();
        list.ExpandRow(0, true);
        const std::vector<std::string> names = ColumnTexts(list);
        const auto found = std::find(names.begin(), names.end(), name);
        ASSERT_NE(found, names.end());
        const int row = static_cast<int>(found - names.begin());
        list.selectRow(row);
        list.scrollTo(list.model()->index(row, 0));
    }
    // The name or path of the selected row of the visible control; "" for none.
    std::string Selected() {
        QTableView& control = m_view.GetViewMode() == VIEW_SORTED_LIST
                                  ? static_cast<QTableView&>(m_view.GetList())
                                  : m_view.GetTreeList();
        const QModelIndexList rows = control.selectionModel()->selectedRows();
        if (rows.size() != 1)
            return {};
        // In view: the row lies within the viewport.
        const QRect cell = control.visualRect(rows.front());
        EXPECT_TRUE(control.viewport()->rect().contains(cell.center()));
        return rows.front().data().toString().toStdString();
    }
    std::string Glyphs() { return ::Glyphs(m_view.GetTreeList()); }

    CTreeHolder m_source;
    CFolderView m_view{m_source};
};

TEST_F(FolderViewPlaceTest, TheSelectedFolderStaysSelectedAndOpenedToThroughEveryRefill) {
    Select("s1");
    ASSERT_EQ(Selected(), "s1");
    struct Step {
        const char* m_pWhat;
        std::function<void(CFolderView&)> m_do;
        const char* m_pSelected;
        const char* m_pGlyphs; // tree rows after the step; "" in the list
    };
    const Step steps[] = {
        // Every branch opened stays open (a folder without subfolders keeps
        // its closed flag, and no glyph).
        {"key", [](CFolderView& v) { v.OnCmdMsg(ID_SORT_FILES); }, "s1", "--++-+"},
        {"header", [](CFolderView& v) { v.OnHeaderItemClick(2, 0); }, "s1", "--++-+"},
        {"list", [](CFolderView& v) { v.OnCmdMsg(ID_VIEW_SORTED_LIST); }, "/t/small/s1", ""},
        {"lower first", [](CFolderView& v) { v.OnCmdMsg(ID_SORT_LOWER_FIRST); }, "/t/small/s1", ""},
        {"list key", [](CFolderView& v) { v.OnCmdMsg(ID_SORT_SIZE); }, "/t/small/s1", ""},
        {"scan order", [](CFolderView& v) { v.OnCmdMsg(ID_VIEW_TREE); }, "s1", "--++-+"},
        {"same mode", [](CFolderView& v) { v.OnCmdMsg(ID_VIEW_TREE); }, "s1", "--++-+"},
        {"sorted tree", [](CFolderView& v) { v.OnCmdMsg(ID_VIEW_SORTED_TREE); }, "s1", "--++-+"},
    };
    for (const Step& step : steps) {
        step.m_do(m_view);
        QApplication::processEvents();
        EXPECT_EQ(Selected(), NativeBelowRoot(step.m_pSelected)) << step.m_pWhat;
        if (m_view.GetViewMode() != VIEW_SORTED_LIST) {
            EXPECT_EQ(Glyphs(), step.m_pGlyphs) << step.m_pWhat;
        }
    }

    // A row scrolled away from is scrolled to again.
    m_view.OnCmdMsg(ID_SORT_SIZE);
    Select("s1");
    CFolderTreeList& list = m_view.GetTreeList();
    list.scrollToTop();
    QApplication::processEvents();
    const QRect away = list.visualRect(list.selectionModel()->selectedRows().front());
    ASSERT_FALSE(list.viewport()->rect().contains(away.center())); // the test needs it out of view
    m_view.OnCmdMsg(ID_SORT_USED_SIZE);
    QApplication::processEvents();
    EXPECT_EQ(Selected(), "s1");
}

TEST_F(FolderViewPlaceTest, ANewTreeStartsWithNothingSelected) {
    Select("b1");
    m_source.ReplaceTree(MakeLinkedTree());
    m_view.OnCmdMsg(ID_VIEW_REFRESH);
    EXPECT_EQ(Selected(), "");
    EXPECT_EQ(Glyphs(), "-++"); // the new tree's first level, the old branches gone
    EXPECT_EQ(m_view.GetSelectedFolder(), nullptr);
}

} // namespace
