#include "model/Tree.h"
#include "support/SquareGlyphs.h"
#include "views/FolderTreeList.h"
#include "views/PathCellDelegate.h"
#include "views/ReportView.h"
#include "views/SortedListModel.h"

#include <QApplication>
#include <QHelpEvent>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <gtest/gtest.h>

namespace {

const QString kEllipsis(QChar(0x2026));

std::string LongPath() {
    std::string path = "/home/user";
    for (int level = 0; level < 30; ++level)
        path += "/middle";
    return path + "/the-end";
}

// A name cut in the middle that looks like markup.
std::string MarkupPath() {
    return "/r/<h1><font color=red>FAKE HEADLINE<br><u>click here" + std::string(80, 'x');
}

FolderInfo Folder(const std::string& path) {
    FolderInfo info;
    info.SetPath(path);
    return info;
}

// The option a view hands its delegate for the cell at `index`.
QStyleOptionViewItem CellOption(const QAbstractItemView& view, const QModelIndex& index) {
    QStyleOptionViewItem option;
    option.initFrom(&view);
    option.widget = &view;
    option.rect = view.visualRect(index);
    option.features |= QStyleOptionViewItem::HasDisplay;
    return option;
}

// The tool tip that hovering over the cell at `index` shows; empty for none.
QString HoverTip(QAbstractItemView& view, const QModelIndex& index) {
    // A tip hides after a short delay; start from none shown.
    QToolTip::hideText();
    EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }));
    const QPoint at = view.visualRect(index).center();
    QHelpEvent help(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
    QApplication::sendEvent(view.viewport(), &help);
    return QToolTip::isVisible() ? QToolTip::text() : QString();
}

// Both lists, the tree list with an item per folder and the sorted list over
// the same folders, their first columns 160 pixels wide.
class LongNamesTest : public ::testing::Test {
protected:
    void SetUp() override {
        const CTreeIterator root = m_tree.InsertChild(CTreeIterator(), Folder("/r"));
        m_tree.InsertChild(root, Folder(LongPath()));
        m_tree.InsertChild(root, Folder("/r/two\nlines\ttab\x7F"
                                        "del"));
        m_tree.InsertChild(root, Folder(MarkupPath()));
        m_listModel.InsertColumn(0, "Folder", Qt::AlignLeft);
        m_listModel.Reset(&m_tree);
        SetUpReportView(m_list);
        m_list.setModel(&m_listModel);
        m_list.setColumnWidth(0, 160);

        m_treeList.InsertColumn(0, "Folder", 160, Qt::AlignLeft);
        m_treeList.AddItem("r", 0, 0);
        m_treeList.AddItem(LongPath(), 0, 0);
        m_treeList.AddItem("two\nlines\ttab\x7F"
                           "del",
                           0, 0);
        m_treeList.AddItem(MarkupPath(), 0, 0);

        for (QTableView* view : std::initializer_list<QTableView*>{&m_list, &m_treeList}) {
            view->resize(400, 200);
            view->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(view));
        }
    }
    ~LongNamesTest() override {
        m_list.setModel(nullptr);
        QToolTip::hideText();
    }

    CSortableTree m_tree;
    CSortedListModel m_listModel;
    CReportTableView m_list;
    CFolderTreeList m_treeList;
};

TEST_F(LongNamesTest, ControlCharactersShowAsSymbolsOnOneLineInBothLists) {
    const QString shown = QString::fromUtf8("two\u240Alines\u2409tab\u2421del");
    EXPECT_EQ(m_listModel.index(2, 0).data().toString(), "/r/" + shown);
    EXPECT_EQ(m_treeList.model()->index(2, 0).data().toString(), shown);
    // The record keeps the name's own bytes.
    EXPECT_EQ(m_treeList.GetItem(2).m_strText, "two\nlines\ttab\x7F"
                                               "del");
}

TEST_F(LongNamesTest, LongTextsAreCutInTheMiddleWithTheFullTextAsToolTip) {
    SKIP_WHERE_GLYPHS_ARE_SQUARE_BOXES(QApplication::font());
    struct Case {
        const char* m_pszList;
        QAbstractItemView* m_pView;
    };
    const Case cases[] = {{"sorted list", &m_list}, {"tree list", &m_treeList}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_pszList);
        const QModelIndex cell = c.m_pView->model()->index(1, 0);
        const auto* delegate =
            qobject_cast<CPathCellDelegate*>(c.m_pView->itemDelegateForColumn(0));
        ASSERT_NE(delegate, nullptr);
        const QString shown = delegate->ShownText(CellOption(*c.m_pView, cell), cell);
        EXPECT_TRUE(shown.contains(kEllipsis)) << shown.toStdString();
        EXPECT_TRUE(shown.startsWith("/home/")) << shown.toStdString();
        EXPECT_TRUE(shown.endsWith("/the-end")) << shown.toStdString();
        EXPECT_LE(c.m_pView->fontMetrics().horizontalAdvance(shown), 160);

        EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), cell.data().toString());
        EXPECT_EQ(HoverTip(*c.m_pView, cell), QString::fromStdString(LongPath()));
        // A text that fits has no tool tip.
        EXPECT_EQ(HoverTip(*c.m_pView, c.m_pView->model()->index(0, 0)), QString());
        // A name that looks like markup is shown as it is, not as rich text.
        QTextDocument shownTip;
        shownTip.setHtml(HoverTip(*c.m_pView, c.m_pView->model()->index(3, 0)));
        EXPECT_EQ(shownTip.toPlainText(),
                  c.m_pView->model()->index(3, 0).data(Qt::ToolTipRole).toString());
    }
}

} // namespace
