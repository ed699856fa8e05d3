#include "ConsoleText.h"

#include "support/TempFolder.h"
#include "support/ToolRunner.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#ifdef _WIN32
#include "win32/ConsolePump.h"

#include <fcntl.h>
#include <io.h>
#endif

namespace {

// The output cut into pieces at every place a write may end, characters of
// every length, a lone surrogate (a name Windows allows) and bytes that are
// no UTF-8.
TEST(ConsoleTextTest, PiecesCutAnywhereGiveWholeCharacters) {
    const struct {
        const char* m_szName;
        std::vector<std::string> m_vPieces;
        std::u16string m_strText;
    } cases[] = {
        {"ascii", {"abc\n", "de"}, u"abc\nde"},
        {"two bytes cut", {"caf\xC3", "\xA9!"}, u"caf\u00E9!"},
        {"three bytes cut twice", {"\xE2", "\x82", "\xAC"}, u"\u20AC"},
        {"four bytes cut at each byte", {"\xF0", "\x9F", "\x93", "\x81", "x"}, u"\U0001F4C1x"},
        {"lone surrogate",
         {"a\xED\xA0", "\x80"
                       "b"},
         u"a\xD800"
         u"b"},
        {"invalid bytes",
         {"\xFF", "a\x80"},
         u"\uFFFD"
         u"a\uFFFD"},
        {"a sequence broken by the next piece", {"\xC3", "A"}, u"\uFFFDA"},
        {"cut at the very end", {"ok\xE2\x82"}, u"ok\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) {
        CConsoleText text;
        std::u16string shown;
        for (const std::string& piece : c.m_vPieces)
            shown += text.Take(piece);
        shown += text.Finish();
        EXPECT_EQ(shown, c.m_strText) << c.m_szName;
    }
}

// Standard output that is a pipe gets the bytes themselves, on Windows too:
// UTF-8 names as they are, "\n" line ends, the export as it is written.
TEST(ConsoleTextTest, APipeGetsTheToolsBytesUnchanged) {
    const testfs::TempFolder root;
    root.Write("Gr\xC3\xBC\xC3\x9F"
               "e \xE2\x82\xAC/f",
               std::string(3000, 'f'));
    const testtool::ToolRun table = testtool::RunTool({"--tsv", root.Path()});
    ASSERT_EQ(table.m_nStatus, 0) << table.m_strErr;
    EXPECT_NE(table.m_strOut.find(root / "Gr\xC3\xBC\xC3\x9F"
                                         "e \xE2\x82\xAC\t"),
              std::string::npos)
        << table.m_strOut;
    EXPECT_EQ(table.m_strOut.find('\r'), std::string::npos);
    const testtool::ToolRun exported = testtool::RunTool({"--export", "-", root.Path()});
    ASSERT_EQ(exported.m_nStatus, 0) << exported.m_strErr;
    EXPECT_EQ(exported.m_strOut.rfind("[1,2,{", 0), 0u) << exported.m_strOut;
    EXPECT_NE(exported.m_strOut.find("\"name\":\"Gr\xC3\xBC\xC3\x9F"
                                     "e \xE2\x82\xAC\""),
              std::string::npos)
        << exported.m_strOut;
    EXPECT_EQ(exported.m_strOut.find('\r'), std::string::npos);
    EXPECT_EQ(exported.m_strOut.back(), '\n');
}

#ifdef _WIN32
// The pump under a descriptor of the tool's own (a real console is not there
// under ctest): every byte written, in pieces and through stdio, reaches the
// sink as text, and all of it is there when Finish returns.
TEST(ConsoleTextTest, ThePumpHandsAllThatIsWrittenToItsSink) {
    const int fd = _open("NUL", _O_WRONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    std::u16string shown;
    CConsolePump pump({fd}, [&](std::u16string_view text) {
        shown += text;
        return true;
    });
    ASSERT_TRUE(pump.Started());
    const std::string pieces[] = {"Gr\xC3",
                                  "\xBC\xC3\x9F"
                                  "e\n",
                                  std::string(40000, 'x'), "\xF0\x9F", "\x93\x81\n"};
    for (const std::string& piece : pieces)
        ASSERT_EQ(_write(fd, piece.data(), static_cast<unsigned>(piece.size())),
                  static_cast<int>(piece.size()));
    pump.Finish();
    EXPECT_EQ(shown, u"Gr\u00FC\u00DFe\n" + std::u16string(40000, u'x') + u"\U0001F4C1\n");
}

// A console that went away stops the pump; the writer's next writes fail
// instead of vanishing.
TEST(ConsoleTextTest, AWriteAfterTheConsoleWentAwayFails) {
    const int fd = _open("NUL", _O_WRONLY | _O_BINARY);
    ASSERT_GE(fd, 0);
    CConsolePump pump({fd}, [](std::u16string_view) { return false; });
    ASSERT_TRUE(pump.Started());
    const std::string line = "gone\n";
    int result = 0;
    for (int i = 0; i < 100 && result >= 0; ++i) {
        result = _write(fd, line.data(), static_cast<unsigned>(line.size()));
        Sleep(10);
    }
    EXPECT_LT(result, 0);
    pump.Finish();
}
#endif

} // namespace
