/*
 * Checks the conversion between UTF-16 and WTF-8, which unlike UTF-8 can also carry lone
 * surrogates. One table is run in both directions; a second covers bytes that are not valid and so
 * convert one way only.
 */
#include "platform/fs/Wtf8.h"

#include <gtest/gtest.h>
#include <string>

namespace {

struct RoundTrip {
    const char* m_szWhat;
    std::u16string m_strUtf16;
    std::string m_strWtf8;
};

class Wtf8RoundTripTest : public testing::TestWithParam<RoundTrip> {};

TEST_P(Wtf8RoundTripTest, ConvertsBothWays) {
    const RoundTrip& c = GetParam();
    EXPECT_EQ(Wtf8FromUtf16(c.m_strUtf16), c.m_strWtf8) << c.m_szWhat;
    EXPECT_EQ(Utf16FromWtf8(c.m_strWtf8), c.m_strUtf16) << c.m_szWhat;
}

INSTANTIATE_TEST_SUITE_P(
    Names, Wtf8RoundTripTest,
    testing::Values(RoundTrip{"ascii", u"name.txt", "name.txt"},
                    RoundTrip{"two bytes", u"caf\u00E9", "caf\xC3\xA9"},
                    RoundTrip{"three bytes", u"\u6587\u4EF6", "\xE6\x96\x87\xE4\xBB\xB6"},
                    RoundTrip{"a pair is one code point", u"\U0001F600", "\xF0\x9F\x98\x80"},
                    RoundTrip{"lone high surrogate", std::u16string(1, char16_t(0xD800)) + u"x",
                              "\xED\xA0\x80x"},
                    RoundTrip{"lone low surrogate at the end",
                              u"x" + std::u16string(1, char16_t(0xDFFF)), "x\xED\xBF\xBF"},
                    RoundTrip{"low before high is two lone ones",
                              std::u16string{char16_t(0xDC00), char16_t(0xD800)},
                              "\xED\xB0\x80\xED\xA0\x80"},
                    RoundTrip{"empty", u"", ""}));

// Each refused byte gives its own U+FFFD: the cut sequence E6 96 becomes two, not one, and
// decoding goes on with the next byte.
TEST(Wtf8Test, BytesThatStartNoSequenceBecomeReplacementCharacters) {
    const struct {
        const char* m_szWhat;
        std::string m_strBytes;
        std::u16string m_strExpected;
    } cases[] = {
        {"stray continuation byte", "a\x80z", u"a\uFFFDz"},
        {"overlong slash", "\xC0\xAF", u"\uFFFD\uFFFD"},
        {"cut sequence at the end", "ab\xE6\x96", u"ab\uFFFD\uFFFD"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Utf16FromWtf8(c.m_strBytes), c.m_strExpected) << c.m_szWhat;
}

} // namespace
