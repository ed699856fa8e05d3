#include "platform/desktop/LinkOpener.h"

#include "platform/desktop/win32/Win32ProgramRunner.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <utility>

// The shell's "open" verb; its result codes are the ones OpenResult names.
// When the shell knows no handler for the address, the program registered
// for .htm files is started with it.
namespace {

std::wstring HtmlHandlerCommand() {
    wchar_t command[2048] = {};
    DWORD size = sizeof command;
    if (AssocQueryStringW(ASSOCF_NONE, ASSOCSTR_COMMAND, L".htm", L"open", command, &size) != S_OK)
        return {};
    return command;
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
        ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL)));
    if (OpenSucceeded(code) || (code != OPEN_NO_ASSOCIATION && code != OPEN_ASSOCIATION_INCOMPLETE))
        return code;
    // The .htm handler's command, its "%1" replaced by the address.
    std::wstring command = HtmlHandlerCommand();
    const std::size_t placeholder = command.find(L"%1");
    if (command.empty() || placeholder == std::wstring::npos)
        return code;
    command.replace(placeholder, 2, wide);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(nullptr, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return code;
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return OPEN_SUCCESS;
}
