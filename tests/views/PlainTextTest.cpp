/*
 * Checks that texts holding markup reach the user unchanged in tool tips and warning boxes. Both
 * tests share one set of samples: a tool tip is judged by rendering it as Qt would, a warning by
 * reading the box while it is open.
 */
#include "views/PlainText.h"

#include <QApplication>
#include <QMessageBox>
#include <QTextDocument>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// What a user reads of `text` where Qt decides between plain and rich text.
QString Rendered(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

const QString kMarkup[] = {
    QStringLiteral("<h1><font color=red>FAKE HEADLINE<br><u>click here"),
    QStringLiteral("<b>bold</b> & <i>x</i>"),
    QStringLiteral("a &amp; b &lt;not a tag&gt;"),
    QStringLiteral("<qt>tabs\tand  two spaces"),
    QStringLiteral("plain name"),
};

TEST(PlainTextTest, AToolTipShowsItsTextAsItIs) {
    for (const QString& text : kMarkup) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Rendered(PlainToolTip(text)), text);
    }
    // The raw result is compared here, not its rendering: a text without markup must come back
    // unwrapped.
    EXPECT_EQ(PlainToolTip("/home/plain"), "/home/plain");
}

TEST(PlainTextTest, AWarningShowsItsTextAsItIs) {
    for (const QString& text : kMarkup) {
        SCOPED_TRACE(text.toStdString());
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        // ShowPlainWarning blocks until the box closes, so the reading is queued beforehand and
        // runs inside the box's event loop; accept() lets the call return.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            shown = box->text();
            format = box->textFormat();
            box->accept();
        });
        ShowPlainWarning(nullptr, QStringLiteral("title"), text);
        EXPECT_EQ(shown, text);
        EXPECT_EQ(format, Qt::PlainText);
    }
}

} // namespace
