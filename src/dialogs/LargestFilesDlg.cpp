/*
 * Finds the largest files of a scan, of one extension if asked, and lists them in a sortable
 * table. Fill lists the folders and starts a worker thread, which posts what it finds back to the
 * dialog's thread; OnFound shows it only if its generation number is still the current one. Stop
 * joins the worker and has to come before any change to m_vFolders or m_extension, which the
 * worker reads without a lock. The model keeps file references and reads the records behind them
 * at each request, so OnTreeReplacing empties it as well.
 */
#include "dialogs/LargestFilesDlg.h"

#include "views/ControlMarks.h"
#include "views/FilesModel.h"
#include "views/Format.h"

#include <QFile>
#include <QHeaderView>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// headerData picks the title by column number, so the order must be that of the model's columns.
const char* const kTitles[CLargestFilesModel::COLUMN_COUNT] = {"Path", "Size", "Used Size",
                                                               "Last Change", "Type"};

// Control characters in a name are replaced by visible marks, for display only; the result is not
// a path to open. decodeName then turns the bytes into text as Qt does for file names.
QString ShownPath(const FileRef& file) {
    const std::string path = file.GetPath();
    const std::string shown = HasControlCharacters(path) ? MarkControlCharacters(path) : path;
    return QFile::decodeName(QByteArray(shown.data(), static_cast<qsizetype>(shown.size())));
}

} // namespace

int CLargestFilesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_vFiles.size());
}

int CLargestFilesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant CLargestFilesModel::data(const QModelIndex& index, int role) const {
    // Guards the lookups below against a row that is no longer in the list.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileRef& file = FileOfRow(index.row());
    const FileRecord& record = file.Record();
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case COLUMN_PATH:
            return ShownPath(file);
        case COLUMN_SIZE:
            return QString::fromStdString(FormatSize(record.m_nSize));
        case COLUMN_USED_SIZE:
            return QString::fromStdString(FormatSize(record.m_nUsedSize));
        case COLUMN_LAST_CHANGE:
            return QString::fromStdString(FormatLastChange(record.m_nMtime));
        case COLUMN_TYPE:
            return CFilesModel::TypeText(record);
        default:
            return {};
        }
    // The path column can be too narrow for a long path, so the tooltip repeats it whole.
    case Qt::ToolTipRole:
        return index.column() == COLUMN_PATH ? ShownPath(file) : QVariant();
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(
            (index.column() == COLUMN_SIZE || index.column() == COLUMN_USED_SIZE ? Qt::AlignRight
                                                                                 : Qt::AlignLeft) |
            Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CLargestFilesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT ||
        role != Qt::DisplayRole)
        return {};
    return QString::fromLatin1(kTitles[section]);
}

void CLargestFilesModel::sort(int column, Qt::SortOrder order) {
    // Compares two files by the chosen column: below 0 when `a` comes first in ascending order,
    // above 0 when `b` does, 0 for a tie. Sizes 5 and 9 give -1.
    const auto key = [column](const FileRef& a, const FileRef& b) -> int {
        const FileRecord& left = a.Record();
        const FileRecord& right = b.Record();
        const auto three = [](auto x, auto y) { return x < y ? -1 : (y < x ? 1 : 0); };
        switch (column) {
        case COLUMN_PATH:
            return three(a.GetPath(), b.GetPath());
        case COLUMN_SIZE:
            return three(left.m_nSize, right.m_nSize);
        case COLUMN_USED_SIZE:
            // The list's own order, the sizes breaking ties.
            return LargerFile(b, a) ? -1 : (LargerFile(a, b) ? 1 : 0);
        case COLUMN_LAST_CHANGE:
            return three(left.m_nMtime, right.m_nMtime);
        case COLUMN_TYPE:
            return three(CFilesModel::TypeText(left), CFilesModel::TypeText(right));
        default:
            return 0;
        }
    };
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    std::stable_sort(m_vFiles.begin(), m_vFiles.end(), [&](const FileRef& a, const FileRef& b) {
        const int order3 = key(a, b);
        // Descending order tests for above 0 instead of negating the ascending test. A tie is then
        // false both ways, as std::stable_sort requires, and tied files keep their earlier order.
        return order == Qt::AscendingOrder ? order3 < 0 : order3 > 0;
    });
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}

// The reset makes the view drop its indexes and selection, which would otherwise point at rows of
// the old list.
void CLargestFilesModel::SetFiles(std::vector<FileRef> files) {
    beginResetModel();
    m_vFiles = std::move(files);
    endResetModel();
}

