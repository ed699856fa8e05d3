// Whatever bytes a name or a file holds, what the tool writes for a terminal
// (the table, the progress line, every message) holds no control character
// of its own making: no raw C0 or C1 control, no byte that is not UTF-8.
#include "support/TempFolder.h"
#include "support/ToolRunner.h"

#include <fstream>
#include <gtest/gtest.h>

#ifndef _WIN32
#include <fcntl.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <termios.h>
#endif

namespace {

#ifndef _WIN32

using testfs::TempFolder;
using testtool::RunTool;
using testtool::ToolRun;

// Names that act on a terminal when printed raw: an 8-bit OSC that retitles
// an xterm under LANG=C, a UTF-8 CSI, a 7-bit escape, a cut UTF-8 sequence,
// DEL, and wide characters for the progress line to cut.
const std::string kHostile[] = {
    "\x9d"
    "0;RETITLED\x9c",
    "\xc2\x9b"
    "31mred",
    "\x1b]0;T\x07",
    "cut\xe2\x82",
    "del\x7f",
    "\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7\xe5\xa4\xa7",
};

// The first fault in `text`, or "" when it is clean: a raw control byte
// (the line ends and the tool's own "\r\033[K" aside), a C1 control as a
// UTF-8 sequence, or a byte that is not part of valid UTF-8.
std::string FirstRawControl(std::string text) {
    for (std::size_t at; (at = text.find("\r\033[K")) != std::string::npos;)
        text.erase(at, 4);
    for (std::size_t at = 0; at < text.size();) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if ((byte < 0x20 && byte != '\n') || byte == 0x7F)
                return "control byte at " + std::to_string(at);
            ++at;
            continue;
        }
        const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
        if (length == 0 || byte > 0xF4 || at + length > text.size())
            return "stray byte at " + std::to_string(at);
        for (std::size_t i = 1; i < length; ++i)
            if ((static_cast<unsigned char>(text[at + i]) & 0xC0) != 0x80)
                return "cut sequence at " + std::to_string(at);
        if (byte == 0xC2 && static_cast<unsigned char>(text[at + 1]) < 0xA0)
            return "C1 control at " + std::to_string(at);
        at += length;
    }
    return "";
}

// A pseudo-terminal for standard error, `columns` wide; Shown() is what it
// received once the tool has ended.
class CTerminal {
public:
    explicit CTerminal(unsigned short columns) {
        m_nMaster = posix_openpt(O_RDWR | O_NOCTTY);
        if (m_nMaster >= 0 && grantpt(m_nMaster) == 0 && unlockpt(m_nMaster) == 0)
            m_nSlave = open(ptsname(m_nMaster), O_RDWR | O_NOCTTY);
        winsize size{};
        size.ws_row = 24;
        size.ws_col = columns;
        if (m_nSlave >= 0)
            ioctl(m_nSlave, TIOCSWINSZ, &size);
    }
    ~CTerminal() {
        for (const int fd : {m_nMaster, m_nSlave})
            if (fd >= 0)
                close(fd);
    }
    int Fd() const { return m_nSlave; }
    std::string Shown() {
        close(m_nSlave);
        m_nSlave = -1;
        std::string shown;
        char buffer[4096];
        for (ssize_t got; (got = read(m_nMaster, buffer, sizeof buffer)) > 0;)
            shown.append(buffer, static_cast<std::size_t>(got));
        return shown;
    }

private:
    int m_nMaster = -1;
    int m_nSlave = -1;
};

#endif

TEST(HostileOutputTest, NoRawControlReachesTheTerminalFromNamesOrFiles) {
#ifdef _WIN32
    GTEST_SKIP() << "the tool's standard error goes to a POSIX pseudo-terminal, and the names "
                    "hold bytes Windows does not allow";
#else
    TempFolder scratch;
    // The root itself has a hostile name: the progress line shows it first.
    const std::string root = scratch / kHostile[0];
    ASSERT_EQ(mkdir(root.c_str(), 0755), 0);
    for (const std::string& name : kHostile)
        ASSERT_EQ(mkdir((root + "/" + name).c_str(), 0755), 0) << name;
    const std::string badFile = scratch / (kHostile[1] + ".json");
    std::ofstream(badFile) << "[1,2,{},[{\"name\":\"/r\"},\xc2\x9b"
                           << "31m" << kHostile[0];
    const std::string missing = scratch / ("gone" + kHostile[2]);
    ASSERT_EQ(RunTool({"--export", scratch / "scan.json", root}).m_nStatus, 0);

    const std::vector<std::string> runs[] = {
        {root},
        {"--tree", root},
        {"--import", scratch / "scan.json"},
        {"--import", badFile},
        {"--compare", scratch / "scan.json", root},
        {"--compare", badFile, root},
        {missing},
        {"--export", missing + "/x.json", root},
        {"--export", scratch / "out.json", missing},
    };
    for (std::size_t i = 0; i < std::size(runs); ++i) {
        const std::vector<std::string>& arguments = runs[i];
        for (const unsigned short columns : {12, 80}) {
            SCOPED_TRACE("run " + std::to_string(i) + " at " + std::to_string(columns) +
                         " columns");
            CTerminal terminal(columns);
            ASSERT_GE(terminal.Fd(), 0);
            const ToolRun run = RunTool(arguments, {.m_nStderrFd = terminal.Fd()});
            const std::string shown = terminal.Shown();
            EXPECT_NE(run.m_nStatus, -1);
            EXPECT_EQ(FirstRawControl(run.m_strOut), "");
            // A terminal turns "\n" into "\r\n".
            std::string lines = shown;
            for (std::size_t at; (at = lines.find("\r\n")) != std::string::npos;)
                lines.erase(at, 1);
            EXPECT_EQ(FirstRawControl(lines), "");
        }
    }
#endif
}

} // namespace
