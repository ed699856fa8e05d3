/*
 * Counts a scan's files by extension on a worker thread and shows the figures in a table. Fill
 * lists the folders, starts the worker and returns; the worker posts its rows to the dialog's
 * thread, where OnCounted puts them into the model. Each run carries a generation number, so a
 * result that a newer run or a tree change has overtaken is dropped. The worker reads m_vFolders
 * and the tree's records without a lock, so Stop must join it before either changes.
 */
#include "dialogs/FileTypesDlg.h"

#include "views/ControlMarks.h"
#include "views/FolderColumns.h"
#include "views/Format.h"

#include <QColor>
#include <QFile>
#include <QHeaderView>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Indexed by Column: a column added there needs its title here at the same place.
const char* const kTitles[CFileTypesModel::COLUMN_COUNT] = {
    "Extension", "Kind", "Files", "Size", "Used Size", "% of Used Size"};

// A string_view need not end in a null character, so the length is passed along.
QString FromView(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QIcon GroupSwatch(FileGroup group) {
    QPixmap swatch(12, 12);
    swatch.fill(QColor::fromRgb(FileGroupColour(group)));
    return QIcon(swatch);
}

} // namespace

// Rows of a table have no children, hence 0 for any valid parent.
int CFileTypesModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : static_cast<int>(m_vRows.size());
}

int CFileTypesModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : COLUMN_COUNT;
}

QVariant CFileTypesModel::data(const QModelIndex& index, int role) const {
    // RowAt does not check its index, so a row past the end is turned away here.
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const FileTypeFigures& row = RowAt(index.row());
    switch (role) {
    case Qt::DisplayRole:
        switch (index.column()) {
        case COLUMN_EXTENSION:
            // Extensions are bytes of names: shown as the names are.
            return QFile::decodeName(MarkControlCharacters(row.m_strExtension).c_str());
        case COLUMN_KIND:
            return FromView(FileGroupName(row.m_nGroup));
        case COLUMN_FILES:
            return QString::fromStdString(GroupDigits(row.m_nFiles, ","));
        case COLUMN_SIZE:
            return QString::fromStdString(FormatSize(row.m_nSize));
        case COLUMN_USED_SIZE:
            return QString::fromStdString(FormatSize(row.m_nUsedSize));
        case COLUMN_SHARE:
            return QString::fromStdString(
                FormatShare(ShareInTenths(row.m_nUsedSize, m_nWholeUsed)));
        default:
            return {};
        }
    case Qt::DecorationRole:
        return index.column() == COLUMN_KIND ? GroupSwatch(row.m_nGroup) : QVariant();
    case Qt::TextAlignmentRole:
        // Relies on the order of Column: from COLUMN_FILES on, all columns hold figures and go to
        // the right.
        return QVariant::fromValue(
            (index.column() >= COLUMN_FILES ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant CFileTypesModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || section < 0 || section >= COLUMN_COUNT ||
        role != Qt::DisplayRole)
        return {};
    return QString::fromLatin1(kTitles[section]);
}

// Rows and total change within one reset, so a view cannot work out a share of the new rows from
// the old total.
void CFileTypesModel::SetRows(std::vector<FileTypeFigures> rows, std::uint64_t wholeUsed) {
    beginResetModel();
    m_vRows = std::move(rows);
    m_nWholeUsed = wholeUsed;
    endResetModel();
}

// m_table is a member that also has the dialog as parent. Members are destroyed before the QWidget
// base deletes its children, so the table has left the list by then and is not deleted twice.
CFileTypesDlg::CFileTypesDlg(CTreeSource& source, QWidget* parent)
    : QDialog(parent), m_source(source), m_table(this), m_pStatus(new QLabel(this)) {
    setWindowTitle(tr("File Types"));
    resize(640, 420);
    auto* column = new QVBoxLayout(this);
    column->addWidget(&m_table, 1);
    column->addWidget(m_pStatus);
    m_pStatus->setTextFormat(Qt::PlainText);
    SetUpReportView(m_table);
    m_table.setSelectionMode(QAbstractItemView::SingleSelection);
    m_table.setModel(&m_model);
    // The header has sections only once the model is set, so this has to follow setModel.
    m_table.horizontalHeader()->setSectionResizeMode(CFileTypesModel::COLUMN_KIND,
                                                     QHeaderView::Stretch);
    connect(&m_table, &QAbstractItemView::activated, this, [this](const QModelIndex& index) {
        if (index.isValid())
            emit ExtensionChosen(m_model.RowAt(index.row()).m_strExtension);
    });
    m_source.AddTreeObserver(this);
}

// Leaves the source first, so no notification can reach a half-destroyed dialog. The join must be
// explicit: m_vFolders is declared after m_worker and would be destroyed before the thread's own
// destructor joined it.
CFileTypesDlg::~CFileTypesDlg() {
    m_source.RemoveTreeObserver(this);
    Stop();
}

void CFileTypesDlg::Stop() {
    if (m_worker.joinable())
        m_worker.join();
    m_vFolders.clear();
}

void CFileTypesDlg::Fill() {
    Stop();
    m_model.SetRows({}, 0);
    const CSortableTree* tree = m_source.GetTree();
    if (tree == nullptr || tree->IsEmpty()) {
        m_pStatus->setText(tr("No scan"));
        return;
    }
    m_pStatus->setText(tr("Counting the files..."));
    // These are pointers to records that the tree still owns, which is why OnTreeReplacing has to
    // end the worker.
    m_vFolders = ListFolders(*tree);
    // Kept from now until OnCounted, which then needs no tree to work out the shares.
    m_nWholeUsed = tree->Begin().GetData()->m_nUsedSize;
    // Cleared before the thread starts; afterwards it could overwrite the true that a quick worker
    // has already set.
    m_bDone = false;
    const std::uint64_t generation = ++m_nGeneration;
    m_worker = std::jthread([this, generation] {
        std::vector<FileTypeFigures> rows = CountFileTypes(m_vFolders);
        m_bDone = true;
        // The model and the label belong to the dialog's thread, so the rows are moved into a
        // queued call instead of being set from here.
        QMetaObject::invokeMethod(
            this,
            [this, generation, counted = std::move(rows)]() mutable {
                OnCounted(std::move(counted), generation);
            },
            Qt::QueuedConnection);
    });
}

void CFileTypesDlg::OnCounted(std::vector<FileTypeFigures> rows, std::uint64_t generation) {
    if (generation != m_nGeneration)
        return;
    // Posting the result is the worker's last step, so this join hardly waits.
    Stop();
    // Taken before the rows are moved away.
    const int count = static_cast<int>(rows.size());
    m_model.SetRows(std::move(rows), m_nWholeUsed);
    m_pStatus->setText(tr("%n extension(s)", nullptr, count));
    emit Filled();
}

void CFileTypesDlg::OnTreeReplacing() {
    Stop();
    // A result posted before the join may still wait in the event queue: posted as 4, it finds 5
    // here and OnCounted ignores it.
    ++m_nGeneration;
    m_model.SetRows({}, 0);
    m_pStatus->setText(tr("No scan"));
    // Queued, Fill runs from the event loop after this notification has returned, and asks the
    // source for its tree anew. A hidden dialog stays empty until someone calls Fill.
    if (isVisible())
        QMetaObject::invokeMethod(this, &CFileTypesDlg::Fill, Qt::QueuedConnection);
}
