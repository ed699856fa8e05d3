#include "views/Format.h"

#include "support/ScopedEnv.h"
#include "support/TempFolder.h"

#include <clocale>
#include <cstdlib>
#include <gtest/gtest.h>

namespace {

TEST(FormatTest, SizeTexts) {
    struct Case {
        std::uint64_t m_nBytes;
        const char* m_pText;
    };
    const Case cases[] = {
        {0, "0 bytes"},
        {1, "1 bytes"},
        {1023, "1023 bytes"},
        {1024, "1.00 KB"},
        {1536, "1.50 KB"},
        {1048575, "1024.00 KB"}, // the unit is chosen before rounding
        {1048576, "1.00 MB"},
        {1073741823, "1024.00 MB"},
        {1073741824, "1.00 GB"},
        {4294967295ull, "4.00 GB"},
        {1ull << 40, "1024.00 GB"},
        {5ull << 40, "5120.00 GB"}, // no unit above GB
        {5'000'000'000ull, "4.66 GB"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatSize(c.m_nBytes), c.m_pText) << c.m_nBytes;
}

TEST(FormatTest, CountTexts) {
    struct Case {
        std::uint32_t m_nValue;
        int m_nWidth;
        const char* m_pText;
    };
    const Case cases[] = {
        {0, 6, "     0"},
        {42, 6, "    42"},
        {1234567, 6, "1234567"}, // never cut
        {999999, 6, "999999"},
        {7, 0, "7"},
        {2147483648u, 6, "2147483648"}, // above the largest signed count
        {4294967295u, 6, "4294967295"}, // a count that stopped at its largest value
    };
    for (const Case& c : cases)
        EXPECT_EQ(FormatCount(c.m_nValue, c.m_nWidth), c.m_pText) << c.m_nValue;

    // Grouped digits, padded by characters whatever bytes the separator has.
    const std::string thin = "\xe2\x80\xaf"; // U+202F, the French separator
    struct Grouped {
        std::uint32_t m_nValue;
        std::string m_strSeparator;
        std::string m_strText;
    };
    const Grouped grouped[] = {
        {1574001, ",", "1,574,001"},
        {999, ",", "   999"},
        {1000, ".", " 1.000"},
        {4294967295u, ",", "4,294,967,295"},
        {123456, thin, "123" + thin + "456"},
        {12, thin, "    12"},
        {2147483647, ",", "2,147,483,647"},
    };
    for (const Grouped& c : grouped)
        EXPECT_EQ(FormatCount(c.m_nValue, 6, c.m_strSeparator), c.m_strText) << c.m_nValue;
    EXPECT_EQ(GroupDigits(18446744073709551615ull, ","), "18,446,744,073,709,551,615");
    EXPECT_EQ(GroupDigits(0, ","), "0");
    EXPECT_EQ(GroupDigits(1574001, ""), "1574001");
}

// The GUI library takes the user's locale at start-up; a locale whose decimal
// separator is a comma must not change the texts.
TEST(FormatTest, SizeTextsKeepThePointInACommaLocale) {
    bool switched = false;
#ifdef _WIN32
    // The C runtime knows the system's locales by name.
    switched = std::setlocale(LC_NUMERIC, "German_Germany.1252") != nullptr ||
               std::setlocale(LC_NUMERIC, "de-DE") != nullptr;
#else
    testfs::TempFolder locales;
    if (testfs::RunProgram({"localedef", "-i", "de_DE", "-f", "UTF-8", locales / "de_DE.UTF-8"}) !=
        0)
        GTEST_SKIP() << "localedef cannot build a comma locale here";
    {
        const ScopedEnv locpath("LOCPATH", locales.Path());
        switched = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    }
#endif
    if (!switched)
        GTEST_SKIP() << "the comma locale cannot be loaded";
    char printed[16];
    std::snprintf(printed, sizeof printed, "%.2f", 1.5);
    const std::string size = FormatSize(1536);
    const std::string large = FormatSize(5'000'000'000ull);
    std::setlocale(LC_NUMERIC, "C");
    ASSERT_STREQ(printed, "1,50"); // the locale is in effect
    EXPECT_EQ(size, "1.50 KB");
    EXPECT_EQ(large, "4.66 GB");
}

} // namespace
