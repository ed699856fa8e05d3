/*
 * Checks the about box: its caption and fixed size, its links, its pictures and the ways to close
 * it. Most tests build a dialog of their own and inspect its child widgets, while the last one
 * reaches the box through the application's command. A clicked link hands its target to a
 * recording opener, so no browser starts. The notice's text and the update link's target depend on
 * the platform and are chosen at compile time.
 */
#include "dialogs/AboutDlg.h"

#include "Version.h"
#include "app/SpacewardenApp.h"
#include "commands/CommandIds.h"
#include "dialogs/LinkLabel.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGroupBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The link takes ownership of its opener, so the targets are kept in a vector that belongs to the
// test and can be read there directly.
class RecordingOpener : public CLinkOpener {
public:
    explicit RecordingOpener(std::vector<std::string>& targets) : m_targets(targets) {}
    int Open(const std::string& target) override {
        m_targets.push_back(target);
        // Reporting success is what lets the test expect IsOpened on the link afterwards.
        return OPEN_SUCCESS;
    }
    std::vector<std::string>& m_targets;
};

// What the program needs of the system it runs on, and where to get it.
#ifdef _WIN32
const char* const kUpdateTarget = "https://spacewarden.example.org/requirements/";
QString RequirementNotice() {
    return QStringLiteral("This program requires comtl32.dll, version 4.71 or later. To get the "
                          "latest version of comctl32.dll,");
}
#else
const char* const kUpdateTarget = "https://www.qt.io/download";
QString RequirementNotice() {
    // The minimum version is joined into the literal at compile time, while %1 is filled with the
    // version of the Qt library loaded at run time.
    return QStringLiteral("This program requires Qt, version " SPACEWARDEN_QT_MINIMUM
                          " or later; it runs with Qt %1. To get the latest version of Qt,")
        .arg(QString::fromLatin1(qVersion()));
}
#endif

// Compares the whole text and returns the first match among all nested labels, or null if there is
// none, so callers must check before using it.
QLabel* LabelWithText(const CAboutDlg& dlg, const QString& text) {
    for (QLabel* label : dlg.findChildren<QLabel*>())
        if (label->text() == text)
            return label;
    return nullptr;
}

TEST(AboutDlgTest, CaptionFixedSizeAndOkFocused) {
    CAboutDlg dlg;
    dlg.show();
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("About Spacewarden"));
    // Equal minimum and maximum sizes leave the user no room to resize the box.
    EXPECT_EQ(dlg.minimumSize(), dlg.maximumSize());
    auto* ok = dlg.findChild<QPushButton*>();
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->text(), QStringLiteral("OK"));
    EXPECT_TRUE(ok->isDefault());
    // Asks the dialog which child holds its focus, which does not require the window to be the
    // active one on the desktop.
    EXPECT_EQ(dlg.focusWidget(), ok);
}

TEST(AboutDlgTest, LinksHaveTheirTargetsUnderlinedFontsAndNormalColour) {
    CAboutDlg dlg;
    struct Expected {
        CLinkLabel* link;
        const char* text;
        const char* target;
    };
    const Expected links[] = {
        {dlg.VersionLink(), nullptr, "mailto:team@spacewarden.example.org"},
        {dlg.HomePageLink(), "https://spacewarden.example.org/",
         "https://spacewarden.example.org/"},
        {dlg.UpdateLink(), "click here.", kUpdateTarget},
        {dlg.EmployerLink(), "spacewarden.example.org.",
         "https://spacewarden.example.org/workshop/"},
    };
    for (const Expected& expected : links) {
        ASSERT_NE(expected.link, nullptr);
        // The version link has no fixed text to compare; its beginning is checked after the loop.
        if (expected.text != nullptr) {
            EXPECT_EQ(expected.link->text(), QString::fromLatin1(expected.text));
        }
        EXPECT_EQ(expected.link->GetTarget(), QString::fromLatin1(expected.target));
        EXPECT_EQ(expected.link->toolTip(), QString::fromLatin1(expected.target));
        EXPECT_TRUE(expected.link->font().underline());
        EXPECT_EQ(expected.link->TextColour(), QColor(0, 0, 238));
        EXPECT_EQ(expected.link->cursor().shape(), Qt::PointingHandCursor);
    }
    // The one version, as --version and the export give it.
    EXPECT_TRUE(dlg.VersionLink()->text().startsWith(
        QStringLiteral("Spacewarden v" SPACEWARDEN_VERSION " ")))
        << dlg.VersionLink()->text().toStdString();
    // The underline must stay on the links' own fonts and not reach the dialog's font, which other
    // children inherit.
    EXPECT_FALSE(dlg.font().underline());
}

