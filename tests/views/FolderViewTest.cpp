/*
 * Drives a folder view by commands, header clicks and key presses, then checks the rows, header
 * glyphs, command states and selection that result. A tree goes to the holder first, and a view
 * command then fills the controls from it. View mode, sort key and the lower-first setting belong
 * to the view and outlast the tree, so many tests ask what survives a mode change, a refill or a
 * new tree. Only the control of the current mode is visible, and the fixture's helpers choose it
 * by GetViewMode(). Three parameterised suites run one test body in several modes.
 */
#include "views/FolderView.h"

#include "ViewTestTrees.h"
#include "commands/CommandIds.h"
#include "views/Format.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QSignalSpy>
#include <QStyle>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

namespace {

using Names = std::vector<std::string>;

// The view starts without a tree, in the sorted tree mode and with size as its key. Tests that
// need rows call InstallTree() or hand the holder a tree of their own.
class FolderViewTest : public ::testing::Test {
protected:
    // Simulated clicks are aimed at section positions, so the window must have its size and be
    // exposed before a test sends any. The fatal assertion keeps the test body from running if the
    // window does not appear.
    void SetUp() override {
        m_view.resize(1000, 500);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }
    // GoogleTest calls this before the fixture's members are destroyed, so the tree goes while the
    // view and its models still exist to let go of it.
    void TearDown() override { m_source.ReplaceTree(nullptr); }

    // The refresh is what brings the new tree into the controls; it also sorts it by the key and
    // mode the view has at that moment. A test that wants another order from the start sends its
    // sort command first.
    void InstallTree() {
        m_source.ReplaceTree(MakeSmallTree());
        m_view.OnCmdMsg(ID_VIEW_REFRESH);
    }
    CFolderTreeList& TreeList() { return m_view.GetTreeList(); }
    // Rows of the visible control, with the root expanded in the tree modes.
    Names ShownRows() {
        // The list has no branches to open, so its rows are taken as they are.
        if (m_view.GetViewMode() == VIEW_SORTED_LIST)
            return ColumnTexts(m_view.GetList());
        // Reading the rows can change them: a closed root is opened one level. The count is
        // checked first because GetItem(0) needs a row to exist. Tests about a collapsed root must
        // therefore read GetRowCount() or Glyphs() instead.
        if (TreeList().GetRowCount() > 0 && TreeList().GetItem(0).m_bCollapsed)
            TreeList().ExpandRow(0, false);
        return ColumnTexts(TreeList());
    }
    void ClickHeader(QHeaderView* header, int column, Qt::MouseButton button = Qt::LeftButton) {
        // The middle of the section keeps the click off its edges, where a header takes a press as
        // the start of a resize. The viewport position also allows for a header that is scrolled
        // sideways.
        const QPoint position(header->sectionViewportPosition(column) +
                                  header->sectionSize(column) / 2,
                              header->height() / 2);
        QTest::mouseClick(header->viewport(), button, Qt::NoModifier, position);
    }
    // Header images as a string, one character per column: 'v' the downward
    // triangle, '^' the upward one, '.' none, '?' anything else.
    static std::string HeaderImages(const CReportListModel& model) {
        std::string images;
        for (int column = 0; column < model.columnCount(); ++column) {
            const int image = model.GetHeaderImage(column);
            // An unforeseen image number becomes '?', so that it fails the string comparison
            // instead of passing as no glyph.
            images += image == 1 ? 'v' : image == 0 ? '^' : image == -1 ? '.' : '?';
        }
        return images;
    }
    std::string TreeHeader() { return HeaderImages(TreeList().GetModel()); }
    std::string ListHeader() { return HeaderImages(m_view.GetListModel()); }

