// The columns of the folder view: widths that fit, the spare width for the
// Folder column, the user's widths in both lists, the share column.
#include "LinkedTree.h"
#include "ViewTestTrees.h"
#include "commands/CommandIds.h"
#include "model/PathSeparator.h"
#include "support/NativePath.h"
#include "support/SquareGlyphs.h"
#include "views/FolderView.h"
#include "views/PathCellDelegate.h"
#include "views/QtCellText.h"
#include "views/ShareBarDelegate.h"

#include <QApplication>
#include <QDir>
#include <QHeaderView>
#include <QImage>
#include <QLocale>
#include <QStyle>
#include <QTest>
#include <cerrno>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

namespace {

// Holds a shown folder view on a small linked tree. Both of its lists exist all the time, and the
// view mode decides which one the user sees.
class FolderViewColumnsTest : public ::testing::Test {
protected:
    // The tree is put in after the view is on screen, so the view is filled by the source's change
    // and not by its constructor.
    void SetUp() override {
        m_view.resize(1000, 500);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        m_source.ReplaceTree(MakeLinkedTree());
    }
    // Takes the tree away while the view still exists, so that the view can drop what it shows
    // before either member is destroyed.
    void TearDown() override { m_source.ReplaceTree(nullptr); }

    // The tree list serves both tree modes; only the sorted list has a control of its own. Call it
    // again after a mode change.
    QTableView& Visible() {
        if (m_view.GetViewMode() == VIEW_SORTED_LIST)
            return m_view.GetList();
        return m_view.GetTreeList();
    }
    static std::vector<int> Widths(const QTableView& control) {
        std::vector<int> widths;
        for (int column = 0; column < control.model()->columnCount(); ++column)
            widths.push_back(control.columnWidth(column));
        return widths;
    }

    // Must be declared before the view, which is constructed from it and destroyed first.
    CTreeHolder m_source;
    CFolderView m_view{m_source};
};

TEST_F(FolderViewColumnsTest, EveryFigureFitsItsColumnAfterEachFill) {
    // A large font makes the table's widths far too small for these figures.
    QFont font = m_view.font();
    font.setPointSize(20);
    m_view.setFont(font);
    for (const unsigned mode : {ID_VIEW_TREE, ID_VIEW_SORTED_TREE, ID_VIEW_SORTED_LIST}) {
        m_view.OnCmdMsg(mode);
        // The list mode shows all folders at once; the tree modes have to be opened fully, or only
        // the root's figures would be checked.
        if (mode != ID_VIEW_SORTED_LIST)
            m_view.GetTreeList().ExpandRow(0, true);
        QTableView& control = Visible();
        const QFontMetrics metrics = control.fontMetrics();
        // The space that Qt's styled cells leave on either side of their text, so it is added
        // twice below. Without it a text could fit by its advance and still be cut.
        const int margin =
            control.style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &control) + 1;
        for (int row = 0; row < control.model()->rowCount(); ++row) {
            // Columns 1 to 6 hold plain figures. Column 7 draws a bar with its text and is held to
            // the delegate's own minimum instead.
            for (int column = 1; column < 7; ++column) {
                const QString text = control.model()->index(row, column).data().toString();
                EXPECT_GE(control.columnWidth(column), metrics.horizontalAdvance(text) + 2 * margin)
                    << mode << " row " << row << ": " << text.toStdString();
            }
        }
        EXPECT_GE(control.columnWidth(7), CShareBarDelegate::MinimumWidth(metrics));
    }
}

TEST_F(FolderViewColumnsTest, TheFolderColumnTakesTheSpareWidth) {
    SKIP_WHERE_GLYPHS_ARE_SQUARE_BOXES(m_view.font());
    m_view.OnCmdMsg(ID_VIEW_REFRESH);
    m_view.resize(1400, 500); // wide enough for the spare width to be above 40 %
    QApplication::processEvents();
    for (QTableView* control : {static_cast<QTableView*>(&m_view.GetTreeList()),
                                static_cast<QTableView*>(&m_view.GetList())}) {
        // Measured at 1400 and again at 1800, then the window is set back so that the next control
        // starts from the same width. The events are processed after each resize to let the layout
        // catch up.
        const std::vector<int> before = Widths(*control);
        m_view.resize(1800, 500);
        QApplication::processEvents();
        const std::vector<int> after = Widths(*control);
        m_view.resize(1400, 500);
        QApplication::processEvents();
        if (!control->isVisible())
            continue; // a hidden list lays out when it shows
        int figures = 0;
        for (std::size_t column = 1; column < after.size(); ++column) {
            EXPECT_EQ(after[column], before[column]) << column; // the figures keep theirs
            figures += after[column];
        }
        // The widths in after belong to the 1800 window, but the viewport is read once it is back
        // at 1400, hence the 400 on the right side.
        EXPECT_EQ(after[0] + figures, control->viewport()->width() + 400);
        EXPECT_EQ(after[0], before[0] + 400);
    }
}