TEST(AboutDlgTest, NoticeReadsAsOneSentenceWithItsLink) {
    CAboutDlg dlg;
    QLabel* notice = LabelWithText(dlg, RequirementNotice());
    ASSERT_NE(notice, nullptr);
    const QRect link = dlg.UpdateLink()->geometry();
    // The link sits on the notice's last line, inside the notice's width.
    EXPECT_TRUE(notice->geometry().contains(link.topLeft()));
    EXPECT_LE(link.right(), notice->geometry().right());
    // A top edge below the notice's top rules out the first line. The link's bottom edge is left
    // unchecked.
    EXPECT_GT(link.top(), notice->geometry().top());
}

TEST(AboutDlgTest, PicturesAreLoaded) {
    CAboutDlg dlg;
    bool sawIcon = false;
    bool sawLogo = false;
    for (QLabel* label : dlg.findChildren<QLabel*>()) {
        // Labels that show text have a null pixmap and are passed over.
        const QPixmap picture = label->pixmap();
        if (picture.isNull())
            continue;
        // Once true, the flag stays true, so the order of the labels does not matter.
        sawIcon = sawIcon || picture.size() == QSize(32, 32);
        sawLogo = sawLogo || picture.size() == QSize(161, 83);
    }
    EXPECT_TRUE(sawIcon);
    EXPECT_TRUE(sawLogo);
}

TEST(AboutDlgTest, ClickingALinkOpensItsTargetAndTheFrameDoesNotCatchIt) {
    CAboutDlg dlg;
    // childAt finds visible children only, so the box has to be shown before the hit test.
    dlg.show();
    std::vector<std::string> targets;
    dlg.UpdateLink()->SetOpener(std::make_unique<RecordingOpener>(targets));
    const QPoint centre = dlg.UpdateLink()->geometry().center();
    // What the pointer hits at the link's centre is the link itself. Not
    // where every glyph is a square box (Wine's offscreen platform): text
    // twice as wide as a real font's wraps the notice's link onto the
    // paragraph below it.
    const QFontMetrics metrics(dlg.font());
    // An average width of 7 at a height of 14 runs the check; square glyphs of 14 by 14 skip it.
    if (metrics.averageCharWidth() < metrics.height()) {
        EXPECT_EQ(dlg.childAt(centre), dlg.UpdateLink());
    }
    QTest::mouseClick(dlg.UpdateLink(), Qt::LeftButton);
    // The open is still pending after the click; waiting here keeps events running until it
    // completes, and only then are the targets compared.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg.UpdateLink()->IsOpenPending(); }));
    EXPECT_EQ(targets, std::vector<std::string>{kUpdateTarget});
    EXPECT_TRUE(dlg.UpdateLink()->IsOpened());
}

TEST(AboutDlgTest, OkAndEscapeCloseTheBox) {
    CAboutDlg ok;
    ok.show();
    QTest::mouseClick(ok.findChild<QPushButton*>(), Qt::LeftButton);
    EXPECT_EQ(ok.result(), QDialog::Accepted);
    EXPECT_FALSE(ok.isVisible());

    CAboutDlg escape;
    escape.show();
    QTest::keyClick(&escape, Qt::Key_Escape);
    EXPECT_EQ(escape.result(), QDialog::Rejected);
    // Rejected is also the result a new dialog starts with, so it is the hidden box that proves
    // Escape worked.
    EXPECT_FALSE(escape.isVisible());
}

TEST(AboutDlgTest, HelpAboutCommandRunsTheBoxModally) {
    QString caption;
    // Armed before the command, because the command does not return until the box closes. The
    // timer fires inside the box's own event loop, notes the caption and accepts the box.
    QTimer::singleShot(0, [&caption] {
        if (auto* box = qobject_cast<CAboutDlg*>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            box->accept();
        }
    });
    EXPECT_TRUE(theApp.OnCmdMsg(ID_APP_ABOUT));
    EXPECT_EQ(caption, QStringLiteral("About Spacewarden"));
}

} // namespace
