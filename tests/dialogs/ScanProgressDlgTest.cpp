#include "dialogs/ScanProgressDlg.h"

#include "support/GeneratedTree.h"
#include "views/ScanSummary.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QTextDocument>
#include <chrono>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

class ScanProgressDlgTest : public ::testing::Test {
protected:
    std::unique_ptr<CScanProgressDlg> MakeDialog(const std::string& root) {
        auto dialog = std::make_unique<CScanProgressDlg>();
        dialog->m_strRoot = root;
        dialog->m_pTree = &m_tree;
        return dialog;
    }

    CSortableTree m_tree;
};

TEST_F(ScanProgressDlgTest, ShowsItsTextsBeforeTheScan) {
    auto dialog = MakeDialog("/nonexistent-root");
    EXPECT_EQ(dialog->windowTitle(), "Checking drive folders");
    EXPECT_EQ(dialog->CancelButton()->text(), "Cancel");
    EXPECT_EQ(dialog->ProgressBar()->minimum(), 0);
    EXPECT_EQ(dialog->ProgressBar()->maximum(), 100);
    EXPECT_EQ(dialog->ProgressBar()->value(), 0);
    EXPECT_EQ(dialog->size(), dialog->minimumSize());
    EXPECT_EQ(dialog->size(), dialog->maximumSize());
}

TEST_F(ScanProgressDlgTest, AFinishedScanEndsWithAcceptedAndAFullTree) {
    const CGeneratedTree folders(4, 3); // 4 + 16 + 64 folders
    auto dialog = MakeDialog(folders.Root());
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    EXPECT_FALSE(dialog->IsScanning());
    EXPECT_EQ(dialog->ProgressBar()->value(), 100);
    EXPECT_EQ(m_tree.GetNodeCount(), folders.FolderCount() + 1);
    // The placeholder text of the label is never what it shows.
    EXPECT_NE(dialog->FolderLabel()->text(), "Current Folder");
}

TEST_F(ScanProgressDlgTest, TheCountsLineEndsWithTheTreesFiguresAndTheTime) {
    const CGeneratedTree folders(4, 3);
    auto dialog = MakeDialog(folders.Root());
    QLabel* counts = dialog->CountsLabel();
    ASSERT_NE(counts, nullptr);
    dialog->show(); // the job starts after the line is first set
    EXPECT_TRUE(counts->text().startsWith("0 folders, 0 files, 0 bytes used, 0."))
        << counts->text().toStdString();
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);

    // What the status bar will say of the same tree, then the time taken.
    const QString figures = QString::fromStdString(FormatScanFigures(CountScanFigures(m_tree)));
    EXPECT_TRUE(counts->text().startsWith(figures + ", ")) << counts->text().toStdString();
    EXPECT_TRUE(QRegularExpression(R"(, \d+\.\d s$)").match(counts->text()).hasMatch())
        << counts->text().toStdString();
    // On the dialog, below the bar and the button, as wide as the texts above.
    const QRect inside(QPoint(0, 0), dialog->size());
    EXPECT_TRUE(inside.contains(counts->geometry()));
    EXPECT_GE(counts->geometry().top(), dialog->CancelButton()->geometry().bottom());
    EXPECT_GE(counts->geometry().top(), dialog->ProgressBar()->geometry().bottom());
}

TEST_F(ScanProgressDlgTest, AnUnlistableRootFinishesAtOnce) {
    auto dialog = MakeDialog("/nonexistent-root/below");
    EXPECT_EQ(dialog->exec(), QDialog::Accepted);
    EXPECT_EQ(dialog->ProgressBar()->value(), 100);
    EXPECT_EQ(dialog->FolderLabel()->text(), "");
}

TEST_F(ScanProgressDlgTest, ACancelAfterTheScansLastStepStillRejects) {
    auto dialog = MakeDialog("/nonexistent-root/below");
    dialog->show();
    // Give the job time to end; its finished notification then waits in the
    // queue, unhandled, when Cancel comes.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    QTest::mouseClick(dialog->CancelButton(), Qt::LeftButton);
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->IsScanning());
}

TEST_F(ScanProgressDlgTest, ALongFolderIsElidedAndTheDialogKeepsItsSize) {
    const CGeneratedTree folders(1, 12, std::string(40, 'n'));
    auto dialog = MakeDialog(folders.Root());
    const QSize size = dialog->size();
    const int labelWidth = dialog->FolderLabel()->width();
    QStringList shown;
    // A long text from the start, in case the scan ends before its first refresh.
    dialog->m_strFolder = folders.Root() + std::string(12 * 41, 'n');
    dialog->show();
    // Catch the label whenever it changes while the scan runs.
    while (dialog->IsScanning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        if (!dialog->m_strFolder.empty())
            shown << dialog->FolderLabel()->text();
    }
    EXPECT_EQ(dialog->size(), size);
    EXPECT_EQ(dialog->FolderLabel()->width(), labelWidth);
    const QFontMetrics metrics(dialog->FolderLabel()->font());
    for (const QString& text : shown)
        EXPECT_LE(metrics.horizontalAdvance(text), labelWidth) << text.toStdString();
    if (!dialog->m_strFolder.empty()) {
        EXPECT_EQ(dialog->FolderLabel()->toolTip().toStdString(), dialog->m_strFolder);
    }
}

TEST_F(ScanProgressDlgTest, AFolderThatLooksLikeMarkupShowsAsItIs) {
    auto dialog = MakeDialog("/nonexistent-root");
    // The label shows the folder text as it stands when the dialog opens.
    dialog->m_strFolder = "/data/<b>bold</b> & <i>more";
    dialog->show();
    const QLabel& label = *dialog->FolderLabel();
    EXPECT_EQ(label.textFormat(), Qt::PlainText);
    EXPECT_EQ(label.text().toStdString(), dialog->m_strFolder);
    // A tool tip is drawn as rich text when it looks like markup.
    const QString tip = label.toolTip();
    QTextDocument shown;
    if (Qt::mightBeRichText(tip))
        shown.setHtml(tip);
    else
        shown.setPlainText(tip);
    EXPECT_EQ(shown.toPlainText().toStdString(), dialog->m_strFolder);
}

// Cancel, Esc and the close box all stop the job and reject.
struct CancelWay {
    const char* m_szName;
    std::function<void(CScanProgressDlg&)> m_fnCancel;
};

void PrintTo(const CancelWay& way, std::ostream* out) {
    *out << way.m_szName;
}

class ScanProgressCancelTest : public ScanProgressDlgTest,
                               public ::testing::WithParamInterface<CancelWay> {};

TEST_P(ScanProgressCancelTest, StopsTheJobAndRejects) {
    const CGeneratedTree folders(6, 4); // about 1500 folders
    auto dialog = MakeDialog(folders.Root());
    dialog->show(); // starts the job
    ASSERT_TRUE(dialog->IsScanning());
    GetParam().m_fnCancel(*dialog);
    EXPECT_FALSE(dialog->IsScanning());
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());

    // The job's last notifications, still queued, change nothing.
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(dialog->result(), QDialog::Rejected);
    EXPECT_FALSE(dialog->isVisible());
}

INSTANTIATE_TEST_SUITE_P(
    Ways, ScanProgressCancelTest,
    ::testing::Values(
        CancelWay{"CancelButton",
                  [](CScanProgressDlg& d) { QTest::mouseClick(d.CancelButton(), Qt::LeftButton); }},
        CancelWay{"Escape", [](CScanProgressDlg& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
        CancelWay{"CloseBox", [](CScanProgressDlg& d) { d.close(); }}),
    [](const auto& info) { return std::string(info.param.m_szName); });

} // namespace