// However narrow the window, the Folder column keeps 40 % of the width and
// the figures scroll; the names stay readable. The pictures of each width go
// to the test's folder (folder-view-WIDTH.png).
TEST_F(FolderViewColumnsTest, TheFolderColumnKeepsTwoFifthsAtAnyWidth) {
    m_view.OnCmdMsg(ID_VIEW_REFRESH);
    m_view.GetTreeList().ExpandRow(0, true);
    for (const int width : {500, 700, 1600, 3000}) {
        m_view.resize(width, 300);
        QApplication::processEvents();
        CFolderTreeList& list = m_view.GetTreeList();
        const int room = list.viewport()->width();
        SCOPED_TRACE(testing::Message() << width << " px, viewport " << room);
        // Integer division rounds the limit down: a viewport of 498 asks for 199 pixels.
        EXPECT_GE(list.columnWidth(0), room * 2 / 5);
        int all = 0;
        for (int column = 0; column < list.model()->columnCount(); ++column)
            all += list.columnWidth(column);
        EXPECT_GE(all, room); // nothing left empty: the figures scroll or the names widen
        // The deepest name is drawn whole, not cut to an ellipsis.
        const QModelIndex b1 = list.model()->index(2, 0);
        ASSERT_EQ(b1.data().toString(), "b1");
        // Filled by hand with the cell's rectangle and the list's font, so that the delegate
        // shortens the name for the same space as when it paints.
        QStyleOptionViewItem option;
        option.rect = list.visualRect(b1);
        option.font = list.font();
        option.fontMetrics = list.fontMetrics();
        const auto* delegate = qobject_cast<CPathCellDelegate*>(list.itemDelegateForColumn(0));
        ASSERT_NE(delegate, nullptr);
        EXPECT_EQ(delegate->ShownText(option, b1), "b1");
        const QString picture = QStringLiteral("folder-view-%1.png").arg(width);
        // Saved under a relative name, so it lands in the current directory, which is printed
        // next.
        EXPECT_TRUE(m_view.grab().save(picture));
        std::printf("screenshot: %s/%s\n", QDir::currentPath().toLocal8Bit().constData(),
                    picture.toLocal8Bit().constData());
    }
}

// The sort marker sits beside its heading, on the side its figures align
// to (right), never at the section's left edge next to the column before.
TEST_F(FolderViewColumnsTest, TheSortMarkerSitsAfterItsHeading) {
    m_view.OnCmdMsg(ID_VIEW_REFRESH);
    for (const unsigned key : {ID_SORT_SIZE, ID_SORT_FILES}) {
        m_view.OnCmdMsg(key);
        QApplication::processEvents();
        auto* header = dynamic_cast<CReportHeader*>(m_view.GetTreeList().horizontalHeader());
        ASSERT_NE(header, nullptr);
        // The heading that belongs to the command: column 1 for the size, 6 for the file count.
        const int sorted = key == ID_SORT_SIZE ? 1 : 6;
        const QRect glyph = header->GlyphRect(sorted);
        const QRect text = header->HeadingTextRect(sorted);
        const int left = header->sectionViewportPosition(sorted);
        // The last pixel inside the section, to match QRect::right(), which is inclusive too.
        const int right = left + header->sectionSize(sorted) - 1;
        SCOPED_TRACE(testing::Message() << "column " << sorted);
        ASSERT_FALSE(glyph.isEmpty());
        EXPECT_GT(glyph.left(), text.right());
        EXPECT_LE(glyph.right(), right);
        EXPECT_GT(glyph.left(), left + (right - left) / 2);            // in the right half
        // Looks at one unsorted column, picked so that it is never the sorted one.
        EXPECT_TRUE(header->GlyphRect(sorted == 1 ? 2 : 1).isEmpty()); // the others have none
    }
}

