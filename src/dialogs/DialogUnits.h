#pragma once

#include <QFont>
#include <QRect>

class QWidget;

// Converts a dialog template's rectangles to pixels with the dialog font:
// x and widths in quarters of the average character width, y and heights in
// eighths of the character height.
class CDialogUnits {
public:
    explicit CDialogUnits(const QFont& font);

    int X(int units) const { return units * m_nCharWidth / 4; }
    int Y(int units) const { return units * m_nCharHeight / 8; }
    QRect Rect(int x, int y, int width, int height) const {
        return {X(x), Y(y), X(width), Y(height)};
    }
    QSize Size(int width, int height) const { return {X(width), Y(height)}; }
    // Places a text control; it grows to its text's width when the font is
    // wider than the template's, so no caption is cut off.
    void PlaceText(QWidget* control, int x, int y, int width, int height) const;

private:
    int m_nCharWidth;
    int m_nCharHeight;
};
