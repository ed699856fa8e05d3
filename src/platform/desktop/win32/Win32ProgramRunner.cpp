/*
 * Starts a program from an argument list and waits a bounded time for its end. CreateProcessW
 * takes one string, so RunIn has CommandLineOf join the arguments, each quoted by AppendQuoted
 * where needed. Run is RunIn without a folder.
 */
#include "platform/desktop/win32/Win32ProgramRunner.h"

#include "platform/fs/win32/ErrorCodes.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <cerrno>

namespace {

void AppendQuoted(std::wstring& line, const std::wstring& argument) {
    // An empty argument goes on to be written as "", or it would vanish from the line.
    if (!argument.empty() && argument.find_first_of(L" \t\n\v\"") == std::wstring::npos) {
        line += argument;
        return;
    }
    line += L'"';
    std::size_t backslashes = 0;
    for (const wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are special only before a quote, so they are held back until the next
        // character is known: one before a quote becomes three, one before a letter stays one.
        line.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
        backslashes = 0;
        line += c;
    }
    line.append(backslashes * 2, L'\\');
    line += L'"';
}

} // namespace

std::wstring CommandLineOf(const std::vector<std::string>& argv) {
    std::wstring line;
    for (const std::string& argument : argv) {
        if (!line.empty())
            line += L' ';
        AppendQuoted(line, WideFromUtf8(argument));
    }
    return line;
}

RunOutcome CWin32ProgramRunner::Run(const std::vector<std::string>& argv,
                                    std::chrono::milliseconds wait) {
    return RunIn({}, argv, wait);
}

RunOutcome CWin32ProgramRunner::RunIn(const std::string& folder,
                                      const std::vector<std::string>& argv,
                                      std::chrono::milliseconds wait) {
    if (argv.empty())
        return {RunOutcome::START_FAILED, EINVAL};
    std::wstring line = CommandLineOf(argv);
    const std::wstring directory = WideFromUtf8(folder);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process{};
    // CreateProcessW may write into the command line, hence the modifiable buffer; a null
    // directory means this process's own.
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE,
                        CREATE_NEW_CONSOLE | CREATE_UNICODE_ENVIRONMENT, nullptr,
                        folder.empty() ? nullptr : directory.c_str(), &startup, &process))
        return {RunOutcome::START_FAILED, ErrnoFromWin32(GetLastError())};
    CloseHandle(process.hThread);
    RunOutcome outcome{RunOutcome::STILL_RUNNING, 0};
    if (WaitForSingleObject(process.hProcess, static_cast<DWORD>(wait.count())) == WAIT_OBJECT_0) {
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        outcome = {RunOutcome::EXITED, static_cast<int>(code)};
    }
    // Closing the handle does not end a program that outlasted the wait.
    CloseHandle(process.hProcess);
    return outcome;
}
