/*
 * Drives a CLinkLabel with synthetic mouse events and checks its colours, texts, geometry and
 * error messages. A FakeOpener takes the place of the real opener: a click hands it the target,
 * and its canned code comes back through the event loop, so a test waits for IsOpenPending to turn
 * false before it reads the outcome. The fixture fits the label to its text and then sets the
 * target, and the tests share that label through m_pLabel. A failing code brings up a modal
 * message box, so something must be armed to close it before the click. Colour, fitting and error
 * texts run from tables of cases.
 */
#include "dialogs/LinkLabel.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

namespace {

// Written out here instead of being read from the label, so a changed colour in the label fails
// the colour tests.
const QColor kNormal(0, 0, 238);
const QColor kOpened(85, 26, 139);

// Answers every Open with the next canned code and records the targets.
class FakeOpener : public CLinkOpener {
public:
    explicit FakeOpener(std::vector<int> codes) : m_vCodes(std::move(codes)) {}
    // The target is stored first, so the size is the number of this call and size - 1 its index.
    // With codes {33, 2} the first call returns 33, the second 2 and a third 0, which the reason
    // table below lists as an error.
    int Open(const std::string& target) override {
        m_vTargets.push_back(target);
        return m_vTargets.size() <= m_vCodes.size() ? m_vCodes[m_vTargets.size() - 1] : 0;
    }
    std::vector<int> m_vCodes;
    // Has no lock, and Open runs on the opener's thread: read it only when no open is pending.
    std::vector<std::string> m_vTargets;
};

// sendEvent delivers before it returns, so the hot state can be checked on the next line without
// running the event loop.
void Enter(QWidget* widget) {
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(widget, &enter);
}

void Leave(QWidget* widget) {
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(widget, &leave);
}

// The position is in the widget's own coordinates and may lie outside it; negative values stand
// for a pointer that has moved off the label.
void MoveTo(QWidget* widget, QPoint at) {
    QMouseEvent move(QEvent::MouseMove, QPointF(at), widget->mapToGlobal(QPointF(at)), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(widget, &move);
}

// Reads and closes the message box that a click opens (it runs its own loop).
struct BoxSeen {
    bool m_bShown = false;
    QString m_strCaption;
    QString m_strText;
};

// The box comes once the opener's thread has reported: look until it is there.
void CloseNextBox(BoxSeen& seen) {
    // On the heap because it must outlive this function, which returns before any box exists. The
    // lambda holds seen by reference, so seen must live until a box has been closed.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [&seen, timer] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // No box yet: the timer keeps running and looks again in 5 ms.
        if (box == nullptr)
            return;
        // The texts are copied before accept() ends the box, since the label may destroy it then.
        seen = {true, box->windowTitle(), box->text()};
        timer->stop();
        // Not a plain delete, because this lambda is running from the timer's own signal.
        timer->deleteLater();
        box->accept();
    });
    timer->start(5);
}

class LinkLabelTest : public ::testing::Test {
protected:
    // Alignment and geometry come before PreSubclassWindow, which shrinks the label from them. The
    // target comes after it: by then the label has taken "Home page" as its target, so SetTarget
    // has to replace both that and the tool tip.
    LinkLabelTest() {
        m_parent.resize(400, 200);
        m_pLabel = new CLinkLabel(QStringLiteral("Home page"), &m_parent);
        m_pLabel->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
        m_pLabel->setGeometry(20, 20, 300, 30);
        m_pLabel->PreSubclassWindow();
        m_pLabel->SetTarget(QStringLiteral("https://spacewarden.example.org/"));
        m_parent.show();
    }
    // A click, and the wait for its opener to report.
    void ClickAndWait() {
        QTest::mouseClick(m_pLabel, Qt::LeftButton);
        // The wait runs the event loop, which the opener's report needs to reach the label. On a
        // failing code the message box runs its loop inside this wait, so CloseNextBox has to be
        // called before this method.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !m_pLabel->IsOpenPending(); }));
    }
    FakeOpener* Inject(std::vector<int> codes) {
        auto opener = std::make_unique<FakeOpener>(std::move(codes));
        // Taken before the move empties the unique_ptr. The label owns the opener from then on, so
        // the pointer must not be used after the label is gone or has been given another one.
        FakeOpener* borrowed = opener.get();
        m_pLabel->SetOpener(std::move(opener));
        return borrowed;
    }

