/*
 * Answers the program's questions about its POSIX surroundings: arguments, terminals, widths and
 * peak memory. Widths come from the window size ioctl, and a reported width of zero columns counts
 * as no answer, so a fallback follows. PrepareStreams has to run before output starts, or a closed
 * pipe would end the process.
 */
#include "Console.h"

#include "ScanReport.h"

#include <charconv>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sys/ioctl.h>
#include <unistd.h>

std::vector<std::string> ToolArguments(int argc, char** argv) {
    return std::vector<std::string>(argv + 1, argv + argc);
}

void PrepareStreams() {
    std::signal(SIGPIPE, SIG_IGN);
}

bool IsTerminal(std::FILE* stream) {
    return isatty(fileno(stream)) != 0;
}

int TerminalWidth() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    return 80;
}

long PeakMemoryKilobytes() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0)
            return std::strtol(line.c_str() + 6, nullptr, 10);
    return -1;
}

std::size_t TerminalColumns(int fd) {
    if (!isatty(fd))
        return 0;
    winsize size{};
    if (ioctl(fd, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        return size.ws_col;
    // A terminal that gives no size: the shell's COLUMNS, else the classic 80.
    const char* columns = std::getenv("COLUMNS");
    std::size_t value = 0;
    if (columns != nullptr) {
        const char* end = columns + std::strlen(columns);
        // The whole string must be a positive number: "120" gives 120, while "120x" stops before
        // the end and falls through to 80.
        const auto result = std::from_chars(columns, end, value);
        if (result.ec == std::errc() && result.ptr == end && value > 0)
            return value;
    }
    return 80;
}