    // Checks the visible control's header against the view's own sort key. It can't tell whether a
    // command chose the right key, only that glyph and key agree. Don't use it after sorting by
    // name: ColumnOfKey() has no entry for column 0.
    void ExpectGlyphInvariant() {
        const int column = ColumnOfKey(m_view.GetSortKey());
        std::string expected(LIST_COLUMN_COUNT, '.');
        // The plain tree mode keeps a sort key but isn't sorted by it, so no column may carry a
        // glyph there. In the other two modes the size key, column 1, gives ".v.......".
        if (m_view.GetViewMode() != VIEW_TREE)
            expected[static_cast<std::size_t>(column)] = 'v';
        const bool list = m_view.GetViewMode() == VIEW_SORTED_LIST;
        EXPECT_EQ(list ? ListHeader() : TreeHeader(), expected);
        // isVisibleTo() asks whether the control would show if the view did, so the answer doesn't
        // depend on the state of the window itself.
        EXPECT_EQ(m_view.GetList().isVisibleTo(&m_view), list);
        EXPECT_EQ(TreeList().isVisibleTo(&m_view), !list);
    }
    static int ColumnOfKey(SortKey key) {
        // Indexed by the value of the sort key, so the order here must follow the enumeration. A
        // new key placed among the old ones needs its column put in at the same position.
        static const int columns[] = {5, 6, 1, 2, 3, 4};
        return columns[key];
    }
    CCmdUI Update(unsigned id) {
        CCmdUI ui(id);
        // Starting from disabled means that an "E" in State() can only come from the handler
        // having enabled the command.
        ui.m_bEnabled = false;
        // The view must claim the command, so this helper doesn't fit commands it leaves to
        // others, such as ID_VIEW_REFRESH.
        EXPECT_TRUE(m_view.OnUpdateCmdUI(ui));
        return ui;
    }
    // "E" or "-" for enabled, then "R"/"C" for a radio or check mark that is set, "" else.
    std::string State(unsigned id) {
        const CCmdUI ui = Update(id);
        // The two parts are independent: "-R" is a radio mark on a disabled command, as the size
        // key shows in the plain tree mode.
        std::string state = ui.m_bEnabled ? "E" : "-";
        if (ui.m_bChecked)
            state += ui.m_bRadio ? "R" : "C";
        return state;
    }

