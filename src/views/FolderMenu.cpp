/*
 * Runs the commands of a folder's context menu on the record given to Popup. Copying is done on
 * the spot, while rescan and clean-up are passed on as signals after the record is let go. The two
 * start commands share Launch, which copies what it needs out of the record, runs the launcher on
 * a new thread and gets the result back in OnLaunchFinished. m_bLaunchPending spans that time and
 * allows one start at once.
 */
#include "views/FolderMenu.h"

#include "Version.h"
#include "platform/desktop/LinkOpener.h"
#include "views/NameText.h"

#include <QAction>
#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QKeySequence>
#include <QMenu>
#include <QMessageBox>
#include <QThread>
#include <QWidget>
#include <atomic>
#include <cstdlib>

namespace {

// The phrase that ends a failure message; codes without a phrase of their own get the general one.
QString Reason(int code) {
    switch (code) {
    case OPEN_FILE_NOT_FOUND:
    case OPEN_PATH_NOT_FOUND:
        return QObject::tr("the program or the folder was not found");
    case OPEN_NO_ASSOCIATION:
        return QObject::tr("no program is set up for folders");
    case OPEN_ACCESS_DENIED:
        return QObject::tr("permission denied");
    case OPEN_OUT_OF_MEMORY:
    case OPEN_OUT_OF_RESOURCES:
        return QObject::tr("out of memory or resources");
    default:
        return QObject::tr("the program reported an error");
    }
}

} // namespace

CFolderMenu::CFolderMenu(QWidget* parent)
    : QObject(parent), m_pParent(parent), m_pMenu(std::make_unique<QMenu>(parent)),
      m_pLauncher(std::make_shared<CFolderLauncher>()) {
    m_pCopyPath = m_pMenu->addAction(tr("&Copy Path"), this, &CFolderMenu::CopyPath);
    m_pOpenFileManager =
        m_pMenu->addAction(tr("Open in File &Manager"), this, &CFolderMenu::OpenInFileManager);
    m_pOpenTerminal =
        m_pMenu->addAction(tr("Open &Terminal Here"), this, &CFolderMenu::OpenTerminal);
    m_pMenu->addSeparator();
    m_pRescan = m_pMenu->addAction(tr("&Rescan Folder"), this, &CFolderMenu::RescanFolder);
    m_pMenu->addSeparator();
    m_pMoveToTrash = m_pMenu->addAction(tr("Move to T&rash"), this, [this] {
        m_pFolder = nullptr; // the clean-up changes the tree the record lies in
        emit CleanupRequested(false);
    });
    m_pMoveToTrash->setShortcut(QKeySequence(Qt::Key_Delete));
    m_pDeletePermanently = m_pMenu->addAction(tr("&Delete Permanently"), this, [this] {
        // Cleared before the signal, because a directly connected slot runs inside the emit.
        m_pFolder = nullptr;
        emit CleanupRequested(true);
    });
    m_pDeletePermanently->setShortcut(QKeySequence(Qt::SHIFT | Qt::Key_Delete));
}

void CFolderMenu::SetCleanupEnabled(bool enabled) {
    m_pMoveToTrash->setEnabled(enabled);
    m_pDeletePermanently->setEnabled(enabled);
}

// Defined here, where QMenu is a complete type: the header only declares it, and the unique_ptr
// must be able to delete it.
CFolderMenu::~CFolderMenu() = default;

void CFolderMenu::Popup(const FolderInfo& folder, const QPoint& globalPos) {
    // Only the address is kept, so the record must live until an action lets go of it or Forget is
    // called.
    m_pFolder = &folder;
    UpdateActions();
    m_pMenu->popup(globalPos);
}

void CFolderMenu::Forget() {
    m_pMenu->hide();
    m_pFolder = nullptr;
}

void CFolderMenu::SetLauncher(std::unique_ptr<CFolderLauncher> launcher) {
    // A start under way holds its own share of the old launcher, which lives until that thread is
    // done with it. After a null launcher, Launch does nothing.
    m_pLauncher = std::move(launcher);
}

