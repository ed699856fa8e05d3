#pragma once

#include <QFont>
#include <QFontMetrics>

// Wine's offscreen platform finds no fonts and draws every glyph as a
// square box, twice as wide as a real font's letters: tests that measure
// text against the widths that a real font gives skip there.
inline bool GlyphsAreSquareBoxes(const QFont& font) {
    const QFontMetrics metrics(font);
    return metrics.averageCharWidth() >= metrics.height();
}

#define SKIP_WHERE_GLYPHS_ARE_SQUARE_BOXES(font)                                                   \
    if (GlyphsAreSquareBoxes(font))                                                                \
    GTEST_SKIP()                                                                                   \
        << "every glyph is a square box here (no fonts under Wine's offscreen platform): "         \
           "text is far wider than in a real font"
