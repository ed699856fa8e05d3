#pragma once

#include "platform/desktop/ProgramRunner.h"

#include <chrono>
#include <memory>
#include <string>

// Starts the desktop's programs on a folder: its file manager, through the
// desktop's opener, and a terminal that starts in the folder. Programs run
// from argument lists, never through a shell. Each call may wait (up to the
// given time) for the program to fail early, so callers run it off the
// user-interface thread. Results are the codes of OpenResult (LinkOpener.h).
class CFolderLauncher {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{2000};
    // The terminal when $TERMINAL is not set: Debian's alternative for the
    // user's chosen terminal emulator; on Windows its command prompt.
#ifdef _WIN32
    static constexpr const char* kDefaultTerminal = "cmd.exe";
#else
    static constexpr const char* kDefaultTerminal = "x-terminal-emulator";
#endif

    CFolderLauncher();
    CFolderLauncher(std::unique_ptr<CProgramRunner> runner, std::string opener,
                    std::chrono::milliseconds wait);
    ~CFolderLauncher();

    // Both refuse with OPEN_PATH_NOT_FOUND, starting nothing, unless
    // `folder` is an absolute path of a folder that exists.
    // `xdg-open file://FOLDER`; its outcome as the link opener reads it.
    int OpenInFileManager(const std::string& folder);
    // `terminal` alone, in `folder`. A terminal still running after the wait,
    // or one that has handed the window to a server and ended well, counts
    // as started; one that ends badly at once, or cannot start, does not.
    int OpenTerminal(const std::string& folder, const std::string& terminal);

    // The terminal to start: `environment` ($TERMINAL) when it names one,
    // else kDefaultTerminal. The value is one program name or path, not a
    // command line: it is never split.
    static std::string TerminalProgram(const char* environment);
    // `path` as a file:// URL: every byte but letters, digits and "/-._~"
    // percent-encoded.
    static std::string FileUrl(const std::string& path);
    // Paths come from scans, and a scan file can name anything: true only for
    // an absolute path of a folder that exists here.
    static bool IsLocalFolder(const std::string& path);

private:
    std::unique_ptr<CProgramRunner> m_pRunner;
    std::string m_strOpener;
    std::chrono::milliseconds m_nWait;
};