    QWidget m_parent;
    CLinkLabel* m_pLabel = nullptr;
};

struct ColourCase {
    bool hot;
    bool opened;
    const char* expected; // "hot", "opened" or "normal"
};

class LinkColourTest : public LinkLabelTest, public ::testing::WithParamInterface<ColourCase> {};

TEST_P(LinkColourTest, HotBeforeOpenedBeforeNormal) {
    const QColor highlight = QApplication::palette().color(QPalette::Highlight);
    // Set before the pointer enters, so in the case with both states the highlight has to win over
    // a colour already in use.
    m_pLabel->SetOpened(GetParam().opened);
    if (GetParam().hot)
        Enter(m_pLabel);
    const QString expected = GetParam().expected;
    const QColor colour = expected == "hot" ? highlight : expected == "opened" ? kOpened : kNormal;
    EXPECT_EQ(m_pLabel->TextColour(), colour);
    // The palette is what QLabel paints with, so it must follow the colour that TextColour
    // reports.
    EXPECT_EQ(m_pLabel->palette().color(QPalette::WindowText), colour);
}

INSTANTIATE_TEST_SUITE_P(States, LinkColourTest,
                         ::testing::Values(ColourCase{false, false, "normal"},
                                           ColourCase{false, true, "opened"},
                                           ColourCase{true, false, "hot"},
                                           ColourCase{true, true, "hot"}));

TEST_F(LinkLabelTest, PointerEnteringAndLeavingTogglesHot) {
    Enter(m_pLabel);
    EXPECT_TRUE(m_pLabel->IsHot());
    // A move to a point outside ends the hot state without a Leave event, and the next move inside
    // brings it back without an Enter.
    MoveTo(m_pLabel, QPoint(-3, -3));
    EXPECT_FALSE(m_pLabel->IsHot());
    MoveTo(m_pLabel, QPoint(2, 2));
    EXPECT_TRUE(m_pLabel->IsHot());
    Leave(m_pLabel);
    EXPECT_FALSE(m_pLabel->IsHot());
    EXPECT_EQ(m_pLabel->TextColour(), kNormal);
}

TEST_F(LinkLabelTest, HotColourIsThePaletteHighlightAtConstruction) {
    const QPalette original = QApplication::palette();
    QPalette changed = original;
    changed.setColor(QPalette::Highlight, QColor(1, 2, 3));
    QApplication::setPalette(changed);
    CLinkLabel label(QStringLiteral("x"));
    // Restored before the pointer enters, so the expected (1, 2, 3) can only come from a colour
    // kept since construction. It also keeps the change from reaching later tests.
    QApplication::setPalette(original);
    Enter(&label);
    EXPECT_EQ(label.TextColour(), QColor(1, 2, 3));
}

TEST_F(LinkLabelTest, SuccessfulClickOpensTargetAndMarksOpened) {
    FakeOpener* opener = Inject({42});
    Enter(m_pLabel);
    ClickAndWait();
    EXPECT_EQ(opener->m_vTargets, std::vector<std::string>{"https://spacewarden.example.org/"});
    EXPECT_TRUE(m_pLabel->IsOpened());
    // The highlight wins while the pointer stays; the opened colour after.
    EXPECT_EQ(m_pLabel->TextColour(), QApplication::palette().color(QPalette::Highlight));
    Leave(m_pLabel);
    EXPECT_EQ(m_pLabel->TextColour(), kOpened);
}