void CFolderMenu::UpdateActions() {
    m_pOpenFileManager->setEnabled(!m_bLaunchPending);
    m_pOpenTerminal->setEnabled(!m_bLaunchPending);
}

void CFolderMenu::CopyPath() {
    if (m_pFolder == nullptr)
        return;
    QGuiApplication::clipboard()->setText(TextOfName(m_pFolder->GetPath()));
}

void CFolderMenu::OpenInFileManager() {
    Launch(Program::FILE_MANAGER);
}

void CFolderMenu::OpenTerminal() {
    Launch(Program::TERMINAL);
}

void CFolderMenu::RescanFolder() {
    // Copied first, so the member can be cleared before the slots run.
    const FolderInfo* folder = m_pFolder;
    m_pFolder = nullptr; // the rescan replaces the tree the record lies in
    if (folder != nullptr)
        emit RescanRequested(folder);
}

void CFolderMenu::Launch(Program program) {
    // A request made while another start is pending is dropped, not queued.
    if (m_pFolder == nullptr || m_bLaunchPending || !m_pLauncher)
        return;
    const std::shared_ptr<CFolderLauncher> launcher = m_pLauncher;
    // A copy, since the tree may be replaced while the thread runs; the thread never touches the
    // record.
    const std::string path = m_pFolder->GetPath();
    // Read here: the environment is the user-interface thread's to read.
    const std::string terminal = CFolderLauncher::TerminalProgram(std::getenv("TERMINAL"));
    // Shared by the thread and the finish handler, so it outlives whichever ends first. It starts
    // as a failure and becomes a success only when the launcher returns one.
    const auto result = std::make_shared<std::atomic<int>>(OPEN_OUT_OF_RESOURCES);
    QThread* thread = QThread::create([launcher, program, path, terminal, result] {
        result->store(program == Program::TERMINAL ? launcher->OpenTerminal(path, terminal)
                                                   : launcher->OpenInFileManager(path));
    });
    // Queued to this object, and dropped if it is gone by then.
    connect(thread, &QThread::finished, this, [this, program, path, terminal, result] {
        OnLaunchFinished(program, path, terminal, result->load());
    });
    // Frees the thread object after a normal run; a thread that never started emits no finished
    // signal and is deleted below.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_bLaunchPending = true;
    UpdateActions();
    thread->start();
    if (!thread->isRunning() && !thread->isFinished()) {
        // No thread could be made: nothing will report.
        delete thread;
        // Deleting the thread dropped its connections, so the handler is called directly to enable
        // the actions again and report the failure.
        OnLaunchFinished(program, path, terminal, OPEN_OUT_OF_RESOURCES);
    }
}

void CFolderMenu::OnLaunchFinished(Program program, const std::string& path,
                                   const std::string& terminal, int result) {
    // Cleared before the result is looked at, so success and failure both enable the actions
    // again.
    m_bLaunchPending = false;
    UpdateActions();
    if (OpenSucceeded(result))
        return;
    const QString folder = TextOfName(path);
    // Kept until the next failure; a later success does not clear it. The arguments go in with one
    // arg call, so a folder named "%3" is shown as it is and not filled in.
    m_strLastFailure =
        program == Program::TERMINAL
            ? tr("Cannot start the terminal \"%1\" in %2: %3. The TERMINAL variable names the "
                 "terminal to use.")
                  .arg(TextOfName(terminal), folder, Reason(result))
            : tr("Cannot open %1 in the file manager: %2.").arg(folder, Reason(result));
    // Not modal: the report must not stop the window behind it.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral(SPACEWARDEN_NAME),
                                m_strLastFailure, QMessageBox::Ok, m_pParent);
    box->setTextFormat(Qt::PlainText); // the path is the folder's, whatever it holds
    // open returns at once, so the box lives on the heap and deletes itself when closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
