/*
 * Runs one table of names through both the check for control characters and the replacement that
 * makes them visible, so each row pins the two answers together.
 */
#include "views/ControlMarks.h"

#include <gtest/gtest.h>

namespace {

TEST(ControlMarksTest, ControlCharactersBecomeTheirSymbols) {
    struct Case {
        std::string m_strName;
        std::string m_strShown;
        bool m_bHasControls;
    };
    // The expected symbol is the control value plus 0x2400: a tab, 0x09, becomes U+2409. 0x7F does
    // not follow this and becomes U+2421. CR LF gives two symbols, one for each byte.
    const Case cases[] = {
        {"plain name.txt", "plain name.txt", false},
        {"", "", false},
        {"two\nlines", "two\u240Alines", true},
        {"tab\there", "tab\u2409here", true},
        {"\x01start", "\u2401start", true},
        {"end\x1F", "end\u241F", true},
        {"del\x7F", "del\u2421", true},
        {"cr\r\nlf", "cr\u240D\u240Alf", true},
        {"esc\x1B[31m", "esc\u241B[31m", true},
        {"caf\u00E9 \u2603", "caf\u00E9 \u2603", false}, // multi-byte UTF-8 stays
        {"bad\xFF\xFE", "bad\xFF\xFE", false},           // so do bytes that are not UTF-8
        {" space~", " space~", false},                   // 0x20 and 0x7E are printable
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HasControlCharacters(c.m_strName), c.m_bHasControls) << c.m_strName;
        EXPECT_EQ(MarkControlCharacters(c.m_strName), c.m_strShown) << c.m_strName;
    }
}

} // namespace
