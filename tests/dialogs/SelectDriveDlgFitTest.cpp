/*
 * Opens the real drive dialog over a fixed drive source and checks that headings and figures fit
 * their columns, that a long name is elided in the middle, and that arrow keys select as expected.
 * The fixture and the dialog share one source, so a test changes drives, figures or the
 * application font before OpenDialog. One root can be made to hold back its figures until
 * Release(), which lets a test look at the list before and after they arrive.
 */
#include "dialogs/SelectDriveDlg.h"
#include "support/NativePath.h"
#include "support/SquareGlyphs.h"
#include "views/PathCellDelegate.h"

#include <QApplication>
#include <QHeaderView>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

// Fixed drives and figures; the figures of m_strLateRoot wait for Release().
class CFixedDrives : public CDriveSource {
public:
    std::vector<DriveEntry> ListDrives() const override { return m_vDrives; }
    // Blocks for the late root, so the dialog has to call it off the interface thread or the test
    // could not go on to Release(). A promise gives out its future just once, so the late root can
    // be queried only once per source.
    VolumeFigures QueryFigures(const std::string& root) const override {
        if (root == m_strLateRoot)
            m_released.get_future().wait();
        const auto found = m_mapFigures.find(root);
        // A root without an entry, such as /mnt/long below, gets default figures.
        return found != m_mapFigures.end() ? found->second : VolumeFigures{};
    }
    void Release() {
        // Called by a test and again by the fixture's destructor; a second set_value on the
        // promise would throw.
        std::call_once(m_once, [this] { m_released.set_value(); });
    }

    std::vector<DriveEntry> m_vDrives;
    std::map<std::string, VolumeFigures> m_mapFigures;
    std::string m_strLateRoot;

private:
    // Mutable because get_future() changes the promise while QueryFigures is const.
    mutable std::promise<void> m_released;
    std::once_flag m_once;
};

VolumeFigures Figures(std::uint64_t freeBytes, std::uint64_t total) {
    VolumeFigures figures;
    figures.m_bValid = true;
    figures.m_nClusterSize = 4096;
    figures.m_nFreeAvailable = freeBytes;
    figures.m_nTotal = total;
    return figures;
}

// The application font for the life of the object.
class ScopedAppFont {
public:
    // Windows made while the object lives take the new size. Declare it before the dialog, so that
    // the dialog is destroyed before the old font returns.
    explicit ScopedAppFont(int pixelSize) : m_old(QApplication::font()) {
        QFont font = m_old;
        font.setPixelSize(pixelSize);
        QApplication::setFont(font);
    }
    ~ScopedAppFont() { QApplication::setFont(m_old); }

private:
    QFont m_old;
};

class SelectDriveDlgFitTest : public ::testing::Test {
protected:
    SelectDriveDlgFitTest() : m_pDrives(std::make_shared<CFixedDrives>()) {
        // The order fixes the rows that the tests use: /srv is row 1.
        m_pDrives->m_vDrives = {{"/", "/dev/vda (/)", ICON_DRIVE},
                                {"/srv", "Data (/srv)", ICON_DRIVE},
                                {"/mnt/share", "server:/export (/mnt/share)", ICON_NETWORK_DRIVE}};
        // Unsigned 64-bit, as 5000 * 2^30 does not fit in 32 bits.
        const std::uint64_t gib = 1ull << 30;
        m_pDrives->m_mapFigures = {{"/", Figures(gib, 4 * gib)},
                                   {"/srv", Figures(5000 * gib, 5000 * gib)},
                                   {"/mnt/share", Figures(1023 * gib, 1024 * gib)}};
    }
    // Lets go a query that still waits when a test ends before its own Release().
    ~SelectDriveDlgFitTest() override { m_pDrives->Release(); }

    std::unique_ptr<CSelectDriveDlg> OpenDialog() {
        auto dialog = std::make_unique<CSelectDriveDlg>(nullptr, m_pDrives);
        dialog->show();
        // Column widths are read only once the window is on screen and laid out.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // Every heading and every figure fits its column.
    static void ExpectNothingCut(const QTreeWidget& list) {
        const QFontMetrics metrics = list.fontMetrics();
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(column);
            EXPECT_GE(list.columnWidth(column), list.header()->sectionSizeHint(column));
            // The drive name may be wider than its column, since it is elided; only its heading
            // has to fit.
            if (column == 0)
                continue;
            for (int row = 0; row < list.topLevelItemCount(); ++row) {
                const QString text = list.topLevelItem(row)->text(column);
                // Strictly less, so at least one pixel is left beside the text.
                EXPECT_LT(metrics.horizontalAdvance(text), list.columnWidth(column))
                    << text.toStdString();
            }
        }
    }

    std::shared_ptr<CFixedDrives> m_pDrives;
};