    // The holder is declared first because the view is built on it; members are destroyed in
    // reverse, so the view also goes before its holder.
    CTreeHolder m_source;
    CFolderView m_view{m_source};
};

// The keys that exclude one another as radio items. Lower-first is left out, being a check mark
// with its own rule for when it is enabled.
const unsigned SORT_IDS[] = {ID_SORT_SUBFOLDERS, ID_SORT_FILES,      ID_SORT_SIZE,
                             ID_SORT_USED_SIZE,  ID_SORT_FILES_SIZE, ID_SORT_FILES_USED_SIZE};

TEST_F(FolderViewTest, BeforeAnyTreeTheTreeListIsEmptyAndSizeCarriesTheGlyph) {
    EXPECT_EQ(m_view.GetViewMode(), VIEW_SORTED_TREE);
    EXPECT_EQ(TreeList().GetRowCount(), 0);
    EXPECT_EQ(TreeHeader(), ".v.......");
    // The hidden list shows no glyph, although it would sort by the same key.
    EXPECT_EQ(ListHeader(), ".........");
    ExpectGlyphInvariant();
    EXPECT_EQ(State(ID_VIEW_TREE), "E");
    EXPECT_EQ(State(ID_VIEW_SORTED_TREE), "ER");
    EXPECT_EQ(State(ID_VIEW_SORTED_LIST), "E");
    for (unsigned id : SORT_IDS)
        EXPECT_EQ(State(id), id == ID_SORT_SIZE ? "ER" : "E") << id;
    EXPECT_EQ(State(ID_SORT_LOWER_FIRST), "-");
}

TEST_F(FolderViewTest, BeforeAnyTreeASortKeyMovesTheGlyphAndShowsNothing) {
    m_view.OnCmdMsg(ID_SORT_FILES);
    EXPECT_EQ(TreeHeader(), "......v..");
    EXPECT_EQ(TreeList().GetRowCount(), 0);
    EXPECT_EQ(State(ID_SORT_FILES), "ER");
    // The command is greyed in this mode, yet it still takes effect when sent directly: OnCmdMsg()
    // doesn't consult the update state.
    m_view.OnCmdMsg(ID_SORT_LOWER_FIRST);
    EXPECT_TRUE(m_view.IsLowerFirst());
    EXPECT_EQ(TreeList().GetRowCount(), 0);
}

// The top folder opens on its first level, as a scan's first question is
// which of its folders is large.
TEST_F(FolderViewTest, AfterAScanTheTreeListShowsTheRootOpenOnItsFirstLevel) {
    InstallTree();
    ASSERT_EQ(TreeList().GetRowCount(), 4); // the root and its three folders
    const Names row = {"/r",
                       FormatSize(1624),
                       FormatSize(3248),
                       FormatSize(812),
                       FormatSize(1624),
                       FormatCount(3, 6),
                       FormatCount(0, 6)};
    for (int column = 0; column < 7; ++column)
        EXPECT_EQ(ColumnTexts(TreeList(), column)[0], row[static_cast<std::size_t>(column)]);
    EXPECT_EQ(Glyphs(TreeList()).substr(0, 1), "-");
    // Passing through other modes must not count as the first showing of the tree, or the return
    // to the sorted tree would open the root again after the collapse below.
    for (const unsigned mode : {ID_VIEW_SORTED_LIST, ID_VIEW_TREE}) // once per tree only
        m_view.OnCmdMsg(mode);
    TreeList().CollapseRow(0);
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    EXPECT_EQ(TreeList().GetRowCount(), 1); // closed by the user, it stays closed
}

TEST_F(FolderViewTest, ThreeModesShowNamesOrFullPaths) {
    InstallTree();
    // The plain tree keeps the order in which the folders are stored, a, b, c; the sorted tree
    // puts the largest first, which turns them round to c, b, a.
    m_view.OnCmdMsg(ID_VIEW_TREE);
    EXPECT_EQ(ShownRows(), (Names{"/r", "a", "b", "c"})); // the root by its path everywhere
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    EXPECT_EQ(ShownRows(), (Names{"/r", "c", "b", "a"}));
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    EXPECT_EQ(ShownRows(),
              (Names{"/r", "/r/c", "/r/b", "/r/a", "/r/a/a1", "/r/a/a2", "/r/a/a1/x"}));
    EXPECT_EQ(TreeList().GetItemCount(), 0); // the hidden tree list keeps no records
}

TEST_F(FolderViewTest, TheRootOfTheFileSystemShowsItsPathInEveryMode) {
    auto tree = std::make_unique<CSortableTree>();
    FolderInfo root;
    root.SetPath("/");
    FolderInfo child;
    child.SetPath("/bin");
    // The inner call gets an empty iterator as parent and so creates the root; the iterator it
    // returns is the parent for "/bin".
    tree->InsertChild(tree->InsertChild(CTreeIterator(), root), child);
    m_source.ReplaceTree(std::move(tree));
    for (unsigned mode : {ID_VIEW_TREE, ID_VIEW_SORTED_TREE}) {
        m_view.OnCmdMsg(mode);
        // The root's path already ends in a separator, unlike "/r". Cutting the parent's length
        // plus one from "/bin" would leave "in" here, while the same cut turns "/r/a" into "a".
        EXPECT_EQ(ShownRows(), (Names{"/", "bin"})) << mode;
    }
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    EXPECT_EQ(ShownRows(), (Names{"/", "/bin"}));
}

TEST_F(FolderViewTest, HomeAndEndGoToTheFirstAndLastRowInEveryMode) {
    InstallTree();
    for (unsigned mode : {ID_VIEW_SORTED_TREE, ID_VIEW_SORTED_LIST}) {
        m_view.OnCmdMsg(mode);
        const Names rows = ShownRows(); // the root expanded in the tree modes
        QTableView& control = m_view.GetViewMode() == VIEW_SORTED_LIST
                                  ? m_view.GetList()
                                  : static_cast<QTableView&>(TreeList());
        control.setFocus();
        // Starting on row 1, neither key can pass by leaving the selection where it was.
        control.selectRow(1);
        QTest::keyClick(&control, Qt::Key_End);
        ASSERT_EQ(control.selectionModel()->selectedRows().size(), 1) << mode;
        // With the root open the tree has 4 rows, so End must reach row 3; the list has 7, so it
        // must reach row 6. Qt's table view by itself would move along the current row instead.
        EXPECT_EQ(control.selectionModel()->selectedRows().front().row(),
                  static_cast<int>(rows.size()) - 1)
            << mode;
        QTest::keyClick(&control, Qt::Key_Home);
        ASSERT_EQ(control.selectionModel()->selectedRows().size(), 1) << mode;
        EXPECT_EQ(control.selectionModel()->selectedRows().front().row(), 0) << mode;
        EXPECT_EQ(control.currentIndex().column(), 0) << mode;
    }
}

TEST_F(FolderViewTest, TypingAFolderNameFindsItWhicheverCellIsCurrent) {
    InstallTree();
    struct {
        unsigned m_nMode;
        const char* m_pszTyped;
        // Found rows follow from the size order: the tree shows /r, c, b, a, which puts "a" at 3,
        // and the list begins /r, /r/c, /r/b, which puts "/r/b" at 2.
        int m_nFound;
    } cases[] = {{ID_VIEW_SORTED_TREE, "a", 3}, {ID_VIEW_SORTED_LIST, "/r/b", 2}};
    for (const auto& c : cases) {
        m_view.OnCmdMsg(c.m_nMode);
        ShownRows(); // the root expanded in the tree modes
        QTableView& control = m_view.GetViewMode() == VIEW_SORTED_LIST
                                  ? m_view.GetList()
                                  : static_cast<QTableView&>(TreeList());
        control.setFocus();
        // A click on a size cell makes that cell current.
        control.selectionModel()->setCurrentIndex(control.model()->index(1, 1),
                                                  QItemSelectionModel::ClearAndSelect |
                                                      QItemSelectionModel::Rows);
        // Qt's keyboard search looks in the column of the current cell, which is the size column
        // here, so the control has to redirect it to the names. The keys arrive quickly enough to
        // count as one search text.
        QTest::keyClicks(&control, QString::fromLatin1(c.m_pszTyped));
        ASSERT_EQ(control.selectionModel()->selectedRows().size(), 1) << c.m_pszTyped;
        EXPECT_EQ(control.selectionModel()->selectedRows().front().row(), c.m_nFound)
            << c.m_pszTyped;
    }
}

TEST_F(FolderViewTest, CellTextsOfTheListComeFromTheStatistics) {
    InstallTree();
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    // Row 1 is /r/c, the largest folder after the root. Its file count is padded to a width of
    // six, hence the five spaces before the 7 below.
    EXPECT_EQ(ColumnTexts(m_view.GetList(), 1)[1], "1023 bytes");
    EXPECT_EQ(ColumnTexts(m_view.GetList(), 6)[1], "     7");
    const QModelIndex size = m_view.GetListModel().index(1, 1);
    // The role holds horizontal and vertical flags together; the mask leaves just the horizontal
    // part to compare.
    EXPECT_EQ(size.data(Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask, Qt::AlignRight);
    EXPECT_FALSE(
        m_view.GetListModel().index(1, 0).data(Qt::DecorationRole).value<QIcon>().isNull());
}

TEST_F(FolderViewTest, TheColumnsHaveTheirTitlesAndUncutHeadings) {
    const Names titles = {"Folder",          "Size",          "Used Size",   "Files Size",
                          "Files Used Size", "Folders Count", "Files Count", "% of Parent"};
    // In a large font too: every heading fits with the sort glyph beside it.
    for (const int points : {0, 22}) {
        // A fresh view for each font, because the font should be in place when the view is built.
        // The view is declared after its parent, so it is destroyed first and the parent has no
        // child left to delete.
        CTreeHolder source;
        QFont font = m_view.font();
        if (points > 0)
            font.setPointSize(points);
        QWidget parent;
        parent.setFont(font);
        CFolderView view(source, &parent);
        for (QTableView* control : {static_cast<QTableView*>(&view.GetTreeList()),
                                    static_cast<QTableView*>(&view.GetList())}) {
            const QHeaderView* header = control->horizontalHeader();
            const int margin =
                header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
            for (int column = 0; column < 8; ++column) {
                const QString title =
                    control->model()->headerData(column, Qt::Horizontal).toString();
                EXPECT_EQ(title.toStdString(), titles[static_cast<std::size_t>(column)]);
                if (column == 0)
                    continue; // the Folder column takes the spare width
                // At least the table's width, and room for the glyph (16
                // pixels), the heading and the margins.
                const int needed = header->fontMetrics().horizontalAdvance(title) + 16 + 3 * margin;
                // With a margin of 4, a heading 100 pixels wide needs 100 + 16 + 12 = 128. One of
                // 40 needs 68, so the minimum of 75 decides.
                EXPECT_GE(control->columnWidth(column), std::max(75, needed))
                    << title.toStdString() << " at " << points;
            }
        }
    }
}

TEST_F(FolderViewTest, ChoosingTheCurrentSortKeyDoesNothing) {
    InstallTree();
    TreeList().ExpandRow(0, false);
    // The spy is attached after the tree is installed and opened, so the resets of that filling
    // aren't counted.
    QSignalSpy reset(&TreeList().GetModel(), &QAbstractItemModel::modelReset);
    m_view.OnCmdMsg(ID_SORT_SIZE);
    EXPECT_EQ(reset.count(), 0);
    EXPECT_EQ(TreeList().GetRowCount(), 4);
}

TEST_F(FolderViewTest, ChoosingTheCurrentViewModeRefillsAndKeepsTheOpenBranches) {
    InstallTree();
    TreeList().CollapseRow(0);
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    EXPECT_EQ(TreeList().GetRowCount(), 1);
    EXPECT_EQ(Glyphs(TreeList()), "+");
    TreeList().ExpandRow(0, true);
    const Names open = ColumnTexts(TreeList());
    // The first step refills in the same mode. The last one returns from the list, during which
    // the tree list holds no records, so the open branches must be remembered somewhere other than
    // in its rows.
    for (const unsigned mode : {ID_VIEW_SORTED_TREE, ID_VIEW_SORTED_LIST, ID_VIEW_SORTED_TREE}) {
        m_view.OnCmdMsg(mode);
        if (mode != ID_VIEW_SORTED_LIST) {
            EXPECT_EQ(ColumnTexts(TreeList()), open) << mode;
        }
    }
}

// One mode with the result of a click on the Files Count heading. The name becomes part of the
// test's name, so it must be unique and made of letters, digits or underscores.
struct HeaderCase {
    const char* m_pszName;
    unsigned m_nMode;
    Names m_vRows;
    std::string m_strTreeHeader;
    std::string m_strListHeader;
};

class FolderViewHeaderTest : public FolderViewTest,
                             public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(FolderViewHeaderTest, FilesCountHeaderSortsByFileCount) {
    InstallTree();
    m_view.OnCmdMsg(GetParam().m_nMode);
    QHeaderView* header = m_view.GetViewMode() == VIEW_SORTED_LIST
                              ? m_view.GetList().horizontalHeader()
                              : TreeList().horizontalHeader();
    ClickHeader(header, 6);
    // The key changes in the plain tree mode too, although the rows and the header there stay as
    // they were.
    EXPECT_EQ(m_view.GetSortKey(), SORT_FILES);
    Names rows = ShownRows();
    // A case may give just the leading rows: the list has 7 and its case names 3. Too few rows
    // would be padded with empty strings and still fail the comparison.
    rows.resize(GetParam().m_vRows.size());
    EXPECT_EQ(rows, GetParam().m_vRows);
    EXPECT_EQ(TreeHeader(), GetParam().m_strTreeHeader);
    EXPECT_EQ(ListHeader(), GetParam().m_strListHeader);
    ExpectGlyphInvariant();
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FolderViewHeaderTest,
    ::testing::Values(
        HeaderCase{"Tree", ID_VIEW_TREE, {"/r", "a", "b", "c"}, ".........", "........."},
        HeaderCase{
            "SortedTree", ID_VIEW_SORTED_TREE, {"/r", "a", "c", "b"}, "......v..", "........."},
        HeaderCase{
            "SortedList", ID_VIEW_SORTED_LIST, {"/r/a", "/r/c", "/r/b"}, ".........", "......v.."}),
    [](const ::testing::TestParamInfo<HeaderCase>& info) { return info.param.m_pszName; });

TEST_F(FolderViewTest, TheShareHeaderAndOtherButtonsSortNothing) {
    InstallTree();
    TreeList().ExpandRow(0, false);
    ClickHeader(TreeList().horizontalHeader(), SHARE_COLUMN);
    ClickHeader(TreeList().horizontalHeader(), 6, Qt::RightButton);
    ClickHeader(TreeList().horizontalHeader(), 6, Qt::MiddleButton);
    // Calling the handler directly bypasses the header's own treatment of mouse buttons, so the
    // handler itself must turn down a second argument of 1.
    m_view.OnHeaderItemClick(6, 1);
    EXPECT_EQ(m_view.GetSortKey(), SORT_SIZE);
    EXPECT_EQ(TreeList().GetRowCount(), 4); // no refill
}

// Names that byte order and a plain text order get wrong: digits as numbers,
// capitals among the small letters. Sizes put them in another order first.
std::unique_ptr<CSortableTree> NamesTree() {
    auto tree = std::make_unique<CSortableTree>();
    const auto folder = [](const char* path, std::uint64_t size) {
        FolderInfo info;
        info.SetPath(path);
        info.m_nSize = size;
        return info;
    };
    // The root's 65 is the sum of its children, 10 + 30 + 20 + 5. By size they run file2, File3,
    // file10, file1; byte order would give File3, file1, file10, file2. Both differ from the
    // expected file1, file2, File3, file10.
    const CTreeIterator root = tree->InsertChild(CTreeIterator(), folder("/n", 65));
    tree->InsertChild(root, folder("/n/file10", 10));
    tree->InsertChild(root, folder("/n/file2", 30));
    tree->InsertChild(root, folder("/n/File3", 20));
    tree->InsertChild(root, folder("/n/file1", 5));
    return tree;
}

// Only the ascending rows are given; the test derives the descending ones by reversal.
struct NameSortCase {
    const char* m_pszName;
    unsigned m_nMode;
    Names m_vAscending; // after one click on the Folder heading
};

class FolderViewNameSortTest : public FolderViewTest,
                               public ::testing::WithParamInterface<NameSortCase> {};

TEST_P(FolderViewNameSortTest, TheFolderHeaderSortsByNameUpThenDown) {
    m_source.ReplaceTree(NamesTree());
    // No refresh is needed: a mode command fills the control even when it names the current mode,
    // as it does in the SortedTree case.
    m_view.OnCmdMsg(GetParam().m_nMode);
    const bool list = m_view.GetViewMode() == VIEW_SORTED_LIST;
    QHeaderView* header =
        list ? m_view.GetList().horizontalHeader() : TreeList().horizontalHeader();
    const auto headerImages = [&] { return list ? ListHeader() : TreeHeader(); };
    ASSERT_EQ(headerImages(), ".v......."); // by size

    // The first click on the heading changes the key and starts ascending. Further clicks keep the
    // key and flip the direction, and the glyph points up for ascending, down for descending.
    ClickHeader(header, 0);
    EXPECT_EQ(m_view.GetSortKey(), SORT_NAME);
    EXPECT_FALSE(m_view.IsNameDescending());
    EXPECT_EQ(ShownRows(), GetParam().m_vAscending);
    EXPECT_EQ(headerImages(), "^........");

    ClickHeader(header, 0);
    EXPECT_TRUE(m_view.IsNameDescending());
    // In the tree this gives /n, file10, File3, file2, file1. In the list the root is a row like
    // the others and ends up last.
    Names descending = GetParam().m_vAscending;
    // The root stays on top of the tree; the list turns round whole.
    std::reverse(descending.begin() + (list ? 0 : 1), descending.end());
    EXPECT_EQ(ShownRows(), descending);
    EXPECT_EQ(headerImages(), "v........");

    ClickHeader(header, 0);
    EXPECT_FALSE(m_view.IsNameDescending());
    EXPECT_EQ(ShownRows(), GetParam().m_vAscending);

    // Another heading takes the glyph and its own order back.
    ClickHeader(header, 1);
    EXPECT_EQ(m_view.GetSortKey(), SORT_SIZE);
    EXPECT_EQ(headerImages(), ".v.......");
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FolderViewNameSortTest,
    ::testing::Values(NameSortCase{"SortedTree",
                                   ID_VIEW_SORTED_TREE,
                                   {"/n", "file1", "file2", "File3", "file10"}},
                      NameSortCase{"SortedList",
                                   ID_VIEW_SORTED_LIST,
                                   {"/n", "/n/file1", "/n/file2", "/n/File3", "/n/file10"}}),
    [](const ::testing::TestParamInfo<NameSortCase>& info) { return info.param.m_pszName; });

TEST_F(FolderViewTest, TheGlyphFollowsKeyAndModeThroughEveryCommand) {
    InstallTree();
    // The order matters: ID_SORT_SUBFOLDERS comes while the plain tree is shown, so its glyph must
    // stay away until ID_VIEW_SORTED_TREE brings it out at column 5. ID_SORT_LOWER_FIRST must
    // leave the glyph where it is.
    const unsigned commands[] = {
        ID_SORT_FILES,           ID_VIEW_SORTED_LIST, ID_SORT_USED_SIZE,  ID_VIEW_TREE,
        ID_SORT_SUBFOLDERS,      ID_VIEW_SORTED_TREE, ID_SORT_FILES_SIZE, ID_VIEW_TREE,
        ID_VIEW_SORTED_LIST,     ID_SORT_LOWER_FIRST, ID_SORT_SIZE,       ID_VIEW_SORTED_TREE,
        ID_SORT_FILES_USED_SIZE, ID_VIEW_REFRESH};
    for (unsigned id : commands) {
        // Names the command in failures reported from inside ExpectGlyphInvariant(), which doesn't
        // know it.
        SCOPED_TRACE(id);
        EXPECT_TRUE(m_view.OnCmdMsg(id));
        ExpectGlyphInvariant();
        EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr); // wait cursor ended
    }
}

struct UpdateCase {
    const char* m_pszName;
    unsigned m_nMode;
    // Expected State() strings, filled in by position in the table below. m_strFiles stands for
    // the five sort keys other than size.
    std::string m_strTree, m_strSortedTree, m_strList, m_strSize, m_strFiles, m_strLowerFirst;
};

class FolderViewUpdateTest : public FolderViewTest,
                             public ::testing::WithParamInterface<UpdateCase> {};

TEST_P(FolderViewUpdateTest, UpdateHandlersAfterAScan) {
    InstallTree();
    m_view.OnCmdMsg(GetParam().m_nMode);
    EXPECT_EQ(State(ID_VIEW_TREE), GetParam().m_strTree);
    EXPECT_EQ(State(ID_VIEW_SORTED_TREE), GetParam().m_strSortedTree);
    EXPECT_EQ(State(ID_VIEW_SORTED_LIST), GetParam().m_strList);
    // Size is still the key of the fresh view, so it keeps its radio mark in all three modes; only
    // being enabled varies.
    EXPECT_EQ(State(ID_SORT_SIZE), GetParam().m_strSize);
    for (unsigned id : SORT_IDS) {
        if (id != ID_SORT_SIZE) {
            EXPECT_EQ(State(id), GetParam().m_strFiles) << id;
        }
    }
    EXPECT_EQ(State(ID_SORT_LOWER_FIRST), GetParam().m_strLowerFirst);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, FolderViewUpdateTest,
    ::testing::Values(UpdateCase{"Tree", ID_VIEW_TREE, "ER", "E", "E", "-R", "-", "-"},
                      UpdateCase{"SortedTree", ID_VIEW_SORTED_TREE, "E", "ER", "E", "ER", "E", "-"},
                      UpdateCase{"SortedList", ID_VIEW_SORTED_LIST, "E", "E", "ER", "ER", "E",
                                 "E"}),
    [](const ::testing::TestParamInfo<UpdateCase>& info) { return info.param.m_pszName; });

TEST_F(FolderViewTest, LowerFirstIsCheckedAndReordersTheListOnly) {
    InstallTree();
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    const Names plain = ShownRows();
    m_view.OnCmdMsg(ID_SORT_LOWER_FIRST);
    EXPECT_EQ(State(ID_SORT_LOWER_FIRST), "EC");
    const Names lower = ShownRows();
    // Guards against a command that sets the mark and leaves the rows alone. The root moves from
    // first to last.
    EXPECT_NE(lower, plain);
    EXPECT_EQ(lower.front(), "/r/c");
    EXPECT_EQ(lower.back(), "/r");
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    // The setting is still on here, but the sorted tree keeps parents above their children and the
    // usual size order.
    EXPECT_EQ(ShownRows(), (Names{"/r", "c", "b", "a"}));
}

TEST_F(FolderViewTest, AKeyChosenInTheListCarriesOverToTheSortedTree) {
    InstallTree();
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    m_view.OnCmdMsg(ID_SORT_FILES);
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE);
    EXPECT_EQ(TreeHeader(), "......v..");
    EXPECT_EQ(ShownRows(), (Names{"/r", "a", "c", "b"}));
}

