#include "app/MainFrame.h"

#include "Version.h"
#include "app/Commands.h"
#include "app/FrameSettings.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "dialogs/FileTypesDlg.h"
#include "dialogs/LargestFilesDlg.h"
#include "views/FilesPane.h"
#include "views/FolderColumns.h"
#include "views/FolderView.h"
#include "views/NameText.h"
#include "views/QtCellText.h"
#include "views/ScanSummary.h"
#include "views/TreemapLegend.h"
#include "views/TreemapView.h"
#include "views/UnwalkedText.h"

#include <QAction>
#include <QActionGroup>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QIcon>
#include <QKeySequence>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSplitter>
#include <QStatusBar>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

QList<int> ColumnWidths(const QTableView& control) {
    QList<int> widths;
    const QHeaderView* header = control.horizontalHeader();
    for (int column = 0; column < header->count(); ++column)
        widths.append(header->sectionSize(column));
    return widths;
}

// Widths kept from a run with fewer or more columns fit as far as they go.
void SetColumnWidths(QTableView& control, const QList<int>& widths) {
    QHeaderView* header = control.horizontalHeader();
    for (int column = 0; column < header->count() && column < widths.size(); ++column)
        header->resizeSection(column, widths[column]);
}

unsigned ViewModeCommand(ViewMode mode) {
    switch (mode) {
    case VIEW_TREE:
        return ID_VIEW_TREE;
    case VIEW_SORTED_LIST:
        return ID_VIEW_SORTED_LIST;
    case VIEW_SORTED_TREE:
        break;
    }
    return ID_VIEW_SORTED_TREE;
}

unsigned SortKeyCommand(SortKey key) {
    switch (key) {
    case SORT_SUBFOLDERS:
        return ID_SORT_SUBFOLDERS;
    case SORT_FILES:
        return ID_SORT_FILES;
    case SORT_USED_SIZE:
        return ID_SORT_USED_SIZE;
    case SORT_FILES_SIZE:
        return ID_SORT_FILES_SIZE;
    case SORT_FILES_USED_SIZE:
        return ID_SORT_FILES_USED_SIZE;
    case SORT_LAST_CHANGE:
        return ID_SORT_LAST_CHANGE;
    case SORT_SIZE:
    case SORT_NAME: // no command: the Folder heading's click
        break;
    }
    return ID_SORT_SIZE;
}

// A kept place on a screen that is still there; else the same size, cut to
// the screen, at the primary screen's corner.
QRect OnAScreen(QRect place) {
    constexpr int kVisible = 50; // enough of the window to grab it
    for (const QScreen* screen : QGuiApplication::screens()) {
        const QRect shared = screen->availableGeometry().intersected(place);
        if (shared.width() >= kVisible && shared.height() >= kVisible)
            return place;
    }
    if (const QScreen* primary = QGuiApplication::primaryScreen()) {
        const QRect available = primary->availableGeometry();
        place.setSize(place.size().boundedTo(available.size()));
        place.moveTopLeft(available.topLeft());
    }
    return place;
}

QLabel* CreateIndicator(const QString& text, QWidget* parent) {
    // Qt cannot read the key-lock state portably, so the panes show their
    // names in the disabled look of a lock that is off.
    auto* pane = new QLabel(text, parent);
    pane->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    pane->setAlignment(Qt::AlignCenter);
    pane->setMinimumWidth(pane->fontMetrics().horizontalAdvance(QStringLiteral("SCRL")) + 8);
    pane->setEnabled(false);
    return pane;
}

} // namespace