TEST_F(SelectDriveDlgFitTest, ColumnsStartAtTheirWidthsAndNeverCutAHeadingOrAFigure) {
    {
        auto dialog = OpenDialog();
        // Lower bounds, not exact widths: a heading or figure that needs more room may widen its
        // column.
        const int widths[] = {200, 70, 75, 80};
        for (int column = 0; column < 4; ++column)
            EXPECT_GE(dialog->DriveList()->columnWidth(column), widths[column]);
        ExpectNothingCut(*dialog->DriveList());
    }
    const ScopedAppFont large(30);
    auto dialog = OpenDialog();
    // 5000 of 5000 GiB free gives 100.00, one digit longer than the 25.00 of the first row.
    // Without it in place the width check would prove less.
    ASSERT_EQ(dialog->DriveList()->topLevelItem(1)->text(3), "100.00");
    ExpectNothingCut(*dialog->DriveList());
}

TEST_F(SelectDriveDlgFitTest, LateFiguresWidenTheirColumnsToo) {
    const ScopedAppFont large(30);
    m_pDrives->m_strLateRoot = "/srv";
    m_pDrives->m_mapFigures["/mnt/share"] = Figures(1, 2); // the late figures are the widest
    auto dialog = OpenDialog();
    QTreeWidget* list = dialog->DriveList();
    // The row is listed while its figures are still held back, so the columns have been sized
    // without them.
    ASSERT_TRUE(list->topLevelItem(1)->text(1).isEmpty());
    m_pDrives->Release();
    ASSERT_TRUE(QTest::qWaitFor([&] { return !list->topLevelItem(1)->text(1).isEmpty(); }));
    ExpectNothingCut(*list);
}

TEST_F(SelectDriveDlgFitTest, ALongDriveNameIsCutInTheMiddleAndWholeInItsToolTip) {
    SKIP_WHERE_GLYPHS_ARE_SQUARE_BOXES(QApplication::font());
    // 147 characters before Native. The expected ends below go through Native too, so both sides
    // use the same form.
    const std::string name = Native("server:/export/" + std::string(60, 'e') + " (/mnt/" +
                                    std::string(60, 'm') + "/end)");
    m_pDrives->m_vDrives = {{"/mnt/long", name, ICON_NETWORK_DRIVE}};
    auto dialog = OpenDialog();
    QTreeWidget* list = dialog->DriveList();
    const QModelIndex cell = list->model()->index(0, 0);
    EXPECT_EQ(cell.data(Qt::ToolTipRole).toString(), QString::fromStdString(name));

    const auto* delegate = qobject_cast<CPathCellDelegate*>(list->itemDelegateForColumn(0));
    ASSERT_NE(delegate, nullptr);
    // Built by hand to ask the delegate what it would draw: the list gives the font, the cell's
    // rectangle the width to elide to.
    QStyleOptionViewItem option;
    option.initFrom(list);
    option.widget = list;
    option.rect = list->visualRect(cell);
    const QString shown = delegate->ShownText(option, cell);
    EXPECT_TRUE(shown.startsWith(QString::fromStdString(Native("server:/"))))
        << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QString::fromStdString(Native("m/end)")))) << shown.toStdString();
    // The ellipsis character; together with the two ends it shows that the cut is in the middle.
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

TEST_F(SelectDriveDlgFitTest, TheFirstArrowKeySelectsTheCurrentRow) {
    struct Case {
        std::size_t m_nDrives;
        Qt::Key m_nKey;
    };
    const Case cases[] = {{3, Qt::Key_Down}, {3, Qt::Key_Up}, {1, Qt::Key_Down}, {1, Qt::Key_Up}};
    // A copy, because each case cuts the source's list and assign() must not read from the vector
    // it fills.
    const auto all = m_pDrives->m_vDrives;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.m_nDrives << " drives, key " << c.m_nKey);
        m_pDrives->m_vDrives.assign(all.begin(), all.begin() + static_cast<long>(c.m_nDrives));
        auto dialog = OpenDialog();
        QTreeWidget* list = dialog->DriveList();
        list->setFocus();
        list->clearSelection(); // the first drive is selected at the start
        ASSERT_TRUE(list->selectedItems().isEmpty());
        // With nothing selected the key selects row 0 instead of moving from it, for Up as for
        // Down, and also when there is no other row.
        QTest::keyClick(list, c.m_nKey);
        ASSERT_EQ(list->selectedItems().size(), 1);
        EXPECT_EQ(list->selectedItems().front(), list->topLevelItem(0));
        EXPECT_EQ(dialog->m_strDrive, "/");
        EXPECT_TRUE(dialog->OkButton()->isEnabled());
        // From then on the keys move the selection as usual.
        QTest::keyClick(list, Qt::Key_Down);
        // With three drives Down moves on to /srv; with one it has nowhere to go and the choice
        // stays.
        EXPECT_EQ(dialog->m_strDrive, c.m_nDrives > 1 ? "/srv" : "/");
    }
}

} // namespace