TEST_F(LinkLabelTest, FailedClickReportsReasonAndLosesOpenedState) {
    // The first click succeeds with 33 so that there is an opened state to lose; the second fails
    // with 2.
    Inject({33, 2});
    ClickAndWait();
    ASSERT_TRUE(m_pLabel->IsOpened());

    BoxSeen seen;
    // Armed before the click, because ClickAndWait does not return while the box is open.
    CloseNextBox(seen);
    ClickAndWait();
    EXPECT_TRUE(seen.m_bShown);
    EXPECT_EQ(seen.m_strCaption, QStringLiteral("Spacewarden"));
    EXPECT_EQ(seen.m_strText,
              QStringLiteral("Unable to open hyperlink:\n\nThe specified file was not found."));
    EXPECT_FALSE(m_pLabel->IsOpened());
    EXPECT_EQ(m_pLabel->TextColour(), kNormal);
}

TEST_F(LinkLabelTest, RightButtonAndReleaseOutsideDoNotOpen) {
    FakeOpener* opener = Inject({42});
    QTest::mouseClick(m_pLabel, Qt::RightButton);
    // Press and release both reach the label with a position outside its rectangle.
    QTest::mouseClick(m_pLabel, Qt::LeftButton, Qt::NoModifier, QPoint(-5, -5));
    EXPECT_FALSE(m_pLabel->IsOpenPending()); // no opener was started either
    EXPECT_TRUE(opener->m_vTargets.empty());
}

TEST_F(LinkLabelTest, EmptyTargetTakesTextAndEmptyTextShowsTarget) {
    CLinkLabel fromText(QStringLiteral("https://spacewarden.example.org/a"), &m_parent);
    fromText.PreSubclassWindow();
    EXPECT_EQ(fromText.GetTarget(), QStringLiteral("https://spacewarden.example.org/a"));
    EXPECT_EQ(fromText.toolTip(), fromText.GetTarget());

    CLinkLabel fromTarget(QString(), &m_parent);
    // Set before PreSubclassWindow, which is where an empty text is filled from the target.
    fromTarget.SetTarget(QStringLiteral("mailto:team@spacewarden.example.org"));
    fromTarget.PreSubclassWindow();
    EXPECT_EQ(fromTarget.text(), QStringLiteral("mailto:team@spacewarden.example.org"));
    // Plain text keeps a target with markup characters from being drawn as rich text.
    EXPECT_EQ(fromTarget.textFormat(), Qt::PlainText);
}

TEST_F(LinkLabelTest, ToolTipShowsTargetNotText) {
    EXPECT_EQ(m_pLabel->text(), QStringLiteral("Home page"));
    EXPECT_EQ(m_pLabel->toolTip(), QStringLiteral("https://spacewarden.example.org/"));
}

TEST_F(LinkLabelTest, OwnUnderlinedFontHandCursorParentFontUnchanged) {
    EXPECT_TRUE(m_pLabel->font().underline());
    EXPECT_FALSE(m_parent.font().underline());
    EXPECT_EQ(m_pLabel->cursor().shape(), Qt::PointingHandCursor);
}

// The edges are plain function pointers, which the lambdas in the table convert to because they
// capture nothing.
struct FitCase {
    Qt::Alignment alignment;
    // Expected edges, given the text's width w and height h, for the area
    // (100, 50) size 200 by 40.
    int (*left)(int w);
    int (*top)(int h);
};

class FitToTextTest : public LinkLabelTest, public ::testing::WithParamInterface<FitCase> {};

TEST_P(FitToTextTest, ShrinksByAlignment) {
    CLinkLabel label(QStringLiteral("click here."), &m_parent);
    label.setAlignment(GetParam().alignment);
    label.setGeometry(100, 50, 200, 40);
    label.PreSubclassWindow();
    // Measured with the label's own font after the fitting, so the expected size rests on the font
    // the label really has.
    const QSize text = QFontMetrics(label.font()).size(0, label.text());
    // A centred label loses the same whole number of pixels on both sides, so an odd difference
    // leaves it one pixel wider than its text. A width of 61 gives (200 - 61) / 2 = 69, hence left
    // 169 and width 200 - 138 = 62. Other alignments take the text's size exactly.
    EXPECT_EQ(label.geometry(),
              QRect(GetParam().left(text.width()), GetParam().top(text.height()),
                    GetParam().alignment & Qt::AlignHCenter ? 200 - 2 * ((200 - text.width()) / 2)
                                                            : text.width(),
                    GetParam().alignment & Qt::AlignVCenter ? 40 - 2 * ((40 - text.height()) / 2)
                                                            : text.height()));
}