CMainFrame::CMainFrame()
    : m_pStatusBar(new QStatusBar(this)), m_pToolBar(new QToolBar(this)),
      m_pView(new CFolderView(theApp, this)), m_pViewModes(new QActionGroup(this)),
      m_pSortKeys(new QActionGroup(this)) {
    setWindowTitle(QStringLiteral(SPACEWARDEN_NAME));
    resize(900, 600);
    setWindowIcon(QIcon(QStringLiteral(":/about/icon128.xpm")));
    // Radio marks for the display modes and the sort keys; the update
    // handlers decide which one is marked, so none is forced.
    m_pViewModes->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);
    m_pSortKeys->setExclusionPolicy(QActionGroup::ExclusionPolicy::ExclusiveOptional);

    CreateClientArea();
    // Queued: the scan's dialog must not open inside the menu's handler.
    connect(
        m_pView, &CFolderView::RescanFolderRequested, this,
        [](const FolderInfo* folder) { theApp.RescanFolder(folder); }, Qt::QueuedConnection);
    connect(
        m_pView, &CFolderView::CleanupRequested, this,
        [](bool permanent) {
            theApp.CleanupSelection(permanent ? CRemover::Mode::Delete : CRemover::Mode::Trash);
        },
        Qt::QueuedConnection);
    m_pView->m_fnCleanupAllowed = [] { return theApp.IsCleanupAllowed(); };
    CreateMenus();
    CreateToolBar();
    CreateStatusBar();
    CreateAccelerators();

    // The marks follow every change of state as it happens: the view says
    // when its mode, key or flag changes (a header click included), the
    // toolbar when it is shown or hidden, and SendCommand updates after each
    // command. No polling is needed.
    connect(m_pView, &CFolderView::StateChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pTreemap, &CTreemapView::StateChanged, this, &CMainFrame::UpdateCommandUI);
    connect(m_pToolBar, &QToolBar::visibilityChanged, this, &CMainFrame::UpdateCommandUI);
    // Queued: the routing calls virtual functions, which a constructor must
    // not, so the first update runs once the frame is complete.
    QMetaObject::invokeMethod(this, &CMainFrame::UpdateCommandUI, Qt::QueuedConnection);
}

CMainFrame::~CMainFrame() = default;

void CMainFrame::CreateClientArea() {
    m_pView->setObjectName(QStringLiteral("view"));
    m_pSplitter = new QSplitter(Qt::Horizontal, this);
    m_pSplitter->setObjectName(QStringLiteral("split"));
    m_pSplitter->setChildrenCollapsible(false);
    m_pListSplitter = new QSplitter(Qt::Vertical, m_pSplitter);
    m_pListSplitter->setObjectName(QStringLiteral("listSplit"));
    m_pListSplitter->setChildrenCollapsible(false);
    m_pListSplitter->addWidget(m_pView);
    m_pFilesPane = new CFilesPane(theApp, m_pListSplitter);
    m_pFilesPane->setObjectName(QStringLiteral("filesPane"));
    m_pListSplitter->addWidget(m_pFilesPane);
    m_pListSplitter->setStretchFactor(0, 2);
    m_pListSplitter->setStretchFactor(1, 1);
    m_pSplitter->addWidget(m_pListSplitter);

    m_pTreemapPane = new QWidget(m_pSplitter);
    m_pTreemapPane->setObjectName(QStringLiteral("treemapPane"));
    auto* column = new QVBoxLayout(m_pTreemapPane);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_pTreemap = new CTreemapView(theApp, m_pTreemapPane);
    m_pTreemap->setObjectName(QStringLiteral("treemap"));
    column->addWidget(m_pTreemap, 1);
    column->addWidget(new CTreemapLegend(m_pTreemapPane));
    m_pSplitter->addWidget(m_pTreemapPane);
    m_pSplitter->setStretchFactor(0, 1);
    m_pSplitter->setStretchFactor(1, 1);
    setCentralWidget(m_pSplitter);

    connect(m_pTreemap, &CTreemapView::FolderClicked, m_pView, &CFolderView::SelectFolder);
    connect(m_pView, &CFolderView::SelectedFolderChanged, m_pFilesPane, &CFilesPane::SetFolder);
    connect(m_pTreemap, &CTreemapView::FileClicked, m_pFilesPane,
            [this](const FolderInfo* folder, std::uint32_t index) {
                if (folder != nullptr && index < folder->m_nFileCount)
                    m_pFilesPane->SelectFile(folder, index);
            });
    m_pFilesPane->m_fnCleanupAllowed = [] { return theApp.IsCleanupAllowed(); };
    // Queued, as the folder view's: the dialogs must not open inside the menu's handler.
    connect(
        m_pFilesPane, &CFilesPane::CleanupRequested, this,
        [](bool permanent) {
            theApp.CleanupFiles(permanent ? CRemover::Mode::Delete : CRemover::Mode::Trash);
        },
        Qt::QueuedConnection);
    // The folder's own menu, as on its row; its clean-up acts on the selected rows.
    connect(m_pTreemap, &CTreemapView::FolderMenuRequested, this,
            [this](const FolderInfo* folder, const QPoint& globalPos) {
                m_pView->SelectFolder(folder);
                m_pView->GetFolderMenu().Popup(*folder, globalPos);
            });
    connect(m_pView, &CFolderView::SelectedFolderChanged, m_pTreemap,
            &CTreemapView::SetSelectedFolder);
    connect(m_pTreemap, &CTreemapView::HoverChanged, this, [this](const QString& text) {
        if (text.isEmpty())
            m_pStatusBar->clearMessage();
        else
            m_pStatusBar->showMessage(text);
    });
}

