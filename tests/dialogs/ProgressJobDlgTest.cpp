#include "dialogs/ScanProgressDlg.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A job that reads a file of 2048 bytes: it reports a quarter of it, then
// waits to be released or cancelled.
class CReadingJob final : public CProgressJob {
public:
    ~CReadingJob() override { Stop(); }

    int Run() override {
        m_nDone = 512;
        m_nProgress = 25;
        NotifyProgress();
        while (!m_bRelease && !m_bCancel)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        m_bSawCancel = m_bCancel.load();
        if (m_bRelease)
            m_nFolders = 3;
        return 0;
    }
    std::string GetCurrentFolder() const override { return "/files/scan.json"; }
    int GetError() const override { return 0; }
    std::uint64_t GetFoldersCounted() const override { return m_nFolders; }
    std::uint64_t GetFilesCounted() const override { return 0; }
    std::uint64_t GetUsedCounted() const override { return 0; }
    std::uint64_t GetBytesDone() const override { return m_nDone; }
    std::uint64_t GetBytesTotal() const override { return 2048; }
    bool HasProgressTotal() const override { return m_bHasTotal; }

    std::atomic<bool> m_bRelease{false};
    std::atomic<bool> m_bSawCancel{false};
    bool m_bHasTotal = true;
    std::atomic<std::uint64_t> m_nDone{0}, m_nFolders{0};
};

// The dialog runs a job given to it with the job's texts and figures: its
// title, the bytes read, the percentage; it leaves the job to its owner.
TEST(ProgressJobDlgTest, RunsAGivenJobWithItsTextsAndFigures) {
    CReadingJob job;
    CScanProgressDlg dialog;
    dialog.SetJob(&job, QStringLiteral("Opening scan file"), QStringLiteral("Reading."));
    EXPECT_EQ(dialog.windowTitle(), "Opening scan file");
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.ProgressBar()->value() == 25; }));
    EXPECT_EQ(dialog.m_strFolder, "/files/scan.json");
    EXPECT_TRUE(dialog.CountsLabel()->text().startsWith("512 bytes of 2.00 KB read, "))
        << dialog.CountsLabel()->text().toStdString();
    QTimer::singleShot(0, &dialog, [&] { job.m_bRelease = true; });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_FALSE(job.m_bSawCancel);
    // With the folders counted, the line gives them in place of the bytes.
    EXPECT_TRUE(dialog.CountsLabel()->text().startsWith("3 folders, "))
        << dialog.CountsLabel()->text().toStdString();
}

// A job without a total (a folder below its volume's top) shows a busy bar,
// not a percentage stuck low; the bar is full once it has ended.
TEST(ProgressJobDlgTest, AJobWithoutATotalShowsABusyBar) {
    CReadingJob job;
    job.m_bHasTotal = false;
    CScanProgressDlg dialog;
    dialog.SetJob(&job, QStringLiteral("Checking drive folders"), QStringLiteral("Scanning."));
    dialog.show();
    ASSERT_TRUE(QTest::qWaitFor([&] { return dialog.m_strFolder == "/files/scan.json"; }));
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 0);
    QTimer::singleShot(0, &dialog, [&] { job.m_bRelease = true; });
    EXPECT_EQ(dialog.exec(), QDialog::Accepted);
    EXPECT_EQ(dialog.ProgressBar()->maximum(), 100);
    EXPECT_EQ(dialog.ProgressBar()->value(), 100);
}

TEST(ProgressJobDlgTest, CancelStopsTheGivenJob) {
    CReadingJob job;
    CScanProgressDlg dialog;
    dialog.SetJob(&job, QStringLiteral("Saving scan"), QStringLiteral("Writing."));
    QTimer::singleShot(0, &dialog, [&] {
        EXPECT_TRUE(QTest::qWaitFor([&] { return job.m_nDone == 512; }));
        dialog.CancelButton()->click();
    });
    EXPECT_EQ(dialog.exec(), QDialog::Rejected);
    EXPECT_TRUE(job.m_bSawCancel);
    EXPECT_TRUE(job.IsStopped());
}

} // namespace
