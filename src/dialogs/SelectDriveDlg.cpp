#include "dialogs/SelectDriveDlg.h"

#include "dialogs/DialogUnits.h"
#include "platform/icons/Icons.h"
#include "views/Format.h"
#include "views/NameText.h"
#include "views/PathCellDelegate.h"

#include <QFile>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <chrono>
#include <system_error>
#include <thread>

namespace {

// How long the dialog waits for all drive figures before it shows the rows
// that are ready; late figures fill their cells when they arrive.
constexpr std::chrono::milliseconds kFiguresWait{300};
constexpr int kLateFiguresPollMs = 200;
constexpr int kRootRole = Qt::UserRole;
constexpr int kColumnWidths[] = {200, 70, 75, 80};

std::future<VolumeFigures> QueryInBackground(std::shared_ptr<const CDriveSource> drives,
                                             const std::string& root) {
    std::packaged_task<VolumeFigures()> task(
        [drives = std::move(drives), root] { return drives->QueryFigures(root); });
    std::future<VolumeFigures> figures = task.get_future();
    try {
        // Detached: a query stuck in the kernel must not hold up the dialog's end.
        std::thread(std::move(task)).detach();
    } catch (const std::system_error&) {
        // No thread: the row keeps empty cells; the broken promise makes the
        // future ready with an exception, which SetFigures treats as unreadable.
    }
    return figures;
}

} // namespace

CSelectDriveDlg::CSelectDriveDlg(QWidget* parent, std::shared_ptr<const CDriveSource> drives)
    : QDialog(parent), m_pDriveList(new QTreeWidget(this)), m_pOk(new QPushButton(tr("OK"), this)),
      m_pCancel(new QPushButton(tr("Cancel"), this)), m_pLateFigures(new QTimer(this)),
      m_pDrives(std::move(drives)) {
    setWindowTitle(tr("Select drive"));
    const CDialogUnits du(font());

    auto* prompt = new QLabel(tr("Select the drive you want to check"), this);
    du.PlaceText(prompt, 7, 7, 111, 8);
    auto* drivesLabel = new QLabel(tr("&Drives:"), this);
    du.PlaceText(drivesLabel, 7, 18, 23, 8);
    drivesLabel->setBuddy(m_pDriveList);

    m_pDriveList->setGeometry(du.Rect(7, 31, 286, 76));
    m_pDriveList->setRootIsDecorated(false);
    m_pDriveList->setItemsExpandable(false);
    m_pDriveList->setUniformRowHeights(true);
    m_pDriveList->setSelectionMode(QAbstractItemView::SingleSelection);
    m_pDriveList->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_pDriveList->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Display names with long mount points are cut in the middle, whole in
    // their tool tips.
    m_pDriveList->setItemDelegateForColumn(0, new CPathCellDelegate(m_pDriveList));
    m_pDriveList->installEventFilter(this);
    m_pDriveList->setColumnCount(4);
    m_pDriveList->setHeaderLabels({tr("Drive"), tr("Size"), tr("Free space"), tr("% Free space")});
    QHeaderView* header = m_pDriveList->header();
    header->setSectionsClickable(false);
    header->setSectionsMovable(false);
    header->setStretchLastSection(false);
    for (int column = 1; column < 4; ++column)
        m_pDriveList->headerItem()->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
    FitColumns();

    m_pOk->setGeometry(du.Rect(97, 111, 50, 14));
    m_pOk->setDefault(true);
    m_pCancel->setGeometry(du.Rect(154, 111, 50, 14));
    setFixedSize(du.Size(300, 134));

    connect(m_pOk, &QPushButton::clicked, this, &CSelectDriveDlg::OnClickedOK);
    connect(m_pCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_pDriveList, &QTreeWidget::itemSelectionChanged, this,
            &CSelectDriveDlg::OnItemChangedDriveList);
    connect(m_pDriveList, &QTreeWidget::itemDoubleClicked, this,
            &CSelectDriveDlg::OnDblClkDriveList);
    connect(m_pLateFigures, &QTimer::timeout, this, &CSelectDriveDlg::FillReadyFigures);
}

CSelectDriveDlg::~CSelectDriveDlg() = default;

void CSelectDriveDlg::showEvent(QShowEvent* event) {
    if (!m_bInitialized)
        OnInitDialog();
    QDialog::showEvent(event);
}

