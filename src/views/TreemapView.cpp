#include "views/TreemapView.h"

#include "commands/CommandIds.h"
#include "model/PathSeparator.h"
#include "model/TreeNode.h"
#include "views/ControlMarks.h"
#include "views/FileGroups.h"
#include "views/Format.h"
#include "views/ModelTreemapInput.h"
#include "views/NameText.h"

#include <QContextMenuEvent>
#include <QFile>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <thread>

namespace {

QString ShownText(const std::string& bytes) {
    return TextOfName(MarkControlCharacters(bytes));
}

std::string JoinPath(std::string folder, std::string_view name) {
    if (folder.empty() || folder.back() != kPathSeparator)
        folder += kPathSeparator;
    folder += name;
    return folder;
}

} // namespace

CTreemapView::CTreemapView(CTreeSource& source, QWidget* parent,
                           std::unique_ptr<const CTreemapInput> input)
    : QWidget(parent), m_source(source),
      m_pInput(input != nullptr ? std::move(input) : std::make_unique<CModelTreemapInput>()) {
    setMouseTracking(true);
    setMinimumSize(40, 40);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_settleTimer.setSingleShot(true);
    m_settleTimer.setInterval(kSettleMilliseconds);
    connect(&m_settleTimer, &QTimer::timeout, this, &CTreemapView::StartPicture);
    m_source.AddTreeObserver(this);
}

CTreemapView::~CTreemapView() {
    m_job.Stop();
    m_source.RemoveTreeObserver(this);
}

bool CTreemapView::OnCmdMsg(unsigned id) {
    switch (id) {
    case ID_VIEW_ZOOM_IN:
        ZoomIn();
        return true;
    case ID_VIEW_ZOOM_OUT:
        ZoomOut();
        return true;
    case ID_VIEW_ZOOM_ROOT:
        ZoomTo(nullptr);
        return true;
    default:
        return false;
    }
}

bool CTreemapView::OnUpdateCmdUI(CCmdUI& ui) {
    switch (ui.m_nID) {
    case ID_VIEW_ZOOM_IN:
        ui.Enable(isVisible() && CanZoomIn());
        return true;
    case ID_VIEW_ZOOM_OUT:
    case ID_VIEW_ZOOM_ROOT:
        ui.Enable(isVisible() && CanZoomOut());
        return true;
    default:
        return false;
    }
}

const CTreeNode* CTreemapView::ShownFolder() const {
    const CSortableTree* tree = m_source.GetTree();
    if (tree == nullptr || tree->IsEmpty())
        return nullptr;
    return m_pZoomed != nullptr ? m_pZoomed : tree->Begin().GetNode();
}

void CTreemapView::SetSelectedFolder(const FolderInfo* folder) {
    if (folder == m_pSelected)
        return;
    m_pSelected = folder;
    // No StateChanged: the folder view calls this while it lets go of a
    // tree, and the menus bring Zoom In up to date when they open.
    update();
}

void CTreemapView::ZoomTo(const CTreeNode* folder) {
    const CSortableTree* tree = m_source.GetTree();
    if (tree == nullptr || tree->IsEmpty())
        return;
    if (folder == tree->Begin().GetNode())
        folder = nullptr;
    if (folder == m_pZoomed)
        return;
    m_pZoomed = folder;
    m_vZoomNames.clear();
    for (const CTreeNode* node = folder; node != nullptr && node->m_pParent != nullptr;
         node = node->m_pParent)
        m_vZoomNames.emplace_back(node->m_Info.GetName());
    std::reverse(m_vZoomNames.begin(), m_vZoomNames.end());
    StartPicture();
    emit StateChanged();
}

bool CTreemapView::CanZoomIn() const {
    const CTreeNode* shown = ShownFolder();
    if (shown == nullptr || m_pSelected == nullptr || m_pSelected == &shown->m_Info)
        return false;
    for (const FolderInfo* record = m_pSelected; record != nullptr; record = record->m_pParent) {
        if (record == &shown->m_Info)
            return true;
    }
    return false;
}