QAction* CMainFrame::CreateAction(unsigned id) {
    const CommandText* text = FindCommandText(id);
    auto* action = new QAction(QString::fromLatin1(text->m_szMenu), this);
    action->setStatusTip(QString::fromLatin1(text->m_szPrompt));
    action->setToolTip(QString::fromLatin1(text->m_szTip));
    action->setData(id);
    if (text->m_szImage != nullptr)
        action->setIcon(QIcon(QString::fromLatin1(text->m_szImage)));
    if (const char* key = FindCommandShortcut(id))
        action->setShortcut(QKeySequence(QString::fromLatin1(key), QKeySequence::PortableText));
    switch (id) {
    case ID_VIEW_TREE:
    case ID_VIEW_SORTED_TREE:
    case ID_VIEW_SORTED_LIST:
        m_pViewModes->addAction(action);
        break;
    case ID_SORT_SUBFOLDERS:
    case ID_SORT_FILES:
    case ID_SORT_SIZE:
    case ID_SORT_USED_SIZE:
    case ID_SORT_FILES_SIZE:
    case ID_SORT_FILES_USED_SIZE:
    case ID_SORT_LAST_CHANGE:
        m_pSortKeys->addAction(action);
        break;
    default:
        break;
    }
    // A menu item that carries a mark shows the mark, not its button image:
    // styles draw a checked item's icon in a sunken frame instead of the
    // radio or check indicator.
    if (m_pViewModes->actions().contains(action) || m_pSortKeys->actions().contains(action) ||
        id == ID_SORT_LOWER_FIRST || id == ID_VIEW_TREEMAP || id == ID_VIEW_FILES_PANE)
        action->setIconVisibleInMenu(false);
    connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
    m_mapActions[id] = action;
    return action;
}

void CMainFrame::CreateMenus() {
    QMenuBar* bar = menuBar();
    const auto addMenu = [this](QMenu* menu, std::initializer_list<unsigned> items) {
        for (unsigned id : items) {
            if (id == 0)
                menu->addSeparator();
            else
                menu->addAction(CreateAction(id));
        }
        // The marks and enabled states are fresh whenever a menu opens.
        connect(menu, &QMenu::aboutToShow, this, &CMainFrame::UpdateCommandUI);
    };

    QMenu* file = bar->addMenu(tr("&File"));
    addMenu(file, {ID_FILE_OPEN, ID_FILE_OPEN_FOLDER, ID_FILE_RESCAN, 0, ID_FILE_OPEN_SCAN,
                   ID_FILE_SAVE_SCAN, 0, ID_APP_EXIT});

    QMenu* edit = bar->addMenu(tr("&Edit"));
    addMenu(edit, {ID_EDIT_MOVE_TO_TRASH, ID_EDIT_DELETE_PERMANENTLY, 0, ID_EDIT_READ_ONLY});

    QMenu* view = bar->addMenu(tr("&View"));
    addMenu(view,
            {ID_VIEW_TOOLBAR, ID_VIEW_STATUS_BAR, 0, ID_VIEW_TREE, ID_VIEW_SORTED_TREE,
             ID_VIEW_SORTED_LIST, 0, ID_VIEW_FILES_PANE, ID_VIEW_LARGEST_FILES, ID_VIEW_FILE_TYPES,
             0, ID_VIEW_TREEMAP, ID_VIEW_ZOOM_IN, ID_VIEW_ZOOM_OUT, ID_VIEW_ZOOM_ROOT, 0});
    QMenu* sortBy = view->addMenu(tr("Sort by"));
    addMenu(sortBy,
            {ID_SORT_SUBFOLDERS, ID_SORT_FILES, ID_SORT_SIZE, ID_SORT_USED_SIZE, ID_SORT_FILES_SIZE,
             ID_SORT_FILES_USED_SIZE, ID_SORT_LAST_CHANGE, 0, ID_SORT_LOWER_FIRST});

    QMenu* help = bar->addMenu(tr("&Help"));
    addMenu(help, {ID_APP_ABOUT});
}

