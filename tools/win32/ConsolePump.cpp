#include "win32/ConsolePump.h"

#include <algorithm>
#include <fcntl.h>
#include <io.h>
#include <utility>

CConsolePump::CConsolePump(std::vector<int> fds, Sink sink) : m_fnSink(std::move(sink)) {
    HANDLE read = nullptr, write = nullptr;
    if (!CreatePipe(&read, &write, nullptr, 0))
        return;
    const int writeFd = _open_osfhandle(reinterpret_cast<intptr_t>(write), _O_WRONLY | _O_BINARY);
    if (writeFd < 0) {
        CloseHandle(read);
        CloseHandle(write);
        return;
    }
    // _dup2 gives each descriptor a handle of its own (and makes it the
    // standard handle for 0 to 2), so the descriptor made here goes again.
    for (int fd : fds)
        if (_dup2(writeFd, fd) == 0)
            m_vFds.push_back(fd);
    _close(writeFd);
    if (m_vFds.empty()) {
        CloseHandle(read);
        return;
    }
    m_hRead = read;
    m_Thread = std::thread(&CConsolePump::Pump, this);
}

void CConsolePump::Finish() {
    if (!m_Thread.joinable())
        return;
    // The pipe's last writers: the pump reads to its end.
    for (int fd : m_vFds)
        _close(fd);
    m_Thread.join();
}

void CConsolePump::Pump() {
    char buffer[16384];
    bool shown = true;
    DWORD got = 0;
    while (shown && ReadFile(m_hRead, buffer, sizeof buffer, &got, nullptr) && got > 0)
        shown = m_fnSink(m_Text.Take(std::string_view(buffer, got)));
    if (shown)
        m_fnSink(m_Text.Finish());
    // Closed before the writer is done when the console went away: its next
    // write fails, as a write to a closed terminal does.
    CloseHandle(m_hRead);
    m_hRead = nullptr;
}

CConsolePump::Sink CConsolePump::ConsoleSink(HANDLE console) {
    return [console](std::u16string_view text) {
        while (!text.empty()) {
            DWORD written = 0;
            const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(text.size(), 8192));
            if (!WriteConsoleW(console, text.data(), wanted, &written, nullptr) || written == 0)
                return false;
            text.remove_prefix(written);
        }
        return true;
    };
}
