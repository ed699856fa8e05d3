#include "model/Utf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

TEST(Utf8Test, DecodesValidSequencesAndRefusesTheRest) {
    const struct {
        std::string m_strBytes;
        std::size_t m_nLength; // 0: no character
        char32_t m_cCode;
    } cases[] = {
        {"A", 1, U'A'},
        {"\x7f", 1, 0x7F},
        {"\xc2\x80", 2, 0x80}, // the first C1 control
        {"\xc2\x9f", 2, 0x9F}, // the last
        {"\xc2\xa0", 2, 0xA0}, // no-break space, the first after them
        {"\xdf\xbf", 2, 0x7FF},
        {"\xe0\xa0\x80", 3, 0x800},
        {"\xef\xbf\xbf", 3, 0xFFFF},
        {"\xf0\x90\x80\x80", 4, 0x10000},
        {"\xf4\x8f\xbf\xbf", 4, 0x10FFFF},
        {"\xe2\x82\xac trailing text", 3, 0x20AC}, // only the first character
        {"", 0, 0},
        {"\x80", 0, 0},              // a continuation byte alone
        {"\xc0\xaf", 0, 0},          // overlong '/'
        {"\xc1\xbf", 0, 0},          // overlong
        {"\xe0\x80\xaf", 0, 0},      // overlong in three bytes
        {"\xf0\x8f\xbf\xbf", 0, 0},  // overlong in four bytes
        {"\xed\xa0\x80", 0, 0},      // a surrogate
        {"\xed\xbf\xbf", 0, 0},      // the last surrogate
        {"\xed\x9f\xbf", 3, 0xD7FF}, // just below them
        {"\xf4\x90\x80\x80", 0, 0},  // beyond U+10FFFF
        {"\xf5\x80\x80\x80", 0, 0},  // a lead byte no sequence has
        {"\xff", 0, 0},
        {"\xe2\x82", 0, 0},     // cut short
        {"\xe2\x28\xac", 0, 0}, // a broken continuation
        {"\xf0\x9f\x98", 0, 0}, // four bytes cut to three
    };
    for (const auto& c : cases) {
        char32_t code = 0xFFFFFFFF;
        EXPECT_EQ(DecodeUtf8(c.m_strBytes, code), c.m_nLength) << c.m_strBytes;
        if (c.m_nLength != 0) {
            EXPECT_EQ(code, c.m_cCode) << c.m_strBytes;
        }
    }
}

} // namespace