void CMainFrame::CreateToolBar() {
    m_pToolBar->setObjectName(QStringLiteral("toolbar"));
    m_pToolBar->setWindowTitle(tr("Toolbar"));
    m_pToolBar->setIconSize(QSize(16, 15));
    m_pToolBar->setMovable(true);
    m_pToolBar->setFloatable(true);
    m_pToolBar->setAllowedAreas(Qt::AllToolBarAreas);
    for (unsigned id : ToolBarItems()) {
        if (id == 0)
            m_pToolBar->addSeparator();
        else
            m_pToolBar->addAction(m_mapActions.at(id));
    }
    addToolBar(Qt::TopToolBarArea, m_pToolBar);
}

void CMainFrame::CreateStatusBar() {
    m_pStatusBar->setObjectName(QStringLiteral("statusbar"));
    setStatusBar(m_pStatusBar);
    // A normal status-bar widget gives way to a temporary message (a command's
    // prompt while the pointer is on it) and comes back when it is cleared.
    m_pMessagePane = new QLabel(tr("Ready"), m_pStatusBar);
    // Both panes show names and paths: plain text, whatever they hold.
    m_pMessagePane->setTextFormat(Qt::PlainText);
    m_pStatusBar->addWidget(m_pMessagePane, 1);
    // Permanent, so a command's prompt does not cover the scan's totals.
    m_pSummaryPane = new QLabel(m_pStatusBar);
    m_pSummaryPane->setTextFormat(Qt::PlainText);
    m_pSummaryPane->setObjectName(QStringLiteral("summary"));
    m_pStatusBar->addPermanentWidget(m_pSummaryPane);
    m_pStatusBar->addPermanentWidget(CreateIndicator(QStringLiteral("CAP"), m_pStatusBar));
    m_pStatusBar->addPermanentWidget(CreateIndicator(QStringLiteral("NUM"), m_pStatusBar));
    m_pStatusBar->addPermanentWidget(CreateIndicator(QStringLiteral("SCRL"), m_pStatusBar));
}

void CMainFrame::CreateAccelerators() {
    // The keys of the editing and pane commands are bound, as the window's
    // accelerators, to commands that no target handles: they do nothing.
    const struct {
        unsigned m_nID;
        QList<QKeySequence> m_keys;
    } accelerators[] = {
        {ID_EDIT_COPY,
         {QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::CTRL | Qt::Key_Insert)}},
        {ID_EDIT_PASTE,
         {QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::SHIFT | Qt::Key_Insert)}},
        // Shift+Delete is Delete Permanently's.
        {ID_EDIT_CUT, {QKeySequence(Qt::CTRL | Qt::Key_X)}},
        {ID_EDIT_UNDO,
         {QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::ALT | Qt::Key_Backspace)}},
        {ID_NEXT_PANE, {QKeySequence(Qt::Key_F6)}},
        {ID_PREV_PANE, {QKeySequence(Qt::SHIFT | Qt::Key_F6)}},
    };
    for (const auto& accelerator : accelerators) {
        auto* action = new QAction(this);
        action->setShortcuts(accelerator.m_keys);
        action->setShortcutContext(Qt::WindowShortcut);
        const unsigned id = accelerator.m_nID;
        connect(action, &QAction::triggered, this, [this, id] { SendCommand(id); });
        addAction(action);
    }
}

QAction* CMainFrame::Action(unsigned id) const {
    const auto found = m_mapActions.find(id);
    return found != m_mapActions.end() ? found->second : nullptr;
}

void CMainFrame::SendCommand(unsigned id) {
    OnCmdMsg(id);
    // A refresh follows a change of the tree: the shown files may have gone.
    if (id == ID_VIEW_REFRESH)
        m_pFilesPane->SetFolder(m_pView->GetSelectedFolder());
    UpdateCommandUI();
    // A display-mode change can hide the control that had the focus.
    if (isActiveWindow())
        FocusView();
}

void CMainFrame::FocusView() {
    // The view's visible control takes the keys; the view widget itself
    // ignores them.
    QWidget* target = m_pView->focusProxy();
    if (target == nullptr) {
        for (QWidget* child : m_pView->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (child->isVisible() && child->focusPolicy() != Qt::NoFocus) {
                target = child;
                break;
            }
        }
    }
    (target != nullptr ? target : m_pView)->setFocus(Qt::ActiveWindowFocusReason);
}

