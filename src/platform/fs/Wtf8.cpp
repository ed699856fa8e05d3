/*
 * Converts names between UTF-16 and WTF-8 one code point at a time. Going out, surrogate pairs are
 * joined before encoding and a surrogate left alone is encoded like any other value. Coming back,
 * Decode accepts those three-byte surrogates, so a lone one survives the round trip.
 */
#include "platform/fs/Wtf8.h"

namespace {

void AppendCodePoint(std::string& out, char32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

bool IsHigh(char32_t c) {
    return c >= 0xD800 && c <= 0xDBFF;
}

bool IsLow(char32_t c) {
    return c >= 0xDC00 && c <= 0xDFFF;
}

// The code point of the sequence at `at`, or none; `length` gets its bytes.
bool Decode(std::string_view text, std::size_t at, char32_t& c, std::size_t& length) {
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
    const unsigned char lead = byte(0);
    char32_t min;
    if (lead < 0x80) {
        c = lead;
        length = 1;
        return true;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
        c = lead & 0x1F, length = 2, min = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        c = lead & 0x0F, length = 3, min = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        c = lead & 0x07, length = 4, min = 0x10000;
    } else {
        return false;
    }
    // Must come before the loop, which would otherwise index past the end when the text stops
    // inside a sequence.
    if (text.size() - at < length)
        return false;
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80)
            return false;
        c = (c << 6) | (byte(i) & 0x3F);
    }
    // `min` refuses longer forms than needed, such as E0 80 80 for zero. Surrogates pass: ED A0 80
    // gives 0xD800.
    return c >= min && c <= 0x10FFFF;
}

} // namespace

std::string Wtf8FromUtf16(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char32_t unit = text[i];
        if (IsHigh(unit) && i + 1 < text.size() && IsLow(text[i + 1])) {
            // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
            AppendCodePoint(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00));
            ++i;
        } else {
            AppendCodePoint(out, unit);
        }
    }
    return out;
}

std::u16string Utf16FromWtf8(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        char32_t c = 0;
        std::size_t length = 1;
        if (!Decode(text, at, c, length)) {
            // Skipping one byte, not the expected length, keeps what follows a broken sequence: E2
            // 82 41 gives two U+FFFD, then 'A'.
            out += u'\uFFFD';
            at += 1;
            continue;
        }
        at += length;
        if (c >= 0x10000) {
            out += static_cast<char16_t>(0xD800 + ((c - 0x10000) >> 10));
            out += static_cast<char16_t>(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            out += static_cast<char16_t>(c);
        }
    }
    return out;
}