INSTANTIATE_TEST_SUITE_P(
    Alignments, FitToTextTest,
    ::testing::Values(FitCase{Qt::AlignLeft | Qt::AlignTop, [](int) { return 100; },
                              [](int) { return 50; }},
                      FitCase{Qt::AlignRight | Qt::AlignTop, [](int w) { return 300 - w; },
                              [](int) { return 50; }},
                      FitCase{Qt::AlignHCenter | Qt::AlignTop,
                              [](int w) { return 100 + (200 - w) / 2; }, [](int) { return 50; }},
                      FitCase{Qt::AlignLeft | Qt::AlignVCenter, [](int) { return 100; },
                              [](int h) { return 50 + (40 - h) / 2; }}));

TEST_F(LinkLabelTest, CentredLabelGrowsAroundCentreWhenTextIsWider) {
    CLinkLabel label(QStringLiteral("a text much wider than its box"), &m_parent);
    label.setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label.setGeometry(100, 50, 20, 40);
    label.PreSubclassWindow();
    const int width = QFontMetrics(label.font()).horizontalAdvance(label.text());
    // For a text 201 wide, (20 - 201) / 2 is -90, so the left edge goes to 10 and the width to
    // 200. Rounding down instead would give -91 and a width of 202.
    const int d = (20 - width) / 2; // negative, truncated towards zero
    EXPECT_EQ(label.geometry().left(), 100 + d);
    EXPECT_EQ(label.geometry().width(), 20 - 2 * d);
}

struct ReasonCase {
    int code;
    const char* reason;
};

class OpenErrorTextTest : public ::testing::TestWithParam<ReasonCase> {};

// The message is a fixed heading, a blank line and the reason, so both functions are checked from
// one row.
TEST_P(OpenErrorTextTest, ReasonOfEveryCode) {
    EXPECT_EQ(OpenErrorReason(GetParam().code), QString::fromLatin1(GetParam().reason));
    EXPECT_EQ(OpenErrorMessage(GetParam().code), QStringLiteral("Unable to open hyperlink:\n\n") +
                                                     QString::fromLatin1(GetParam().reason));
}

// Line breaks inside the texts and the space after "occurred." are part of the comparison. Codes
// without a text of their own give their number, also in a gap such as 1 and below zero.
INSTANTIATE_TEST_SUITE_P(
    Codes, OpenErrorTextTest,
    ::testing::Values(
        ReasonCase{0, "The operating system is out\nof memory or resources."},
        ReasonCase{2, "The specified file was not found."},
        ReasonCase{3, "The specified path was not found."},
        ReasonCase{5, "The operating system denied\naccess to the specified file."},
        ReasonCase{8, "There was not enough memory to complete the operation."},
        ReasonCase{11, "The .EXE file is invalid\n(non-Win32 .EXE or error in .EXE image)."},
        ReasonCase{26, "A sharing violation occurred. "},
        ReasonCase{27, "The filename association is\nincomplete or invalid."},
        ReasonCase{28,
                   "The DDE transaction could not\nbe completed because the request timed out."},
        ReasonCase{29, "The DDE transaction failed."},
        ReasonCase{30, "The DDE transaction could not\nbe completed because other DDE "
                       "transactions\nwere being processed."},
        ReasonCase{31, "There is no application associated\nwith the given filename extension."},
        ReasonCase{32, "The specified dynamic-link library was not found."},
        ReasonCase{33, "Unknown Error (33) occurred."},
        ReasonCase{1, "Unknown Error (1) occurred."},
        ReasonCase{-7, "Unknown Error (-7) occurred."}));

} // namespace
