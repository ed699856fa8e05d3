#include "Console.h"

#include "ScanReport.h"
#include "platform/fs/win32/WideText.h"
#include "win32/ConsolePump.h"

#include <windows.h>
#include <fcntl.h>
#include <io.h>
#include <memory>
#include <psapi.h>
#include <shellapi.h>
#include <vector>

namespace {

// The consoles that standard output and error were when the tool started
// (null: a pipe, a file or nothing), kept because the pump puts a pipe in
// their place.
HANDLE g_hConsoles[3] = {};

HANDLE ConsoleOf(int fd) {
    if (fd >= 0 && fd < 3 && g_hConsoles[fd] != nullptr)
        return g_hConsoles[fd];
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(fd));
    DWORD mode = 0;
    return GetConsoleMode(handle, &mode) ? handle : nullptr;
}

// Standard output and error as the tool leaves them: whatever is still
// buffered goes out, then the pump has shown all it was given.
struct CConsoleEnd {
    ~CConsoleEnd() {
        if (m_pPump == nullptr)
            return;
        std::fflush(stdout);
        std::fflush(stderr);
        m_pPump.reset();
    }
    std::unique_ptr<CConsolePump> m_pPump;
};

} // namespace

std::vector<std::string> ToolArguments(int argc, char** argv) {
    int count = 0;
    wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr)
        return std::vector<std::string>(argv + 1, argv + argc);
    std::vector<std::string> arguments;
    for (int i = 1; i < count; ++i)
        arguments.push_back(Utf8FromWide(wide[i]));
    LocalFree(wide);
    return arguments;
}

void PrepareStreams() {
    // Bytes on a pipe or in a file, as on other systems: no "\r\n".
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
    // A console takes the same bytes as UTF-16 text, through one pump for
    // both streams, so that they reach it in the order they were written.
    // Ended when the process ends, after main has returned.
    std::vector<int> consoleFds;
    for (int fd : {_fileno(stdout), _fileno(stderr)})
        if (ConsoleOf(fd) != nullptr)
            consoleFds.push_back(fd);
    // A handle of the pump's own: the ones the descriptors held are closed
    // when the pipe takes their place.
    HANDLE console = nullptr;
    if (consoleFds.empty() ||
        !DuplicateHandle(GetCurrentProcess(), ConsoleOf(consoleFds.front()), GetCurrentProcess(),
                         &console, 0, FALSE, DUPLICATE_SAME_ACCESS))
        return;
    // The progress line's escapes move the cursor rather than show.
    DWORD mode = 0;
    if (GetConsoleMode(console, &mode))
        SetConsoleMode(console, mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING);
    static CConsoleEnd s_End;
    s_End.m_pPump = std::make_unique<CConsolePump>(consoleFds, CConsolePump::ConsoleSink(console));
    if (!s_End.m_pPump->Started()) {
        s_End.m_pPump.reset();
        CloseHandle(console);
        return;
    }
    for (int fd : consoleFds)
        g_hConsoles[fd] = console;
}

bool IsTerminal(std::FILE* stream) {
    return ConsoleOf(_fileno(stream)) != nullptr;
}

int TerminalWidth() {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(ConsoleOf(_fileno(stderr)), &info))
        return info.srWindow.Right - info.srWindow.Left + 1;
    return 80;
}

long PeakMemoryKilobytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    if (!GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof counters))
        return -1;
    return static_cast<long>(counters.PeakWorkingSetSize / 1024);
}

std::size_t TerminalColumns(int fd) {
    const HANDLE handle = ConsoleOf(fd);
    if (handle == nullptr)
        return 0;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(handle, &info))
        return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
    return 80;
}