bool CSelectDriveDlg::eventFilter(QObject* watched, QEvent* event) {
    // With nothing selected yet, the first arrow key selects the current row
    // instead of moving past it (the first drive would be out of reach).
    if (watched == m_pDriveList && event->type() == QEvent::KeyPress &&
        m_pDriveList->selectedItems().isEmpty() && m_pDriveList->topLevelItemCount() > 0) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down) {
            QTreeWidgetItem* current = m_pDriveList->currentItem();
            m_pDriveList->setCurrentItem(current ? current : m_pDriveList->topLevelItem(0));
            current = m_pDriveList->currentItem();
            if (current != nullptr)
                current->setSelected(true);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void CSelectDriveDlg::FitColumns() {
    // The headings' widths in the current font, and the widest figure; the
    // drive names are cut in the middle instead.
    QHeaderView* header = m_pDriveList->header();
    const QAbstractItemView* view = m_pDriveList; // where the figures' widths are public
    for (int column = 0; column < 4; ++column) {
        int width = std::max({kColumnWidths[column], m_pDriveList->columnWidth(column),
                              header->sectionSizeHint(column)});
        if (column > 0)
            width = std::max(width, view->sizeHintForColumn(column));
        m_pDriveList->setColumnWidth(column, width);
    }
}

bool CSelectDriveDlg::OnInitDialog() {
    if (m_bInitialized)
        return true;
    m_bInitialized = true;
    m_pOk->setEnabled(false);

    for (const DriveEntry& drive : m_pDrives->ListDrives()) {
        auto* item = new QTreeWidgetItem(m_pDriveList);
        item->setText(0, TextOfName(drive.m_strDisplayName));
        item->setToolTip(0, item->text(0));
        item->setIcon(0, IconForKind(drive.m_nIconIndex));
        item->setData(0, kRootRole, QByteArray::fromStdString(drive.m_strRoot));
        for (int column = 1; column < 4; ++column)
            item->setTextAlignment(column, Qt::AlignRight | Qt::AlignVCenter);
        m_vPending.push_back({item, QueryInBackground(m_pDrives, drive.m_strRoot)});
    }

    const auto deadline = std::chrono::steady_clock::now() + kFiguresWait;
    for (PendingFigures& pending : m_vPending)
        pending.m_figures.wait_until(deadline);
    FillReadyFigures();
    // The first drive is chosen at once: OK is on and Enter scans it.
    if (QTreeWidgetItem* first = m_pDriveList->topLevelItem(0)) {
        m_pDriveList->setCurrentItem(first);
        first->setSelected(true);
    }
    return true;
}

void CSelectDriveDlg::FillReadyFigures() {
    std::erase_if(m_vPending, [](PendingFigures& pending) {
        if (pending.m_figures.wait_for(std::chrono::seconds(0)) != std::future_status::ready)
            return false;
        VolumeFigures figures;
        try {
            figures = pending.m_figures.get();
        } catch (const std::exception&) {
            // The query could not run; the cells stay empty.
        }
        SetFigures(pending.m_pItem, figures);
        return true;
    });
    FitColumns();
    if (m_vPending.empty())
        m_pLateFigures->stop();
    else if (!m_pLateFigures->isActive())
        m_pLateFigures->start(kLateFiguresPollMs);
}

void CSelectDriveDlg::SetFigures(QTreeWidgetItem* item, const VolumeFigures& figures) {
    // Figures that cannot be read, or a volume that reports no size, leave
    // the cells empty rather than showing a percentage of nothing.
    if (!figures.m_bValid || figures.m_nTotal == 0)
        return;
    // QString::asprintf ignores the user's locale, so the point stays a point.
    const QString percent =
        QString::asprintf("%.2f", static_cast<double>(figures.m_nFreeAvailable) * 100.0 /
                                      static_cast<double>(figures.m_nTotal));
    item->setText(1, QString::fromStdString(FormatSize(figures.m_nTotal)));
    item->setText(2, QString::fromStdString(FormatSize(figures.m_nFreeAvailable)));
    item->setText(3, percent);
}

void CSelectDriveDlg::OnItemChangedDriveList() {
    // A deselection keeps the last drive and the OK button as they are.
    const QList<QTreeWidgetItem*> selected = m_pDriveList->selectedItems();
    if (selected.isEmpty())
        return;
    m_strDrive = selected.front()->data(0, kRootRole).toByteArray().toStdString();
    m_pOk->setEnabled(true);
}

void CSelectDriveDlg::OnDblClkDriveList() {
    // Confirms like the OK button, once a drive has been chosen.
    if (!m_pOk->isEnabled())
        return;
    QMetaObject::invokeMethod(this, &CSelectDriveDlg::OnClickedOK, Qt::QueuedConnection);
}

void CSelectDriveDlg::OnClickedOK() {
    accept();
}
