#include "platform/desktop/LinkOpener.h"

#include "platform/desktop/win32/HtmOpenCommand.h"
#include "platform/desktop/win32/Win32ProgramRunner.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>
#include <utility>

// The shell's "open" verb, whose result codes are the ones OpenResult
// names. When it fails, the command registered for .htm files is run on the
// link, and its outcome stands; without one, the shell's.
namespace {

// The fallback's outcome as the codes WinExec gives.
int StartResult(DWORD error) {
    switch (error) {
    case ERROR_FILE_NOT_FOUND:
        return OPEN_FILE_NOT_FOUND;
    case ERROR_PATH_NOT_FOUND:
        return OPEN_PATH_NOT_FOUND;
    case ERROR_ACCESS_DENIED:
        return OPEN_ACCESS_DENIED;
    case ERROR_BAD_EXE_FORMAT:
    case ERROR_BAD_FORMAT:
        return OPEN_BAD_FORMAT;
    default:
        return OPEN_OUT_OF_RESOURCES;
    }
}

} // namespace

CDesktopOpener::CDesktopOpener()
    : CDesktopOpener(std::make_unique<CWin32ProgramRunner>(), std::string(), kDefaultWait) {}

CDesktopOpener::CDesktopOpener(std::unique_ptr<CProgramRunner> runner, std::string opener,
                               std::chrono::milliseconds wait)
    : m_pRunner(std::move(runner)), m_strOpener(std::move(opener)), m_nWait(wait) {}

CDesktopOpener::~CDesktopOpener() = default;

int CDesktopOpener::Open(const std::string& target) {
    const std::wstring wide = WideFromUtf8(target);
    const auto code = static_cast<int>(reinterpret_cast<INT_PTR>(
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOW)));
    if (OpenSucceeded(code))
        return code;
    std::wstring command = HtmFallbackCommand(HKEY_CLASSES_ROOT, wide);
    if (command.empty())
        return code;
    // The registered command line is the system's own text: it is run as
    // the shell would run it, split by CreateProcess, never by a shell.
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESHOWWINDOW;
    startup.wShowWindow = SW_SHOW;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return StartResult(GetLastError());
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return OPEN_SUCCESS;
}