TEST_F(FolderViewColumnsTest, WidthsTheUserSetsStayWhenTheModeChanges) {
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    // As a drag on the header sets it.
    m_view.GetTreeList().horizontalHeader()->resizeSection(2, 222);
    m_view.GetTreeList().horizontalHeader()->resizeSection(7, 199);
    // Goes to the other control and back, so the widths have to be carried over as well as survive
    // the refill that a mode change may cause.
    for (const unsigned mode : {ID_VIEW_SORTED_LIST, ID_VIEW_TREE, ID_VIEW_SORTED_TREE}) {
        m_view.OnCmdMsg(mode);
        EXPECT_EQ(Visible().columnWidth(2), 222) << mode;
        EXPECT_EQ(Visible().columnWidth(7), 199) << mode;
    }
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    // The same in the other direction: a width set in the list has to reach the tree.
    m_view.GetList().horizontalHeader()->resizeSection(5, 181);
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    EXPECT_EQ(m_view.GetTreeList().columnWidth(5), 181);
}

TEST_F(FolderViewColumnsTest, TheShareColumnShowsTheParentsShareInTheTreeAndTheWholesInTheList) {
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    m_view.GetTreeList().ExpandRow(0, true);
    // Sorted by size: big (b1, b2), small (s1).
    EXPECT_EQ(ColumnTexts(m_view.GetTreeList(), 0),
              (std::vector<std::string>{"/t", "big", "b1", "b2", "small", "s1"}));
    // Each share is of the direct parent: b1 and b2 split big into 66.7 and 33.3, and s1 is all of
    // small.
    EXPECT_EQ(
        ColumnTexts(m_view.GetTreeList(), 7),
        (std::vector<std::string>{"100.0 %", "75.0 %", "66.7 %", "33.3 %", "25.0 %", "100.0 %"}));
    const QModelIndex b2 = m_view.GetTreeList().model()->index(3, 7);
    EXPECT_EQ(b2.data(CReportListModel::ROLE_SHARE).toInt(), 333);
    EXPECT_EQ(b2.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);

    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    EXPECT_EQ(
        ColumnTexts(m_view.GetList(), 0),
        (std::vector<std::string>{"/t", NativeBelowRoot("/t/big"), NativeBelowRoot("/t/big/b1"),
                                  NativeBelowRoot("/t/big/b2"), NativeBelowRoot("/t/small"),
                                  NativeBelowRoot("/t/small/s1")}));
    // The flat list has no visible parents, so the shares refer to the root: b1 is two thirds of
    // big's three quarters, thus 50.0.
    EXPECT_EQ(
        ColumnTexts(m_view.GetList(), 7),
        (std::vector<std::string>{"100.0 %", "75.0 %", "50.0 %", "25.0 %", "25.0 %", "25.0 %"}));
    // The role carries the number in tenths of a percent for drawing the bar, so nothing has to
    // parse the text.
    EXPECT_EQ(m_view.GetList().model()->index(2, 7).data(CReportListModel::ROLE_SHARE).toInt(),
              500);

    // A click on its heading sorts nothing.
    const SortKey key = m_view.GetSortKey();
    m_view.OnHeaderItemClick(7, 0);
    EXPECT_EQ(m_view.GetSortKey(), key);
    EXPECT_EQ(ColumnTexts(m_view.GetList(), 0)[2], NativeBelowRoot("/t/big/b1"));
}

TEST_F(FolderViewColumnsTest, TheShareCellDrawsABarFilledToTheShare) {
    SKIP_WHERE_GLYPHS_ARE_SQUARE_BOXES(m_view.font());
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    QTableView& list = m_view.GetList();
    // A selected row is painted in the highlight colour, which is also the bar's fill, and would
    // spoil the pixel count.
    list.clearSelection();
    QApplication::processEvents();
    const QColor fill = list.palette().color(QPalette::Active, QPalette::Highlight);
    // Counts the pixels of one share cell that have exactly the fill colour. Blended edges and
    // pixels covered by text are left out, so the counts are only roughly proportional.
    const auto filled = [&](int row) {
        const QRect cell = list.visualRect(list.model()->index(row, 7));
        const QImage image = list.viewport()->grab(cell).toImage();
        int count = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                count += QColor(image.pixel(x, y)) == fill ? 1 : 0;
        return count;
    };
    const int whole = filled(0); // 100 %
    const int half = filled(2);  // 50 %
    const int quarter = filled(3);
    EXPECT_GT(whole, 0);
    // Doubling the half bar's count doubles its error as well, so a tenth of the full bar is
    // allowed; the quarter is multiplied by four and gets a fifth.
    EXPECT_NEAR(half * 2, whole, whole / 10);
    EXPECT_NEAR(quarter * 4, whole, whole / 5);
}

