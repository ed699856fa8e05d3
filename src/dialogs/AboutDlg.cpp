/*
 * Builds a fixed-size modal About box by hand: the controls are placed in dialog units, which
 * CDialogUnits turns into pixels of the dialog's font, so the box scales with the font without a
 * layout. AddText and AddLink make the labels, and PlaceAfterText then moves the update link
 * behind the wrapped notice. The link targets come last, in OnInitDialog, which the constructor
 * calls once all four link pointers are set.
 */
#include "dialogs/AboutDlg.h"

#include "Version.h"
#include "dialogs/DialogUnits.h"
#include "dialogs/LinkLabel.h"

#include <QFontMetrics>
#include <QGroupBox>
#include <QPixmap>
#include <QPushButton>
#include <QTextLayout>
#include <QtMath>

namespace {

// Where the About box's links lead; all of them are the project's own.
const char* const kVersionTarget = "mailto:team@spacewarden.example.org";
const char* const kHomePageTarget = "https://spacewarden.example.org/";
#ifdef _WIN32
const char* const kUpdateTarget = "https://spacewarden.example.org/requirements/";
#else
// The library the program needs here is Qt: its download page.
const char* const kUpdateTarget = "https://www.qt.io/download";
#endif
const char* const kEmployerTarget = "https://spacewarden.example.org/workshop/";

// The path names a Qt resource built into the program, not a file on disk; a name missing from the
// resources gives a null pixmap.
QPixmap IconPixmap() {
    return QPixmap(QStringLiteral(":/about/icon128.xpm"));
}

// What the program needs of the platform, and where to get it (the link
// follows the text).
QString RequirementNotice() {
#ifdef _WIN32
    return QStringLiteral("This program requires comtl32.dll, version 4.71 or later. To get the "
                          "latest version of comctl32.dll,");
#else
    // The minimum is fixed when the program is built, while qVersion() tells the library it runs
    // with. Both go into one arg call, so a percent sign in the first could not be taken for a
    // place of the second.
    return QStringLiteral("This program requires Qt, version %1 or later; it runs with Qt %2. To "
                          "get the latest version of Qt,")
        .arg(QStringLiteral(SPACEWARDEN_QT_MINIMUM), QString::fromLatin1(qVersion()));
#endif
}

// `units` is in dialog units although it is a QRect. The width must be set here, as PlaceAfterText
// later wraps the same text to it.
QLabel* AddText(QWidget* parent, const CDialogUnits& du, const QRect& units, const QString& text) {
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    label->setWordWrap(true);
    label->setGeometry(du.Rect(units.x(), units.y(), units.width(), units.height()));
    return label;
}

// The link has no target yet; OnInitDialog sets it.
CLinkLabel* AddLink(QWidget* parent, const CDialogUnits& du, const QRect& units,
                    const QString& text) {
    auto* link = new CLinkLabel(text, parent);
    link->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    link->setGeometry(du.Rect(units.x(), units.y(), units.width(), units.height()));
    return link;
}

// Puts `link` right after the last word of the wrapped `text`, so that the
// two read as one sentence whatever the font makes of the line breaks; on
// the next line when the last one has no room left.
void PlaceAfterText(const QLabel* text, QLabel* link) {
    const QFontMetrics textMetrics(text->font());
    QTextLayout layout(text->text(), text->font());
    QTextOption wrapping;
    // The same wrapping as setWordWrap gives the label, so the line breaks found here match the
    // ones it draws.
    wrapping.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(wrapping);
    const int width = text->contentsRect().width();
    qreal lineTop = 0;
    QTextLine last;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        // QTextLayout does not stack its lines: each needs its width first, which fixes its text
        // and height, and then a position below the previous ones.
        line.setPosition(QPointF(0, lineTop));
        lineTop += line.height();
        last = line;
    }
    layout.endLayout();

