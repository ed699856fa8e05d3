/*
 * Shows text literally, in tool tips and in warning boxes.
 */
#include "views/PlainText.h"

#include <QMessageBox>
#include <QTextDocument>

QString PlainToolTip(const QString& text) {
    if (!Qt::mightBeRichText(text))
        return text;
    // Escaping turns "<b>" into "&lt;b&gt;", and the pre style keeps runs of spaces and line
    // breaks that HTML would collapse.
    return QStringLiteral("<p style='white-space:pre'>%1</p>").arg(text.toHtmlEscaped());
}

void ShowPlainWarning(QWidget* parent, const QString& title, const QString& text) {
    QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, parent);
    box.setTextFormat(Qt::PlainText);
    box.exec();
}