// A folder that was not walked shows a badge on its icon and why in its tool
// tip, shown even when its name is whole, in all three views.
TEST_F(FolderViewColumnsTest, FoldersNotWalkedAreMarkedWithTheirReason) {
    // The folders are marked before the source takes the tree, so the view sees the reasons when
    // it fills its rows.
    auto tree = MakeLinkedTree();
    for (CVectorIterator it = tree->ListBegin(); it != tree->ListEnd(); ++it) {
        FolderInfo& folder = *it.GetData();
        if (folder.GetName() == "b1") {
            folder.m_nUnwalked = UnwalkedReason::Unreadable;
            // The error number supplies the "permission denied" in the tool tip. The other-volume
            // case needs none, as its reason says everything.
            folder.m_nUnwalkedError = EACCES;
        } else if (folder.GetName() == "s1") {
            folder.m_nUnwalked = UnwalkedReason::OtherVolume;
        }
    }
    m_source.ReplaceTree(std::move(tree));
    // Renders the decoration at a fixed size, so two icons can be compared pixel by pixel.
    const auto image = [](const QModelIndex& index) {
        return index.data(Qt::DecorationRole).value<QIcon>().pixmap(16, 16).toImage();
    };
    struct Expected {
        const char* m_pszName;
        const char* m_pszReason; // nullptr: walked
    };
    const Expected rows[] = {{"b1", "could not be read: permission denied"},
                             {"s1", "another volume: not scanned"},
                             {"b2", nullptr}};
    for (const unsigned mode : {ID_VIEW_TREE, ID_VIEW_SORTED_TREE, ID_VIEW_SORTED_LIST}) {
        m_view.OnCmdMsg(mode);
        if (mode != ID_VIEW_SORTED_LIST)
            m_view.GetTreeList().ExpandRow(0, true);
        const QAbstractItemModel& model = *Visible().model();
        // Keyed by the last part of the path, since the tree modes show bare names and the list
        // shows paths. The indexes are rebuilt for each mode because a mode change can refill the
        // model.
        std::map<QString, QModelIndex> byName;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QModelIndex index = model.index(row, 0);
            byName[index.data().toString().section(QChar::fromLatin1(kPathSeparator), -1)] = index;
        }
        // b2 was walked and carries no badge, which makes its icon the reference for the two
        // marked folders.
        const QImage plain = image(byName.at("b2"));
        for (const Expected& expected : rows) {
            SCOPED_TRACE(testing::Message() << mode << " " << expected.m_pszName);
            const QModelIndex index = byName.at(expected.m_pszName);
            const QString tip = index.data(Qt::ToolTipRole).toString();
            const bool marked = expected.m_pszReason != nullptr;
            EXPECT_EQ(index.data(CPathCellDelegate::ROLE_TIP_ALWAYS).toBool(), marked);
            if (marked) {
                // The reason is the tip's last line, after whatever the tip shows for the folder
                // itself. An unmarked folder's tip therefore has no line break.
                EXPECT_TRUE(tip.endsWith(QStringLiteral("\n") + expected.m_pszReason))
                    << tip.toStdString();
                EXPECT_NE(image(index), plain); // the badge
            } else {
                EXPECT_FALSE(tip.contains('\n')) << tip.toStdString();
            }
        }
    }
}

// The count cells group their digits as the locale does; the C locale, which
// has no grouping of its own, gets the comma.
TEST(FolderCellTextTest, CountsAreGroupedByTheLocale) {
    FolderInfo folder;
    folder.m_nFolderCount = 1574001;
    folder.m_nFileCount = 12;
    struct Case {
        QLocale m_Locale;
        QString m_strFolders;
    };
    // A locale whose user has turned grouping off must be obeyed. It differs from the C locale,
    // for which the comma is put in.
    QLocale plain(QLocale::English, QLocale::UnitedStates);
    plain.setNumberOptions(QLocale::OmitGroupSeparator);
    const Case cases[] = {
        {QLocale(QLocale::English, QLocale::UnitedStates), "1,574,001"},
        {QLocale(QLocale::German, QLocale::Germany), "1.574.001"},
        {QLocale(QLocale::French, QLocale::France), QString::fromUtf8("1\u202f574\u202f001")},
        {QLocale::c(), "1,574,001"},
        {plain, "1574001"},
    };
    // Keeps the current default, because setDefault acts on the whole process and later tests
    // would otherwise format with the last case's locale.
    const QLocale before;
    for (const Case& c : cases) {
        QLocale::setDefault(c.m_Locale);
        EXPECT_EQ(FolderCellQText(folder, 5), c.m_strFolders) << c.m_Locale.name().toStdString();
        // Too short to be grouped, so only the padding to six characters remains, the same in each
        // locale.
        EXPECT_EQ(FolderCellQText(folder, 6), "    12") << c.m_Locale.name().toStdString();
    }
    QLocale::setDefault(before);
}

} // namespace