    const QSize linkSize = QFontMetrics(link->font()).size(0, link->text());
    QPoint at(0, 0);
    if (last.isValid()) {
        // With a width of 360, a last line of 200.3 and a space of 4, the link starts at 201 + 4 =
        // 205; 60 wide, it ends at 265 and stays on the line. After a last line of 310 it would
        // end at 374, so it goes to the start of the next line.
        at =
            QPoint(qCeil(last.naturalTextWidth()) + textMetrics.horizontalAdvance(QLatin1Char(' ')),
                   qRound(last.y()));
        if (at.x() + linkSize.width() > width)
            at = QPoint(0, qRound(last.y() + last.height()));
    }
    // `at` counts from the label's contents and the label's geometry from its parent, so the sum
    // is right only for a link with the same parent as the text.
    link->setGeometry(
        QRect(text->geometry().topLeft() + text->contentsRect().topLeft() + at, linkSize));
}

} // namespace

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent) {
    setWindowTitle(QStringLiteral("About " SPACEWARDEN_NAME));
    // setWindowFlags replaces the whole set, so the title bar gets just the hints named here. The
    // fixed-size hint concerns Windows; setFixedSize below holds the size on other platforms too.
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setModal(true);
    const CDialogUnits du(font());

    // The controls in their tab order; only the button takes the focus.
    auto* icon = new QLabel(this);
    icon->setPixmap(IconPixmap());
    // The position follows the font but the size is the picture's own, so the pixmap has to be set
    // before sizeHint is asked.
    icon->setGeometry(QRect(QPoint(du.X(7), du.Y(7)), icon->sizeHint()));

    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    // Centred: 93 plus half of 50 is 118, half of the dialog's 236 units.
    ok->setGeometry(du.Rect(93, 202, 50, 14));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    QLabel* notice = AddText(this, du, {15, 39, 206, 18}, RequirementNotice());
    // This rectangle is provisional: PlaceAfterText replaces it on the next line, and needs the
    // notice to have its geometry by then.
    m_pUpdateLink = AddLink(this, du, {108, 47, 34, 8}, QStringLiteral("click here."));
    PlaceAfterText(notice, m_pUpdateLink);
    m_pVersionLink = AddLink(
        this, du, {39, 19, 156, 8},
        QString::fromUtf8("Spacewarden v" SPACEWARDEN_VERSION " \u00a9 2026 the Spacewarden team"));

    auto* frame = new QGroupBox(this);
    frame->setGeometry(du.Rect(7, 30, 222, 168));
    // Drawn behind the texts it surrounds, and never in the way of a click.
    frame->lower();
    frame->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_pHomePageLink =
        AddLink(this, du, {67, 7, 104, 8}, QStringLiteral("https://spacewarden.example.org/"));

    // sizeHint counts the frame as well as the picture, so frame style, line width and pixmap all
    // come before setGeometry.
    auto* logo = new QLabel(this);
    logo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    logo->setLineWidth(2);
    logo->setPixmap(QPixmap(QStringLiteral(":/about/logo136.xpm")));
    logo->setGeometry(QRect(QPoint(du.X(15), du.Y(137)), logo->sizeHint()));

    // Eight vertical units are one character height, so 33 units hold about four lines. A longer
    // text needs a taller rectangle, and the controls below it must move by hand.
    AddText(this, du, {15, 58, 206, 33},
            QStringLiteral("This software is provided as it is, without any warranty and "
                           "without any guarantee that it is fit for a particular purpose. It "
                           "is offered in the hope that it will be useful."));
    AddText(this, du, {15, 93, 206, 8},
            QStringLiteral("You may use it and share it freely, but not sell it."));
    AddText(this, du, {15, 109, 206, 24},
            QStringLiteral("Thanks to three friends of the project: one for the idea, one for "
                           "the support and one for the first tests."));
    AddText(this, du, {130, 137, 88, 35},
            QStringLiteral("Spacewarden is made at the Spacewarden Workshop. Please visit its "
                           "web site:"));
    m_pEmployerLink =
        AddLink(this, du, {130, 170, 88, 8}, QStringLiteral("spacewarden.example.org."));

    // For characters 7 pixels wide and 15 high this is 236 * 7 / 4 = 413 by 223 * 15 / 8 = 418
    // pixels.
    setFixedSize(du.X(236), du.Y(223));
    OnInitDialog();
    ok->setFocus();
}

CAboutDlg::~CAboutDlg() = default;

// Uses the four pointers without a check, so a link added to the dialog must be created before
// OnInitDialog runs.
void CAboutDlg::DoDataExchange() {
    m_pVersionLink->PreSubclassWindow();
    m_pHomePageLink->PreSubclassWindow();
    m_pUpdateLink->PreSubclassWindow();
    m_pEmployerLink->PreSubclassWindow();
}

void CAboutDlg::OnInitDialog() {
    DoDataExchange();
    m_pVersionLink->SetTarget(QString::fromLatin1(kVersionTarget));
    m_pHomePageLink->SetTarget(QString::fromLatin1(kHomePageTarget));
    m_pUpdateLink->SetTarget(QString::fromLatin1(kUpdateTarget));
    m_pEmployerLink->SetTarget(QString::fromLatin1(kEmployerTarget));
}
