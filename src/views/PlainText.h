#pragma once

#include <QString>

class QWidget;

// Texts that come from a file system or a scan file (names, paths, the
// errors that quote them) are shown as they are, never as markup: Qt draws a
// tool tip or a message that merely looks like HTML as rich text, so a
// folder named "<h1>..." would become a headline.

// `text` as a tool tip that shows exactly that text: unchanged when Qt would
// take it as plain text anyway, else escaped into rich text of itself.
QString PlainToolTip(const QString& text);

// A warning box over `parent` with `text` as plain text; modal, returns once
// it is closed.
void ShowPlainWarning(QWidget* parent, const QString& title, const QString& text);
