#include "dialogs/ScanProgressDlg.h"

#include "dialogs/DialogUnits.h"
#include "views/Format.h"
#include "views/NameText.h"
#include "views/PlainText.h"
#include "views/QtCellText.h"
#include "views/ScanSummary.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetrics>
#include <QIcon>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <algorithm>

namespace {

// The job notifies at most this often, so it spends its time on the walk
// and the label and the bar change no faster than a user reads them.
constexpr std::chrono::milliseconds kProgressInterval{40};
// Everything shown follows the job at least this often.
constexpr int kClockMs = 500;

} // namespace

CScanProgressDlg::CScanProgressDlg(QWidget* parent)
    : QDialog(parent), m_progress(new QProgressBar(this)), m_pFolderLabel(new QLabel(this)),
      m_pCancel(new QPushButton(tr("Cancel"), this)), m_pCountsLabel(new QLabel(this)),
      m_pClock(new QTimer(this)), m_pExplanation(new QLabel(this)) {
    setWindowTitle(tr("Checking drive folders"));
    const CDialogUnits du(font());

    auto* icon = new QLabel(this);
    const QRect iconRect = du.Rect(7, 7, 21, 20);
    icon->setGeometry(iconRect.topLeft().x(), iconRect.topLeft().y(), 32, 32);
    icon->setPixmap(QIcon(QStringLiteral(":/spacewarden/icon133.xpm")).pixmap(32, 32));

    auto* explanation = m_pExplanation;
    explanation->setText(tr("The folders size check program is calculating the size of "
                            "each folder in the selected drive."));
    explanation->setGeometry(du.Rect(32, 7, 186, 20));
    explanation->setWordWrap(true);
    explanation->setAlignment(Qt::AlignLeft | Qt::AlignTop);

    auto* checking = new QLabel(tr("Checking folder"), this);
    du.PlaceText(checking, 7, 34, 50, 8);

    m_pFolderLabel->setText(tr("Current Folder"));
    du.PlaceText(m_pFolderLabel, 7, 46, 209, 8);
    m_pFolderLabel->setTextFormat(Qt::PlainText);

    m_progress->setGeometry(du.Rect(7, 58, 154, 9));
    m_progress->setRange(0, 100);
    m_progress->setValue(0);
    m_progress->setTextVisible(false);

    m_pCancel->setGeometry(du.Rect(168, 54, 50, 14));
    // Enter on the focused button presses it, as Space does.
    m_pCancel->setAutoDefault(true);
    connect(m_pCancel, &QPushButton::clicked, this, &CScanProgressDlg::reject);

    // Two lines of room below the bar: a big drive's figures may need both.
    m_pCountsLabel->setTextFormat(Qt::PlainText);
    m_pCountsLabel->setWordWrap(true);
    m_pCountsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_pCountsLabel->setGeometry(du.Rect(7, 72, 211, 16));
    m_pClock->setInterval(kClockMs);
    connect(m_pClock, &QTimer::timeout, this, &CScanProgressDlg::ShowProgress);

    setFixedSize(du.Size(225, 92));
}

void CScanProgressDlg::SetJob(CProgressJob* job, const QString& title, const QString& explanation) {
    m_pGivenJob = job;
    setWindowTitle(title);
    m_pExplanation->setText(explanation);
}

void CScanProgressDlg::EndJob() {
    if (m_pOwnScan) {
        m_pOwnScan.reset();
    } else if (m_pScan != nullptr) {
        // Ended or cancelled: nothing runs any more. Its thread, past its last
        // post, is joined when its owner deletes it.
        m_pScan->Stop();
    }
    m_pScan = nullptr;
}

CScanProgressDlg::~CScanProgressDlg() {
    // A dialog destroyed while its job runs (never through exec) still stops it
    // before the tree and this notify target go away.
    if (m_pScan)
        m_pScan->Stop();
}

void CScanProgressDlg::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!m_bInitialized)
        OnInitDialog();
}

