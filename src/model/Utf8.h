#pragma once

#include <cstddef>
#include <string_view>

// Names are raw bytes; where one is read as text (escaped for a terminal,
// passed to a parser that accepts only UTF-8), this decides what is a
// character. The one decoder, so that every reader draws the same line.
//
// Length of the valid UTF-8 sequence at the start of `text` (1 for ASCII, 2
// to 4 else) with its code point in `c`; 0 when there is none: an empty
// text, a continuation byte, a sequence cut short or broken, an overlong
// form, a surrogate or a code point beyond U+10FFFF.
inline std::size_t DecodeUtf8(std::string_view text, char32_t& c) {
    if (text.empty())
        return 0;
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(0);
    std::size_t length;
    char32_t least;
    if (lead < 0x80) {
        c = lead;
        return 1;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        c = lead & 0x1F;
        least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        c = lead & 0x0F;
        least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        c = lead & 0x07;
        least = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length)
        return 0;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return 0;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    if (c < least || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF))
        return 0;
    return length;
}
