#pragma once

#include "ConsoleText.h"

#include <windows.h>
#include <functional>
#include <string_view>
#include <thread>
#include <vector>

// C runtime descriptors that stand for a console: what is written to them
// goes into one pipe instead (in the order it is written), and a thread of the pump's own hands it
// on as whole UTF-16 text (WriteConsoleW for a real console). So every byte the tool prints,
// through any stdio call, reaches the console as the UTF-8 it is, whatever the console's code page.
class CConsolePump {
public:
    // Takes a piece of text; false when it could not be shown (the console
    // went away), which stops the pump: later writes to the descriptor fail.
    using Sink = std::function<bool(std::u16string_view)>;

    // Puts a pipe in the place of each descriptor of `fds`; Started tells
    // whether that could be done (nothing changes when not).
    CConsolePump(std::vector<int> fds, Sink sink);
    CConsolePump(const CConsolePump&) = delete;
    CConsolePump& operator=(const CConsolePump&) = delete;
    ~CConsolePump() { Finish(); }

    bool Started() const { return m_Thread.joinable(); }
    // Closes the descriptors (flush their streams first) and waits until all
    // that was written to it has gone to the sink.
    void Finish();

    // A sink that writes to `console` with WriteConsoleW.
    static Sink ConsoleSink(HANDLE console);

private:
    void Pump();

    std::vector<int> m_vFds;
    Sink m_fnSink;
    HANDLE m_hRead = nullptr;
    CConsoleText m_Text;
    std::thread m_Thread;
};
