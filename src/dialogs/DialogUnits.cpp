#include "dialogs/DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>
#include <algorithm>

CDialogUnits::CDialogUnits(const QFont& font) {
    const QFontMetrics metrics(font);
    // The mean width of the letters, as dialog templates measure it; Qt's
    // averageCharWidth is often skewed by the font's widest glyphs.
    const QString letters = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    m_nCharWidth = (metrics.horizontalAdvance(letters) / 26 + 1) / 2;
    m_nCharHeight = metrics.height();
}

void CDialogUnits::PlaceText(QWidget* control, int x, int y, int width, int height) const {
    QRect rect = Rect(x, y, width, height);
    rect.setWidth(std::max(rect.width(), control->sizeHint().width()));
    rect.setHeight(std::max(rect.height(), control->fontMetrics().height()));
    control->setGeometry(rect);
}
