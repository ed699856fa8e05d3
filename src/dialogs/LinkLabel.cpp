/*
 * Shows text as a clickable link whose colour follows two flags, hot and opened, which TextColour
 * ranks and ApplyColour writes into the palette. Mouse events set the hot flag. A left release
 * inside the label runs the opener on a worker thread, and its result code returns as a queued
 * call that marks the link opened or shows an error box. Fitting the size and setting the tool tip
 * wait until PreSubclassWindow has run, so text, geometry and alignment have to be set before it.
 */
#include "dialogs/LinkLabel.h"

#include "Version.h"
#include "views/NameText.h"

#include <QApplication>
#include <QEnterEvent>
#include <QFile>
#include <QFontMetrics>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPalette>
#include <QThread>
#include <atomic>

QString OpenErrorReason(int code) {
    switch (code) {
    case OPEN_OUT_OF_RESOURCES:
        return QStringLiteral("The operating system is out\nof memory or resources.");
    case OPEN_FILE_NOT_FOUND:
        return QStringLiteral("The specified file was not found.");
    case OPEN_PATH_NOT_FOUND:
        return QStringLiteral("The specified path was not found.");
    case OPEN_ACCESS_DENIED:
        return QStringLiteral("The operating system denied\naccess to the specified file.");
    case OPEN_OUT_OF_MEMORY:
        return QStringLiteral("There was not enough memory to complete the operation.");
    case OPEN_BAD_FORMAT:
        return QStringLiteral("The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image).");
    case OPEN_SHARING_VIOLATION:
        return QStringLiteral("A sharing violation occurred. ");
    case OPEN_ASSOCIATION_INCOMPLETE:
        return QStringLiteral("The filename association is\nincomplete or invalid.");
    case OPEN_DDE_TIMEOUT:
        return QStringLiteral(
            "The DDE transaction could not\nbe completed because the request timed out.");
    case OPEN_DDE_FAILED:
        return QStringLiteral("The DDE transaction failed.");
    case OPEN_DDE_BUSY:
        return QStringLiteral("The DDE transaction could not\nbe completed because other DDE "
                              "transactions\nwere being processed.");
    case OPEN_NO_ASSOCIATION:
        return QStringLiteral(
            "There is no application associated\nwith the given filename extension.");
    case OPEN_LIBRARY_NOT_FOUND:
        return QStringLiteral("The specified dynamic-link library was not found.");
    default:
        return QStringLiteral("Unknown Error (%1) occurred.").arg(code);
    }
}

QString OpenErrorMessage(int code) {
    return QStringLiteral("Unable to open hyperlink:\n\n") + OpenErrorReason(code);
}

CLinkLabel::CLinkLabel(const QString& text, QWidget* parent)
    : QLabel(text, parent), m_crHot(QApplication::palette().color(QPalette::Highlight)),
      m_pOpener(std::make_unique<CDesktopOpener>()) {
    // A target shown as the text is shown as it is, never as markup.
    setTextFormat(Qt::PlainText);
    // Move events without a pressed button tell the label the pointer is over it.
    setMouseTracking(true);
    ApplyColour();
}

CLinkLabel::~CLinkLabel() = default;

void CLinkLabel::PreSubclassWindow() {
    if (m_strTarget.isEmpty())
        m_strTarget = text();
    if (text().isEmpty())
        setText(m_strTarget);
    // A font of the label's own: the dialog's font stays as it is.
    QFont underlined = font();
    underlined.setUnderline(m_bUnderlined);
    setFont(underlined);
    // Set before FitToText, which returns at once without it, and after the font, which FitToText
    // measures with.
    m_bSetUp = true;
    FitToText();
    setCursor(Qt::PointingHandCursor);
    setToolTip(m_strTarget);
}

// Before the set-up this only stores the target. Afterwards the tool tip follows it, but the
// visible text stays, even where it was first filled from the old target.
void CLinkLabel::SetTarget(const QString& target) {
    m_strTarget = target;
    if (!m_bSetUp)
        return;
    FitToText();
    setToolTip(m_strTarget);
}

void CLinkLabel::SetOpened(bool opened) {
    m_bOpened = opened;
    ApplyColour();
}

// Hot wins over opened, so a visited link still lights up under the pointer and falls back to the
// opened colour when it leaves.
QColor CLinkLabel::TextColour() const {
    if (m_bHot)
        return m_crHot;
    if (m_bOpened)
        return m_crOpened;
    return m_crNormal;
}

// A click already under way holds its own reference to the previous opener, so replacing it here
// does not destroy it in mid-call.
void CLinkLabel::SetOpener(std::unique_ptr<CLinkOpener> opener) {
    m_pOpener = std::move(opener);
}

