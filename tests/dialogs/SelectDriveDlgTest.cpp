/*
 * Runs the real drive dialog against a fake drive source and checks it through what a user sees
 * and does. A test first sets up the CFakeDrives that the fixture shares with the dialog, then
 * calls OpenDialog(), and from then on the dialog may ask for figures off the test's own thread.
 * Input goes in as QTest mouse and key events, and the outcome is read from the list, the OK
 * button, result() and m_strDrive.
 */
#include "dialogs/SelectDriveDlg.h"

#include "views/Format.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidget>
#include <condition_variable>
#include <gtest/gtest.h>
#include <map>
#include <mutex>

namespace {

// A fixed set of drives. Figures of a root listed in m_setBlocked are held
// back until Release(), as a network volume that went away holds them.
class CFakeDrives : public CDriveSource {
public:
    std::vector<DriveEntry> ListDrives() const override { return m_vDrives; }
    VolumeFigures QueryFigures(const std::string& root) const override {
        std::unique_lock lock(m_mutex);
        // The wait gives up the mutex, so Release() can take it, and the condition is tested again
        // after each wakeup. With m_bBlocking set and m_strBlockedRoot "/mnt/share", a query for
        // "/" passes at once while one for "/mnt/share" sleeps.
        m_cvReleased.wait(lock, [&] { return !m_bBlocking || root != m_strBlockedRoot; });
        // A root without an entry is no error here: it gets default figures, like a volume that
        // could not be read.
        const auto found = m_mapFigures.find(root);
        return found != m_mapFigures.end() ? found->second : VolumeFigures{};
    }
    void Release() {
        {
            // The flag changes under the mutex. Otherwise a query that has tested it but does not
            // sleep yet could miss the notification and wait on. A second Release() changes
            // nothing.
            std::lock_guard lock(m_mutex);
            m_bBlocking = false;
        }
        m_cvReleased.notify_all();
    }

    // Tests set these fields directly and without the lock, so they must do it before
    // OpenDialog(), while no query can be running.
    std::vector<DriveEntry> m_vDrives;
    std::map<std::string, VolumeFigures> m_mapFigures;
    std::string m_strBlockedRoot;
    bool m_bBlocking = false;

private:
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cvReleased;
};

// Figures marked as valid. The dialog derives its percentage from the two arguments: Figures(1, 4)
// shows as "25.00".
VolumeFigures Figures(std::uint64_t freeBytes, std::uint64_t total) {
    VolumeFigures figures;
    figures.m_bValid = true;
    figures.m_nClusterSize = 4096;
    figures.m_nFreeAvailable = freeBytes;
    figures.m_nTotal = total;
    return figures;
}

// Uses the program's own FormatSize, so the tests check which figure lands in which cell, not how
// a size is spelt.
QString Size(std::uint64_t bytes) {
    return QString::fromStdString(FormatSize(bytes));
}

class SelectDriveDlgTest : public ::testing::Test {
protected:
    SelectDriveDlgTest() : m_pDrives(std::make_shared<CFakeDrives>()) {
        // The order here is the order of the rows the tests index: row 0 is "/", row 1 "/home",
        // row 2 "/mnt/share". The first string ends up in m_strDrive, the second in the "Drive"
        // column.
        m_pDrives->m_vDrives = {{"/", "/dev/vda (/)", ICON_DRIVE},
                                {"/home", "Home (/home)", ICON_DRIVE},
                                {"/mnt/share", "server:/export (/mnt/share)", ICON_NETWORK_DRIVE}};
    }
    // A test that stops at a failed ASSERT may not reach its own Release(); this one wakes a query
    // that would otherwise wait forever.
    ~SelectDriveDlgTest() override { m_pDrives->Release(); }

