#pragma once

// Runs spacewarden-scan (SPACEWARDEN_SCAN_TOOL, which the test target
// defines) with an argument list, no shell, and collects what it writes and
// how it ended. On Windows the signals and resource limits have no
// counterpart: a test that needs them skips there.
#include <string>
#include <vector>

#ifdef _WIN32
#include "platform/desktop/win32/Win32ProgramRunner.h"
#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <io.h>
#include <thread>
#else
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#ifndef SPACEWARDEN_SCAN_TOOL
#error "the test target defines SPACEWARDEN_SCAN_TOOL, the tool's path"
#endif

namespace testtool {

struct ToolRun {
    int m_nStatus = -1;        // exit status; 128 + n when killed by signal n; -1: not started
    bool m_bSignalled = false; // killed by a signal
    std::string m_strOut;      // what it wrote, unless it wrote to a given descriptor
    std::string m_strErr;
};

enum class Interrupt {
    None,
    // The interrupt signal (SIGINT unless told) raised in the child while it
    // is blocked, just before the exec: it is waiting when the tool starts,
    // however fast the tool is and however slow this process.
    AtStart,
    // SIGINT sent once the first byte of standard output has arrived.
    AfterFirstOutput,
};

#ifdef _WIN32
// How the tool is started: standard input from a file, output and error to
// given C runtime descriptors instead of collected.
struct ToolStart {
    std::string m_strInput = "NUL";
    int m_nStdoutFd = -1;
    int m_nStderrFd = -1;
    Interrupt m_eInterrupt = Interrupt::None; // only None here
};

// The tool's path as Windows names it: the build's paths are the Linux
// machine's, seen under Wine's Z: drive.
inline std::string ToolPath() {
    std::string path = SPACEWARDEN_SCAN_TOOL;
    if (!path.empty() && path[0] == '/') {
        path = "Z:" + path;
        for (char& c : path)
            if (c == '/')
                c = '\\';
    }
    return path;
}

namespace detail {

inline HANDLE Inheritable(HANDLE handle) {
    HANDLE copy = nullptr;
    DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &copy, 0, TRUE,
                    DUPLICATE_SAME_ACCESS);
    return copy;
}

inline void ReadAll(HANDLE from, std::string& into) {
    char buffer[65536];
    DWORD got = 0;
    while (ReadFile(from, buffer, sizeof buffer, &got, nullptr) && got > 0)
        into.append(buffer, got);
}

} // namespace detail

