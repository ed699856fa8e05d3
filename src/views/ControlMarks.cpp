/*
 * Tests a name for ASCII control characters and rewrites it with a visible symbol for each,
 * copying other bytes unchanged.
 */
#include "views/ControlMarks.h"

#include <algorithm>

namespace {

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

} // namespace

bool HasControlCharacters(std::string_view text) {
    return std::any_of(text.begin(), text.end(),
                       [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

std::string MarkControlCharacters(std::string_view text) {
    std::string out;
    // Each replaced byte grows from one to three, so the spare eight cover four.
    out.reserve(text.size() + 8);
    for (const char ch : text) {
        const auto c = static_cast<unsigned char>(ch);
        if (!IsControl(c)) {
            out += ch;
            continue;
        }
        // U+2400 + c, or U+2421 for DEL, in UTF-8: E2 90 (80 + c) or E2 90 A1.
        out += static_cast<char>(0xE2);
        out += static_cast<char>(0x90);
        // A newline, 0x0A, ends in 0x8A: U+240A.
        out += static_cast<char>(c == 0x7F ? 0xA1 : 0x80 + c);
    }
    return out;
}