    std::unique_ptr<CSelectDriveDlg> OpenDialog() {
        auto dialog = std::make_unique<CSelectDriveDlg>(nullptr, m_pDrives);
        dialog->show();
        // EXPECT and not ASSERT, since ASSERT returns without a value and this function must
        // return the dialog. Waiting also runs the event loop; the tests read the cells of
        // unblocked drives straight afterwards.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        return dialog;
    }
    // A real double-click: a click, then the second press as a double-click.
    static void DoubleClick(CSelectDriveDlg& dialog, QPoint at) {
        // The events go to the viewport, because an item view takes its mouse input there and
        // visualItemRect() gives viewport coordinates.
        QTest::mouseClick(dialog.DriveList()->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(dialog.DriveList()->viewport(), Qt::LeftButton, {}, at);
    }
    static QPoint RowCenter(CSelectDriveDlg& dialog, int row) {
        QTreeWidget* list = dialog.DriveList();
        return list->visualItemRect(list->topLevelItem(row)).center();
    }

    std::shared_ptr<CFakeDrives> m_pDrives;
};

TEST_F(SelectDriveDlgTest, ListsEveryDriveWithItsFigures) {
    const std::uint64_t gib = 1ull << 30;
    m_pDrives->m_mapFigures = {{"/", Figures(gib / 4, gib)},
                               {"/home", Figures(0, 500 * gib)},
                               {"/mnt/share", Figures(2 * gib, 3 * gib)}};
    auto dialog = OpenDialog();
    QTreeWidget* list = dialog->DriveList();
    EXPECT_EQ(dialog->windowTitle(), "Select drive");
    ASSERT_EQ(list->columnCount(), 4);
    EXPECT_EQ(list->headerItem()->text(0), "Drive");
    EXPECT_EQ(list->headerItem()->text(1), "Size");
    EXPECT_EQ(list->headerItem()->text(2), "Free space");
    EXPECT_EQ(list->headerItem()->text(3), "% Free space");

    const struct {
        // Free of total in percent with two decimals: a quarter of 1 GiB gives "25.00", 0 of 500
        // GiB "0.00", 2 of 3 GiB "66.67". A full drive still shows its zeros, unlike a volume
        // without figures.
        const char* m_szName;
        QString m_strSize, m_strFree, m_strPercent;
    } rows[] = {
        {"/dev/vda (/)", Size(gib), Size(gib / 4), "25.00"},
        {"Home (/home)", Size(500 * gib), "0 bytes", "0.00"},
        {"server:/export (/mnt/share)", Size(3 * gib), Size(2 * gib), "66.67"},
    };
    ASSERT_EQ(list->topLevelItemCount(), 3);
    for (int row = 0; row < 3; ++row) {
        const QTreeWidgetItem* item = list->topLevelItem(row);
        EXPECT_EQ(item->text(0), rows[row].m_szName);
        EXPECT_EQ(item->text(1), rows[row].m_strSize);
        EXPECT_EQ(item->text(2), rows[row].m_strFree);
        EXPECT_EQ(item->text(3), rows[row].m_strPercent);
        EXPECT_FALSE(item->icon(0).isNull());
    }
    EXPECT_EQ(dialog->size(), dialog->minimumSize()); // fixed size
    EXPECT_EQ(dialog->size(), dialog->maximumSize());
}

TEST_F(SelectDriveDlgTest, UnreadableOrEmptyVolumesHaveEmptyCells) {
    // Three ways to have nothing to show: default figures, valid figures with a total of 0, which
    // no percentage can be taken of, and no entry at all. The name must stay in each case.
    m_pDrives->m_mapFigures = {{"/", VolumeFigures{}}, {"/home", Figures(0, 0)}};
    auto dialog = OpenDialog();
    QTreeWidget* list = dialog->DriveList();
    ASSERT_EQ(list->topLevelItemCount(), 3); // "/mnt/share" has no figures at all
    for (int row = 0; row < 3; ++row) {
        EXPECT_FALSE(list->topLevelItem(row)->text(0).isEmpty());
        for (int column = 1; column < 4; ++column)
            EXPECT_TRUE(list->topLevelItem(row)->text(column).isEmpty()) << row << "," << column;
    }
}

TEST_F(SelectDriveDlgTest, ABlockedVolumeDoesNotHoldTheDialogAndFillsInLater) {
    m_pDrives->m_mapFigures = {{"/", Figures(1, 4)}, {"/mnt/share", Figures(1, 2)}};
    m_pDrives->m_strBlockedRoot = "/mnt/share";
    // Set before the dialog opens, or the query for the share could slip through before it is
    // blocked.
    m_pDrives->m_bBlocking = true;
    auto dialog = OpenDialog();
    QTreeWidget* list = dialog->DriveList();
    EXPECT_EQ(list->topLevelItem(0)->text(3), "25.00");
    // Still empty while its query waits, which also shows that OpenDialog() came back without it.
    EXPECT_TRUE(list->topLevelItem(2)->text(3).isEmpty());

    m_pDrives->Release();
    // The figures arrive some time after the release, so the test polls while events are
    // processed; 1 of 2 gives "50.00".
    EXPECT_TRUE(QTest::qWaitFor([&] { return list->topLevelItem(2)->text(3) == "50.00"; }));
}

// The first drive is chosen when the dialog opens: OK is on, and Enter
// scans it without a click.
TEST_F(SelectDriveDlgTest, TheFirstDriveIsSelectedAndEnterTakesIt) {
    auto dialog = OpenDialog();
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_EQ(dialog->m_strDrive, "/");
    ASSERT_EQ(dialog->DriveList()->selectedItems().size(), 1);
    // Selected and current are separate states in Qt: the first marks the row, the second is where
    // the arrow keys start from.
    EXPECT_EQ(dialog->DriveList()->selectedItems().front(), dialog->DriveList()->topLevelItem(0));
    EXPECT_EQ(dialog->DriveList()->currentItem(), dialog->DriveList()->topLevelItem(0));
    QTest::keyClick(dialog.get(), Qt::Key_Return);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
    EXPECT_EQ(dialog->m_strDrive, "/");
}

TEST_F(SelectDriveDlgTest, OkIsEnabledOnceADriveIsSelectedAndTheLastOneCounts) {
    auto dialog = OpenDialog();
    QTest::mouseClick(dialog->DriveList()->viewport(), Qt::LeftButton, {}, RowCenter(*dialog, 0));
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_EQ(dialog->m_strDrive, "/");

    // The first row was chosen from the start, so this click is the one that shows m_strDrive
    // following the selection.
    QTest::mouseClick(dialog->DriveList()->viewport(), Qt::LeftButton, {}, RowCenter(*dialog, 2));
    EXPECT_EQ(dialog->m_strDrive, "/mnt/share");

    // A deselection keeps the last drive and OK.
    dialog->DriveList()->clearSelection();
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_EQ(dialog->m_strDrive, "/mnt/share");

    // The spy must exist before the click, as it records just the signals sent during its life.
    QSignalSpy accepted(dialog.get(), &QDialog::accepted);
    QTest::mouseClick(dialog->OkButton(), Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(SelectDriveDlgTest, KeyboardSelectionEnablesOk) {
    auto dialog = OpenDialog();
    dialog->DriveList()->setFocus();
    // Two steps down from the first of three rows stay within the list.
    QTest::keyClick(dialog->DriveList(), Qt::Key_Down);
    QTest::keyClick(dialog->DriveList(), Qt::Key_Down);
    EXPECT_TRUE(dialog->OkButton()->isEnabled());
    EXPECT_FALSE(dialog->m_strDrive.empty());
}

TEST_F(SelectDriveDlgTest, DoubleClickOnADriveConfirmsIt) {
    auto dialog = OpenDialog();
    DoubleClick(*dialog, RowCenter(*dialog, 1));
    // Polled, so the test also holds if the dialog closes a little after the double-click is
    // delivered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return dialog->result() == QDialog::Accepted; }));
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->m_strDrive, "/home");
}

TEST_F(SelectDriveDlgTest, DoubleClickBelowTheDrivesDoesNothing) {
    auto dialog = OpenDialog();
    // Four pixels above the lower edge of the viewport. The point is below the rows just as long
    // as the drives do not fill the list.
    const QPoint belowRows(10, dialog->DriveList()->viewport()->height() - 4);
    DoubleClick(*dialog, belowRows);
    // Lets a confirmation still in the event queue run; without this the dialog could look open
    // merely because it had not closed yet.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_EQ(dialog->m_strDrive, "/"); // the drive chosen at the start stays
}

TEST_F(SelectDriveDlgTest, NoDrivesLeaveOnlyCancel) {
    m_pDrives->m_vDrives.clear();
    auto dialog = OpenDialog();
    EXPECT_EQ(dialog->DriveList()->topLevelItemCount(), 0);
    EXPECT_FALSE(dialog->OkButton()->isEnabled());
    QTest::keyClick(dialog.get(), Qt::Key_Escape);
    // A QDialog's result is Rejected before anything happens, so it is the visibility check that
    // shows Escape closed the dialog.
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}

TEST_F(SelectDriveDlgTest, DrivesMnemonicMovesFocusToTheList) {
    auto dialog = OpenDialog();
    dialog->activateWindow();
    // Focus and Alt shortcuts need an active window; without one the focus check below would say
    // nothing about the mnemonic.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
    QTest::keyClick(dialog.get(), Qt::Key_D, Qt::AltModifier);
    EXPECT_TRUE(dialog->DriveList()->hasFocus());
}

} // namespace