// Runs the tool and waits for its end, collecting standard output and error
// (those not sent to a given descriptor) as they come, both at once.
inline ToolRun RunTool(const std::vector<std::string>& arguments, const ToolStart& start = {}) {
    ToolRun run;
    if (start.m_eInterrupt != Interrupt::None)
        return run;
    std::vector<std::string> all = {ToolPath()};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::wstring line = CommandLineOf(all);

    SECURITY_ATTRIBUTES inherited{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    const std::string input = start.m_strInput == "/dev/null" ? "NUL" : start.m_strInput;
    HANDLE in =
        CreateFileW(input == "NUL" ? L"NUL" : LongPath(input).c_str(), GENERIC_READ,
                    FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
    if (start.m_nStdoutFd >= 0)
        outWrite = detail::Inheritable(reinterpret_cast<HANDLE>(_get_osfhandle(start.m_nStdoutFd)));
    else if (CreatePipe(&outRead, &outWrite, &inherited, 0))
        SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
    if (start.m_nStderrFd >= 0)
        errWrite = detail::Inheritable(reinterpret_cast<HANDLE>(_get_osfhandle(start.m_nStderrFd)));
    else if (CreatePipe(&errRead, &errWrite, &inherited, 0))
        SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);

    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = outWrite;
    startup.hStdError = errWrite;
    PROCESS_INFORMATION process{};
    const bool started = in != INVALID_HANDLE_VALUE && outWrite != nullptr && errWrite != nullptr &&
                         CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                        nullptr, &startup, &process);
    for (HANDLE handle : {in, outWrite, errWrite})
        if (handle != nullptr && handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    std::thread errors;
    if (errRead != nullptr)
        errors = std::thread([&] { detail::ReadAll(errRead, run.m_strErr); });
    if (outRead != nullptr)
        detail::ReadAll(outRead, run.m_strOut);
    if (errors.joinable())
        errors.join();
    for (HANDLE handle : {outRead, errRead})
        if (handle != nullptr)
            CloseHandle(handle);
    if (!started)
        return run;
    CloseHandle(process.hThread);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    run.m_nStatus = static_cast<int>(code);
    return run;
}

#else
// How the tool is started. Whatever the test process was given, the tool
// starts as a shell starts a foreground job: SIGINT, SIGPIPE, SIGTERM and
// SIGHUP at their default actions, no other signal blocked, no descriptor
// open but standard input, output and error.
struct ToolStart {
    std::string m_strInput = "/dev/null"; // standard input is read from this file
    int m_nStdoutFd = -1;                 // standard output goes there instead of collected
    int m_nStderrFd = -1;                 // standard error likewise
    Interrupt m_eInterrupt = Interrupt::None;
    int m_nInterruptSignal = SIGINT; // raised AtStart
    // The interrupt signal is ignored when the tool starts, as under nohup.
    bool m_bInterruptIgnored = false;
    // A resource limit set for the tool before it starts, as ulimit does.
    int m_nLimitedResource = -1;
    rlim_t m_nLimit = 0;
};

namespace detail {

inline void ClosePipe(int (&fds)[2]) {
    for (int& fd : fds)
        if (fd >= 0) {
            close(fd);
            fd = -1;
        }
}

// In the child between fork and exec: system calls only, no allocation.
[[noreturn]] inline void StartChild(char* const* argv, const ToolStart& start, int outFd, int errFd,
                                    int reportFd) {
    const int input = open(start.m_strInput.c_str(), O_RDONLY);
    bool ready = input >= 0 && dup2(input, STDIN_FILENO) >= 0 && dup2(outFd, STDOUT_FILENO) >= 0 &&
                 dup2(errFd, STDERR_FILENO) >= 0;
    struct sigaction fallback = {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    // Every signal a test sends, or the tool watches, starts at its default
    // action: under nohup the test process itself ignores SIGHUP, which the
    // tool would inherit and keep ignoring.
    for (const int signal : {SIGINT, SIGPIPE, SIGTERM, SIGHUP})
        ready = ready && sigaction(signal, &fallback, nullptr) == 0;
    struct sigaction ignored = fallback;
    ignored.sa_handler = SIG_IGN;
    ready = ready && (!start.m_bInterruptIgnored ||
                      sigaction(start.m_nInterruptSignal, &ignored, nullptr) == 0);
    sigset_t blocked;
    sigemptyset(&blocked);
    if (start.m_eInterrupt == Interrupt::AtStart)
        sigaddset(&blocked, start.m_nInterruptSignal);
    ready = ready && sigprocmask(SIG_SETMASK, &blocked, nullptr) == 0;
    // Pending signals stay pending across the exec; one sent to the process
    // (not raise(), which aims at this thread) waits for any of its threads.
    if (ready && start.m_eInterrupt == Interrupt::AtStart)
        ready = kill(getpid(), start.m_nInterruptSignal) == 0; // for the process, any thread
    // Only the standard three are the tool's, whatever the test runner left
    // open (its limits on descriptors count from there); the report pipe
    // closes at the exec.
    if (ready && reportFd > 3)
        close_range(3, static_cast<unsigned>(reportFd) - 1, 0);
    if (ready)
        close_range(static_cast<unsigned>(reportFd) + 1, ~0U, 0);
    if (ready && start.m_nLimitedResource >= 0) {
        const rlimit limit{start.m_nLimit, start.m_nLimit};
        ready = setrlimit(start.m_nLimitedResource, &limit) == 0;
    }
    if (ready)
        execv(argv[0], argv);
    const int error = errno != 0 ? errno : EINVAL;
    [[maybe_unused]] const ssize_t told = write(reportFd, &error, sizeof error);
    _exit(127);
}

} // namespace detail

// Runs the tool and waits for its end, collecting standard output and error
// (those not sent to a given descriptor) as they come, both at once.
inline ToolRun RunTool(const std::vector<std::string>& arguments, const ToolStart& start = {}) {
    std::vector<std::string> all = {SPACEWARDEN_SCAN_TOOL};
    all.insert(all.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : all)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    ToolRun run;
    int out[2] = {-1, -1}, err[2] = {-1, -1}, report[2] = {-1, -1};
    const bool piped = (start.m_nStdoutFd >= 0 || pipe2(out, O_CLOEXEC) == 0) &&
                       (start.m_nStderrFd >= 0 || pipe2(err, O_CLOEXEC) == 0) &&
                       pipe2(report, O_CLOEXEC) == 0;
    const pid_t child = piped ? fork() : -1;
    if (child == 0)
        detail::StartChild(argv.data(), start, start.m_nStdoutFd >= 0 ? start.m_nStdoutFd : out[1],
                           start.m_nStderrFd >= 0 ? start.m_nStderrFd : err[1], report[1]);
    for (int* end : {&out[1], &err[1], &report[1]})
        if (*end >= 0) {
            close(*end);
            *end = -1;
        }
    if (child < 0) {
        detail::ClosePipe(out);
        detail::ClosePipe(err);
        detail::ClosePipe(report);
        return run;
    }
    // The report pipe closes at the exec, or tells why there was none; only
    // then is the tool there to be signalled.
    int error = 0;
    ssize_t told;
    while ((told = read(report[0], &error, sizeof error)) < 0 && errno == EINTR) {
    }
    detail::ClosePipe(report);
    const bool started = told == 0;
    bool interruptPending = started && start.m_eInterrupt == Interrupt::AfterFirstOutput;
    pollfd ends[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* texts[2] = {&run.m_strOut, &run.m_strErr};
    char buffer[65536];
    while (ends[0].fd >= 0 || ends[1].fd >= 0) {
        if (poll(ends, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            break;
        }
        for (int i = 0; i < 2; ++i) {
            if (ends[i].fd < 0 || ends[i].revents == 0)
                continue;
            // Up to the first byte only, when that is the moment to interrupt.
            const std::size_t wanted = i == 0 && interruptPending ? 1 : sizeof buffer;
            const ssize_t got = read(ends[i].fd, buffer, wanted);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) {
                close(ends[i].fd);
                ends[i].fd = -1;
                continue;
            }
            texts[i]->append(buffer, static_cast<std::size_t>(got));
            if (i == 0 && interruptPending) {
                kill(child, SIGINT);
                interruptPending = false;
            }
        }
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    if (!started)
        return run;
    run.m_bSignalled = WIFSIGNALED(status);
    run.m_nStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

#endif

} // namespace testtool