// The table is a member as well as a child of the dialog; being destroyed before the base class
// deletes the children, it is not deleted twice.
CLargestFilesDlg::CLargestFilesDlg(CTreeSource& source, QWidget* parent)
    : QDialog(parent), m_source(source), m_table(this), m_pStatus(new QLabel(this)) {
    setWindowTitle(tr("Largest Files"));
    resize(760, 480);
    auto* column = new QVBoxLayout(this);
    column->addWidget(&m_table, 1);
    column->addWidget(m_pStatus);
    m_pStatus->setTextFormat(Qt::PlainText);
    SetUpReportView(m_table);
    m_table.setSelectionMode(QAbstractItemView::SingleSelection);
    // Sorting and the column settings below act on the model's columns, so the model is set first.
    m_table.setModel(&m_model);
    m_table.setSortingEnabled(true);
    m_table.horizontalHeader()->setSortIndicatorShown(true);
    m_table.horizontalHeader()->setSectionResizeMode(CLargestFilesModel::COLUMN_PATH,
                                                     QHeaderView::Stretch);
    // Wide enough for their figures and for a whole date and time.
    const QFontMetrics metrics = m_table.fontMetrics();
    m_table.setColumnWidth(CLargestFilesModel::COLUMN_SIZE,
                           metrics.horizontalAdvance(QStringLiteral("1023.99 MB")) + 12);
    m_table.setColumnWidth(CLargestFilesModel::COLUMN_USED_SIZE,
                           metrics.horizontalAdvance(QStringLiteral("1023.99 MB")) + 12);
    m_table.setColumnWidth(CLargestFilesModel::COLUMN_LAST_CHANGE,
                           metrics.horizontalAdvance(QStringLiteral("8888-88-88 88:88")) + 12);
    // With sorting enabled, a change of the indicator also sorts the model, so arrow and order
    // agree from the start.
    m_table.horizontalHeader()->setSortIndicator(CLargestFilesModel::COLUMN_USED_SIZE,
                                                 Qt::DescendingOrder);
    connect(&m_table, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (!index.isValid())
            return;
        const FileRef& file = m_model.FileOfRow(index.row());
        // A file is named by its folder and its index there, not by its row, which changes with
        // each sort.
        emit FileChosen(file.m_pFolder, file.m_nIndex);
    });
    m_source.AddTreeObserver(this);
}

// Unregisters before joining, so no tree change can call into the dialog while it goes. A result
// still queued for the dialog is discarded by Qt together with it.
CLargestFilesDlg::~CLargestFilesDlg() {
    m_source.RemoveTreeObserver(this);
    Stop();
}

void CLargestFilesDlg::Stop() {
    if (m_worker.joinable())
        m_worker.join();
    m_vFolders.clear();
}

void CLargestFilesDlg::Fill(std::optional<std::string> extension) {
    // Must come before m_extension is assigned: a running worker may hold a pointer to the old
    // text.
    Stop();
    m_model.SetFiles({});
    m_extension = std::move(extension);
    // Reads the member, since the parameter has just been moved from.
    setWindowTitle(m_extension ? tr("Largest Files: %1").arg(QString::fromStdString(*m_extension))
                               : tr("Largest Files"));
    const CSortableTree* tree = m_source.GetTree();
    if (tree == nullptr || tree->IsEmpty()) {
        m_pStatus->setText(tr("No scan"));
        return;
    }
    m_pStatus->setText(tr("Looking for the largest files..."));
    m_vFolders = ListFolders(*tree);
    // Set before the thread exists, so that it cannot undo the worker's own true.
    m_bDone = false;
    // The worker takes its number by value; the member itself is used on the dialog's thread alone
    // and needs no lock.
    const std::uint64_t generation = ++m_nGeneration;
    m_worker = std::jthread([this, generation] {
        std::vector<FileRef> files =
            FindLargestFiles(m_vFolders, kFileCount, m_extension ? &*m_extension : nullptr);
        m_bDone = true;
        // Model and widgets may be touched only on the dialog's thread, so the files travel there
        // in a queued call.
        QMetaObject::invokeMethod(
            this,
            [this, generation, found = std::move(files)]() mutable {
                OnFound(std::move(found), generation);
            },
            Qt::QueuedConnection);
    });
}

void CLargestFilesDlg::OnFound(std::vector<FileRef> files, std::uint64_t generation) {
    if (generation != m_nGeneration)
        return; // of a tree or a filter since replaced
    // The worker has nothing left to do after posting, so the join is short; it also lets go of
    // the folder list.
    Stop();
    const std::size_t count = files.size();
    m_model.SetFiles(std::move(files));
    // The user may have sorted by another column since the last run. Resetting the indicator after
    // SetFiles makes the view sort the new files, not the old ones.
    m_table.horizontalHeader()->setSortIndicator(CLargestFilesModel::COLUMN_USED_SIZE,
                                                 Qt::DescendingOrder);
    m_pStatus->setText(tr("%n file(s)", nullptr, static_cast<int>(count)));
    // Emitted last, so a listener finds the rows, their order and the status text in place.
    emit Filled();
}

void CLargestFilesDlg::OnTreeReplacing() {
    // The worker reads the tree's records: it ends before they may go.
    Stop();
    // The joined worker may have posted its result already. Sent with number 2, it meets 3 here,
    // and OnFound drops it before it can show files of the old tree.
    ++m_nGeneration;
    // The rows would go on reading records of the tree that is being replaced, so they go now and
    // not at the next Fill.
    m_model.SetFiles({});
    m_pStatus->setText(tr("No scan"));
    // Shown, it lists the tree that takes the old one's place once it is there.
    if (isVisible())
        QMetaObject::invokeMethod(
            this, [this] { Fill(m_extension); }, Qt::QueuedConnection);
}