bool CMainFrame::OnCmdMsg(unsigned id) {
    if (ViewTarget().OnCmdMsg(id))
        return true;
    switch (id) {
    case ID_VIEW_TOOLBAR:
        m_pToolBar->setVisible(m_pToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        m_pStatusBar->setVisible(m_pStatusBar->isHidden());
        return true;
    case ID_VIEW_TREEMAP:
        m_pTreemapPane->setVisible(m_pTreemapPane->isHidden());
        return true;
    case ID_VIEW_FILES_PANE:
        m_pFilesPane->setVisible(m_pFilesPane->isHidden());
        return true;
    case ID_VIEW_LARGEST_FILES:
        ShowLargestFiles();
        return true;
    case ID_VIEW_FILE_TYPES:
        ShowFileTypes();
        return true;
    default:
        if (m_pTreemap->OnCmdMsg(id))
            return true;
        return theApp.OnCmdMsg(id);
    }
}

bool CMainFrame::OnUpdateCmdUI(CCmdUI& ui) {
    if (ViewTarget().OnUpdateCmdUI(ui))
        return true;
    switch (ui.m_nID) {
    case ID_VIEW_TOOLBAR:
        ui.SetCheck(!m_pToolBar->isHidden());
        return true;
    case ID_VIEW_STATUS_BAR:
        ui.SetCheck(!m_pStatusBar->isHidden());
        return true;
    case ID_VIEW_TREEMAP:
        ui.SetCheck(!m_pTreemapPane->isHidden());
        return true;
    case ID_VIEW_FILES_PANE:
        ui.SetCheck(!m_pFilesPane->isHidden());
        return true;
    case ID_VIEW_LARGEST_FILES:
    case ID_VIEW_FILE_TYPES:
        ui.Enable(theApp.GetTree() != nullptr && !theApp.GetTree()->IsEmpty());
        return true;
    default:
        if (m_pTreemap->OnUpdateCmdUI(ui))
            return true;
        return theApp.OnUpdateCmdUI(ui);
    }
}

void CMainFrame::UpdateCommandUI() {
    for (const auto& [id, action] : m_mapActions)
        UpdateAction(action, id);
}

void CMainFrame::UpdateAction(QAction* action, unsigned id) {
    CCmdUI ui(id);
    if (!OnUpdateCmdUI(ui)) {
        action->setEnabled(false);
        action->setChecked(false);
        action->setCheckable(false);
        return;
    }
    action->setEnabled(ui.m_bEnabled);
    // Checkable only while marked: an unmarked item shows no indicator, and
    // a click never toggles a mark the handlers did not set.
    if (ui.m_bChecked) {
        action->setCheckable(true);
        action->setChecked(true);
    } else {
        action->setChecked(false);
        action->setCheckable(false);
    }
}

bool CMainFrame::event(QEvent* event) {
    const bool handled = QMainWindow::event(event);
    // The view holds the keyboard focus whenever the frame is active.
    if (event->type() == QEvent::WindowActivate)
        FocusView();
    return handled;
}

namespace {

// ", 3 folders could not be read" when some could not; the rows say which.
QString UnreadSuffix(const ScanFigures& figures) {
    if (figures.m_nUnread == 0)
        return {};
    return QStringLiteral(", ") +
           QString::fromStdString(UnreadFoldersText(figures.m_nUnread, DigitGroupSeparator()));
}

// The window's title for a scan of `root`, and for one read from `file`:
// the same while the views fill as after.
QString ScanTitle(const std::string& root) {
    return QStringLiteral(SPACEWARDEN_NAME " - ") + TextOfName(root);
}

QString OpenedScanTitle(const std::string& file, const std::string& root) {
    return QStringLiteral(SPACEWARDEN_NAME " - %1 (scanned %2)")
        .arg(TextOfName(file), TextOfName(root));
}

} // namespace

void CMainFrame::ShowFilling(const std::string& root) {
    ShowFillingAs(ScanTitle(root));
}

void CMainFrame::ShowFillingOpened(const std::string& file, const std::string& root) {
    ShowFillingAs(OpenedScanTitle(file, root));
}

void CMainFrame::ShowFillingAs(const QString& title) {
    setWindowTitle(title);
    m_pSummaryPane->setText(tr("Filling the views..."));
    m_pSummaryPane->repaint();
}

void CMainFrame::ShowScanSummary(const std::string& root, const ScanFigures& figures,
                                 std::chrono::milliseconds elapsed) {
    setWindowTitle(ScanTitle(root));
    // What the pane said of the tree before (a save) is not about this one.
    m_pMessagePane->setText(tr("Ready"));
    m_pSummaryPane->setText(
        tr("%1, scanned in %2")
            .arg(QString::fromStdString(FormatScanFigures(figures, DigitGroupSeparator())),
                 QString::fromStdString(FormatDuration(elapsed))) +
        UnreadSuffix(figures));
}

void CMainFrame::ShowOpenedScan(const std::string& file, const std::string& root,
                                const ScanFigures& figures, std::chrono::milliseconds elapsed) {
    setWindowTitle(OpenedScanTitle(file, root));
    m_pMessagePane->setText(tr("Ready"));
    m_pSummaryPane->setText(
        tr("%1, read in %2")
            .arg(QString::fromStdString(FormatScanFigures(figures, DigitGroupSeparator())),
                 QString::fromStdString(FormatDuration(elapsed))) +
        UnreadSuffix(figures));
}

FrameSettings CMainFrame::GetSettings() const {
    FrameSettings settings;
    settings.m_bMaximized = isMaximized();
    settings.m_rcPlace = settings.m_bMaximized ? normalGeometry() : geometry();
    settings.m_bToolBar = !m_pToolBar->isHidden();
    settings.m_bStatusBar = !m_pStatusBar->isHidden();
    settings.m_bTreemap = !m_pTreemapPane->isHidden();
    settings.m_bFilesPane = !m_pFilesPane->isHidden();
    settings.m_vTreeColumnWidths = ColumnWidths(m_pView->GetTreeList());
    settings.m_vListColumnWidths = ColumnWidths(m_pView->GetList());
    settings.m_nViewMode = m_pView->GetViewMode();
    settings.m_nSortKey = m_pView->GetSortKey();
    settings.m_bLowerFirst = m_pView->IsLowerFirst();
    return settings;
}

void CMainFrame::ApplySettings(const FrameSettings& settings) {
    if (settings.m_rcPlace.isValid())
        setGeometry(OnAScreen(settings.m_rcPlace));
    if (settings.m_bMaximized)
        setWindowState(windowState() | Qt::WindowMaximized);
    m_pToolBar->setVisible(settings.m_bToolBar);
    m_pStatusBar->setVisible(settings.m_bStatusBar);
    m_pTreemapPane->setVisible(settings.m_bTreemap);
    m_pFilesPane->setVisible(settings.m_bFilesPane);
    SetColumnWidths(m_pView->GetTreeList(), settings.m_vTreeColumnWidths);
    SetColumnWidths(m_pView->GetList(), settings.m_vListColumnWidths);
    // Through the view's own commands, so its marks, glyph and order agree.
    m_pView->OnCmdMsg(ViewModeCommand(settings.m_nViewMode));
    if (settings.m_nSortKey == SORT_NAME)
        m_pView->OnHeaderItemClick(ColumnOfSortKey(SORT_NAME), 0);
    else
        m_pView->OnCmdMsg(SortKeyCommand(settings.m_nSortKey));
    if (m_pView->IsLowerFirst() != settings.m_bLowerFirst)
        m_pView->OnCmdMsg(ID_SORT_LOWER_FIRST);
    UpdateCommandUI();
}

void CMainFrame::SelectFile(const FolderInfo* folder, std::uint32_t index) {
    m_pView->SelectFolder(folder);
    m_pFilesPane->setVisible(true);
    m_pFilesPane->SelectFile(folder, index);
    UpdateCommandUI();
}

void CMainFrame::ShowLargestFiles(const std::string* extension) {
    if (m_pLargestFiles == nullptr) {
        m_pLargestFiles = new CLargestFilesDlg(theApp, this);
        m_pLargestFiles->setObjectName(QStringLiteral("largestFiles"));
        connect(m_pLargestFiles, &CLargestFilesDlg::FileChosen, this, &CMainFrame::SelectFile);
    }
    m_pLargestFiles->Fill(extension != nullptr ? std::optional<std::string>(*extension)
                                               : std::nullopt);
    m_pLargestFiles->show();
    m_pLargestFiles->raise();
}

void CMainFrame::ShowFileTypes() {
    if (m_pFileTypes == nullptr) {
        m_pFileTypes = new CFileTypesDlg(theApp, this);
        m_pFileTypes->setObjectName(QStringLiteral("fileTypes"));
        connect(m_pFileTypes, &CFileTypesDlg::ExtensionChosen, this,
                [this](const std::string& extension) { ShowLargestFiles(&extension); });
    }
    m_pFileTypes->Fill();
    m_pFileTypes->show();
    m_pFileTypes->raise();
}

CCmdTarget& CMainFrame::ViewTarget() {
    return *m_pView;
}
