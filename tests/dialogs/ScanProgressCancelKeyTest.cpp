#include "dialogs/ScanProgressDlg.h"

#include <QPushButton>
#include <QTest>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

TEST(ScanProgressCancelKeyTest, EnterOnTheFocusedCancelButtonCancels) {
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
        SCOPED_TRACE(key);
        CSortableTree tree;
        CScanProgressDlg dialog;
        dialog.m_strRoot = "/nonexistent-root/below";
        dialog.m_pTree = &tree;
        // No event is handled from here to the key: the job ends meanwhile,
        // and its finished notification waits in the queue.
        dialog.show();
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        QPushButton* cancel = dialog.CancelButton();
        ASSERT_EQ(dialog.focusWidget(), cancel);
        QTest::keyClick(cancel, key, key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);
        QCoreApplication::sendPostedEvents();
        EXPECT_EQ(dialog.result(), QDialog::Rejected);
        EXPECT_FALSE(dialog.isVisible());
    }
}

} // namespace