void CTreemapView::ZoomIn() {
    if (!CanZoomIn())
        return;
    // The records from below the shown folder down to the selected one, then
    // the nodes that hold them, from the top.
    const CTreeNode* shown = ShownFolder();
    std::vector<const FolderInfo*> chain;
    for (const FolderInfo* record = m_pSelected; record != &shown->m_Info;
         record = record->m_pParent)
        chain.push_back(record);
    const CTreeNode* node = shown;
    for (auto it = chain.rbegin(); it != chain.rend() && node != nullptr; ++it) {
        const CTreeNode* next = nullptr;
        for (const CTreeNode* child : node->m_lstChildren) {
            if (&child->m_Info == *it) {
                next = child;
                break;
            }
        }
        node = next;
    }
    if (node != nullptr)
        ZoomTo(node);
}

bool CTreemapView::CanZoomOut() const {
    return m_pZoomed != nullptr;
}

void CTreemapView::ZoomOut() {
    if (m_pZoomed != nullptr)
        ZoomTo(m_pZoomed->m_pParent);
}

void CTreemapView::Refresh() {
    StartPicture();
}

const CTreeNode* CTreemapView::FindZoomed() const {
    const CSortableTree* tree = m_source.GetTree();
    if (tree == nullptr || tree->IsEmpty())
        return nullptr;
    const CTreeNode* node = tree->Begin().GetNode();
    for (const std::string& name : m_vZoomNames) {
        const CTreeNode* next = nullptr;
        for (const CTreeNode* child : node->m_lstChildren) {
            if (child->m_Info.GetName() == name) {
                next = child;
                break;
            }
        }
        if (next == nullptr)
            break; // the deepest folder of the path that is still there
        node = next;
    }
    return node == tree->Begin().GetNode() ? nullptr : node;
}

void CTreemapView::OnTreeReplacing() {
    m_job.Stop();
    ++m_nGeneration;
    m_image = QImage();
    m_pPicture.reset();
    m_pZoomed = nullptr;
    m_pSelected = nullptr;
    m_bStale = true;
    emit HoverChanged(QString());
    // The new tree is in place once the replacing call has returned.
    QTimer::singleShot(0, this, [this] {
        m_pZoomed = FindZoomed();
        StartPicture();
        update();
        emit StateChanged();
    });
}

void CTreemapView::StartPicture() {
    m_settleTimer.stop();
    m_bStale = true;
    if (!isVisible())
        return; // made when the pane is shown
    const CTreeNode* root = ShownFolder();
    if (root == nullptr || width() <= 0 || height() <= 0) {
        m_job.Stop();
        ++m_nGeneration;
        m_image = QImage();
        m_pPicture.reset();
        update();
        return;
    }
    const std::uint64_t generation = ++m_nGeneration;
    const QColor background = palette().color(QPalette::Window);
    const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
    // In device pixels, so a high-density screen gets a sharp picture.
    const double ratio = devicePixelRatioF();
    m_job.Start(*root, *m_pInput, int(width() * ratio + 0.5), int(height() * ratio + 0.5), threads,
                background.rgb() & 0xffffffu,
                [this, generation](std::shared_ptr<TreemapPicture> picture) {
                    QMetaObject::invokeMethod(
                        this,
                        [this, picture = std::move(picture), generation] {
                            OnPictureDone(picture, generation);
                        },
                        Qt::QueuedConnection);
                });
}

void CTreemapView::OnPictureDone(std::shared_ptr<TreemapPicture> picture,
                                 std::uint64_t generation) {
    if (generation != m_nGeneration)
        return; // asked for before a later change
    m_image = QImage();
    m_pPicture = std::move(picture);
    const int width = m_pPicture->m_layout.Width();
    m_image = QImage(reinterpret_cast<const uchar*>(m_pPicture->m_vPixels.data()), width,
                     m_pPicture->m_layout.Height(), width * 4, QImage::Format_RGB32);
    m_bStale = false;
    update();
    emit PictureReady();
}