int CLinkLabel::OpenTarget(const QString& target) {
    if (!m_pOpener)
        return OPEN_NO_ASSOCIATION;
    return m_pOpener->Open(NameOfText(target));
}

void CLinkLabel::ShowOpenError(int code) {
    QMessageBox box(QMessageBox::Warning, QStringLiteral(SPACEWARDEN_NAME), OpenErrorMessage(code),
                    QMessageBox::Ok, window());
    box.exec();
}

void CLinkLabel::enterEvent(QEnterEvent* event) {
    QLabel::enterEvent(event);
    SetHot(true);
}

void CLinkLabel::leaveEvent(QEvent* event) {
    QLabel::leaveEvent(event);
    SetHot(false);
}

void CLinkLabel::mouseMoveEvent(QMouseEvent* event) {
    QLabel::mouseMoveEvent(event);
    // While a button is held, Qt keeps sending moves from outside the label, so the position has
    // to be tested to drop the highlight.
    SetHot(rect().contains(event->position().toPoint()));
}

void CLinkLabel::mouseReleaseEvent(QMouseEvent* event) {
    QLabel::mouseReleaseEvent(event);
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        OnLabelClicked();
}

void CLinkLabel::OnLabelClicked() {
    if (m_bOpenPending)
        return;
    const std::shared_ptr<CLinkOpener> opener = m_pOpener;
    if (!opener) {
        OnOpenFinished(OPEN_NO_ASSOCIATION);
        return;
    }
    // Converted here so that the worker uses only its own copies and never reads the label's
    // members.
    const std::string target = NameOfText(m_strTarget);
    // Shared by the worker and the finished handler, so it outlives whichever lets go first.
    const auto result = std::make_shared<std::atomic<int>>(OPEN_OUT_OF_RESOURCES);
    QThread* thread =
        QThread::create([opener, target, result] { result->store(opener->Open(target)); });
    // Queued to this label, and dropped if the label is gone by then.
    connect(thread, &QThread::finished, this, [this, result] { OnOpenFinished(result->load()); });
    // The thread object has no parent; this frees it even when the label is already gone.
    connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    m_bOpenPending = true;
    thread->start();
    // A very short run may already be over here, so not running alone does not prove that the
    // start failed.
    if (!thread->isRunning() && !thread->isFinished()) {
        // No thread could be made: nothing will report.
        delete thread;
        OnOpenFinished(OPEN_OUT_OF_RESOURCES);
    }
}

void CLinkLabel::OnOpenFinished(int result) {
    // Cleared first, because the error box below runs its own event loop and returns only when
    // closed.
    m_bOpenPending = false;
    // A failure also takes the opened mark from a link that had been opened before.
    m_bOpened = OpenSucceeded(result);
    if (m_bOpened) {
        SetOpened(true);
        return;
    }
    // Drawn in the normal colour again once the pointer has left.
    ApplyColour();
    QApplication::beep();
    ShowOpenError(result);
}

void CLinkLabel::FitToText() {
    if (!m_bFitToText || !m_bSetUp)
        return;
    QRect area = geometry();
    const QSize textSize = QFontMetrics(font()).size(0, text());
    const Qt::Alignment align = alignment();

    if (align & Qt::AlignVCenter) {
        // Both edges move by half the spare height: 20 high with 14 of text gives d = 3 and leaves
        // 14. Text taller than the label makes d negative, and the label grows.
        const int d = (area.height() - textSize.height()) / 2;
        area.setTop(area.top() + d);
        area.setBottom(area.bottom() - d);
    } else {
        area.setHeight(textSize.height());
    }

    if (align & Qt::AlignHCenter) {
        const int d = (area.width() - textSize.width()) / 2;
        area.setLeft(area.left() + d);
        area.setRight(area.right() - d);
    } else if (align & Qt::AlignRight) {
        // QRect's right edge is left + width - 1, hence the + 1: left 10 and width 100 give right
        // 109, and text 40 wide moves left to 70 with the right edge unchanged.
        area.setLeft(area.right() + 1 - textSize.width());
    } else {
        area.setWidth(textSize.width());
    }
    setGeometry(area);
}

void CLinkLabel::SetHot(bool hot) {
    // Every mouse move over the label ends up here, so an unchanged state must not cost a palette
    // change and a repaint.
    if (m_bHot == hot)
        return;
    m_bHot = hot;
    ApplyColour();
    repaint();
}

void CLinkLabel::ApplyColour() {
    // Starts from the label's current palette so that only the text colour changes.
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, TextColour());
    setPalette(colours);
    update();
}