TEST_F(FolderViewTest, ANewTreeIsPutInTheViewsOrder) {
    m_view.OnCmdMsg(ID_SORT_FILES);
    InstallTree();
    // This order tells the cases apart: a tree left as stored would show a, b, c, and one sorted
    // by the default size key c, b, a.
    EXPECT_EQ(ShownRows(), (Names{"/r", "a", "c", "b"}));

    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    m_view.OnCmdMsg(ID_SORT_LOWER_FIRST);
    const Names lowerFirst = ShownRows();
    // A second tree of the same content must come out in the order recorded from the first,
    // without the key or lower-first being chosen again.
    InstallTree();
    EXPECT_EQ(ShownRows(), lowerFirst);
}

TEST_F(FolderViewTest, ModelsLetGoOfATreeBeforeItIsDeleted) {
    InstallTree();
    m_view.OnCmdMsg(ID_VIEW_SORTED_LIST);
    m_view.OnCmdMsg(ID_VIEW_SORTED_TREE); // the hidden list keeps its rows
    ASSERT_EQ(m_view.GetListModel().rowCount(), 7);
    TreeList().ExpandRow(0, true);
    // No command follows before the checks: replacing the tree must by itself empty both models,
    // the hidden one included, or their rows would refer to deleted folders.
    m_source.ReplaceTree(nullptr);
    EXPECT_EQ(m_view.GetListModel().rowCount(), 0);
    EXPECT_EQ(TreeList().GetItemCount(), 0);
    EXPECT_EQ(TreeList().GetRowCount(), 0);
    // A refresh with no tree must leave the control empty.
    m_view.OnCmdMsg(ID_VIEW_REFRESH);
    EXPECT_EQ(TreeList().GetRowCount(), 0);
}

TEST_F(FolderViewTest, OnlyItsOwnCommandsAreHandled) {
    // False leaves a command free for another handler to take.
    EXPECT_FALSE(m_view.OnCmdMsg(ID_FILE_OPEN));
    EXPECT_FALSE(m_view.OnCmdMsg(ID_APP_ABOUT));
    CCmdUI ui(ID_VIEW_TOOLBAR);
    EXPECT_FALSE(m_view.OnUpdateCmdUI(ui));
    // Refresh runs here, but whether there is a scan to refresh is the frame's to say.
    CCmdUI refresh(ID_VIEW_REFRESH);
    EXPECT_FALSE(m_view.OnUpdateCmdUI(refresh));
}

TEST_F(FolderViewTest, ARightClickShowsNoMenu) {
    InstallTree();
    const QPoint position = TreeList().viewport()->rect().center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, position,
                            TreeList().viewport()->mapToGlobal(position));
    QApplication::sendEvent(TreeList().viewport(), &event);
    // An ignored context menu event would be passed on to the parent widgets, so the view must
    // accept it even though it shows nothing.
    EXPECT_TRUE(event.isAccepted());
    EXPECT_EQ(QApplication::activePopupWidget(), nullptr);
}

} // namespace