const TreemapTile* CTreemapView::TileAt(QPoint point) const {
    if (m_pPicture == nullptr || width() <= 0 || height() <= 0)
        return nullptr;
    // A picture of another size is drawn scaled to the pane.
    const int x = int(std::int64_t(point.x()) * m_pPicture->m_layout.Width() / width());
    const int y = int(std::int64_t(point.y()) * m_pPicture->m_layout.Height() / height());
    return m_pPicture->TileAt(x, y);
}

QString CTreemapView::DescribeTile(const TreemapTile& tile) const {
    const std::string folder = tile.m_pFolder->m_Info.GetPath();
    const QString size = QString::fromStdString(FormatSize(tile.m_nSize));
    if (tile.m_nFile == kRemainderTile)
        return tr("%1    %2 in smaller files and folders").arg(ShownText(folder), size);
    const std::string_view name = m_pInput->FileName(*tile.m_pFolder, tile.m_nFile);
    const FileGroup group = m_pInput->GroupOfFile(*tile.m_pFolder, tile.m_nFile);
    return QStringLiteral("%1    %2    %3")
        .arg(
            ShownText(JoinPath(folder, name)), size,
            QString::fromUtf8(FileGroupName(group).data(), qsizetype(FileGroupName(group).size())));
}

void CTreemapView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    if (m_image.isNull()) {
        painter.fillRect(rect(), palette().color(QPalette::Window));
        return;
    }
    painter.drawImage(QRectF(rect()), m_image);
    if (m_pSelected == nullptr)
        return;
    for (const TreemapFolder& folder : m_pPicture->m_layout.Folders()) {
        if (&folder.m_pNode->m_Info != m_pSelected)
            continue;
        const double sx = double(width()) / m_image.width();
        const double sy = double(height()) / m_image.height();
        const QRectF outline(folder.m_rc.m_dLeft * sx, folder.m_rc.m_dTop * sy,
                             folder.m_rc.Width() * sx, folder.m_rc.Height() * sy);
        // Light over dark, so the outline shows on any colour.
        painter.setBrush(Qt::NoBrush);
        painter.setPen(QPen(Qt::white, 3));
        painter.drawRect(outline.adjusted(1.5, 1.5, -1.5, -1.5));
        painter.setPen(QPen(Qt::black, 1));
        painter.drawRect(outline.adjusted(1.5, 1.5, -1.5, -1.5));
        break;
    }
}

void CTreemapView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    m_settleTimer.start();
}

void CTreemapView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (m_bStale && !m_settleTimer.isActive())
        StartPicture();
}

void CTreemapView::mouseMoveEvent(QMouseEvent* event) {
    const TreemapTile* tile = TileAt(event->position().toPoint());
    emit HoverChanged(tile != nullptr ? DescribeTile(*tile) : QString());
}

void CTreemapView::leaveEvent(QEvent* event) {
    QWidget::leaveEvent(event);
    emit HoverChanged(QString());
}

void CTreemapView::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (const TreemapTile* tile = TileAt(event->position().toPoint())) {
        emit FolderClicked(&tile->m_pFolder->m_Info);
        emit FileClicked(&tile->m_pFolder->m_Info, tile->m_nFile);
    }
}

void CTreemapView::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton)
        return;
    if (const TreemapTile* tile = TileAt(event->position().toPoint()))
        ZoomTo(tile->m_pFolder);
}

void CTreemapView::contextMenuEvent(QContextMenuEvent* event) {
    if (event->reason() != QContextMenuEvent::Mouse)
        return; // the map takes no keyboard focus, so only the mouse asks
    if (const TreemapTile* tile = TileAt(event->pos()))
        emit FolderMenuRequested(&tile->m_pFolder->m_Info, event->globalPos());
}