bool CScanProgressDlg::OnInitDialog() {
    if (m_bInitialized)
        return true;
    m_bInitialized = true;
    ShowFolder(); // the empty text replaces the placeholder before any progress
    m_pCancel->setFocus();
    if (m_pGivenJob != nullptr) {
        m_pScan = m_pGivenJob;
    } else {
        m_pOwnScan = std::make_unique<CDriveScan>(m_strRoot, m_pTree, m_pFileSystem, m_nThreads);
        m_pScan = m_pOwnScan.get();
    }
    m_elapsed.start();
    ShowCounts();
    m_pClock->start();
    m_pScan->Start(this);
    return true;
}

void CScanProgressDlg::NotifyProgress() {
    // Queued on the dialog's thread; dropped by Qt with the dialog if it
    // goes first.
    QMetaObject::invokeMethod(this, &CScanProgressDlg::OnJobProgress, Qt::QueuedConnection);
}

void CScanProgressDlg::NotifyFinished() {
    QMetaObject::invokeMethod(this, &CScanProgressDlg::OnJobFinished, Qt::QueuedConnection);
}

std::chrono::milliseconds CScanProgressDlg::ProgressInterval() const {
    return kProgressInterval;
}

void CScanProgressDlg::OnJobProgress() {
    if (!m_bEnded)
        ShowProgress();
}

void CScanProgressDlg::OnJobFinished() {
    // A second finished notification (the job's thread sends one after its
    // run) finds the dialog ended and belongs to no scan any more.
    if (m_bEnded)
        return;
    m_pClock->stop();
    ShowCounts(); // the walk counted everything before it sent this
    m_nScanError = m_pScan->GetError();
    EndJob(); // waits for the job thread's last steps
    m_progress->setRange(0, 100);
    m_progress->setValue(100);
    m_bEnded = true;
    if (m_nScanError != 0)
        QDialog::reject(); // an incomplete tree must not pass for the drive's
    else
        accept();
}

void CScanProgressDlg::ShowProgress() {
    if (!m_pScan)
        return;
    m_pScan->AcknowledgeProgress();
    m_strFolder = m_pScan->GetCurrentFolder();
    ShowFolder();
    if (!m_pScan->HasProgressTotal()) {
        // Nothing to measure against (a folder below its volume's top): a
        // busy bar, and the counts below it tell how far the scan got.
        m_progress->setRange(0, 0);
    } else {
        // The job's figure at the time of handling; above 100 is shown as full.
        m_progress->setRange(0, 100);
        m_progress->setValue(std::clamp(m_pScan->GetProgress(), 0, 100));
    }
    ShowCounts();
}

void CScanProgressDlg::ShowCounts() {
    if (!m_pScan)
        return;
    const ScanFigures counted{m_pScan->GetFoldersCounted(), m_pScan->GetFilesCounted(),
                              m_pScan->GetUsedCounted()};
    const std::chrono::milliseconds elapsed(m_elapsed.isValid() ? m_elapsed.elapsed() : 0);
    // A job that reads a file counts its bytes until it has the folders.
    const std::uint64_t total = m_pScan->GetBytesTotal();
    const std::string own = m_pScan->GetCountsText();
    const std::string done =
        !own.empty() ? own
        : counted.m_nFolders == 0 && total != 0
            ? FormatSize(m_pScan->GetBytesDone()) + " of " + FormatSize(total) + " read"
            : FormatScanFigures(counted, DigitGroupSeparator());
    m_pCountsLabel->setText(QString::fromStdString(done + ", " + FormatDuration(elapsed)));
}

void CScanProgressDlg::ShowFolder() {
    // A long path is elided in the middle so the dialog keeps its size; the
    // whole path is in the tool tip.
    const QString folder = TextOfName(m_strFolder);
    const QFontMetrics metrics(m_pFolderLabel->font());
    m_pFolderLabel->setText(metrics.elidedText(folder, Qt::ElideMiddle, m_pFolderLabel->width()));
    m_pFolderLabel->setToolTip(PlainToolTip(folder));
}

void CScanProgressDlg::reject() {
    OnCancel();
}

void CScanProgressDlg::OnCancel() {
    m_pClock->stop();
    if (m_pScan) {
        m_pScan->Stop(); // returns once the job's thread has ended
        EndJob();
    }
    m_bEnded = true;
    QDialog::reject();
}
