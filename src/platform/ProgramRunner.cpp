/*
 * Starts a program without a shell, polls for its end up to a time limit, and leaves a child that
 * outlasts it to a detached thread, so that it is reaped without holding up the caller.
 */
#include "platform/ProgramRunner.h"

#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>

extern char** environ;

namespace {

constexpr std::chrono::milliseconds kPollInterval{10};

RunOutcome FromStatus(int status) {
    if (WIFSIGNALED(status))
        return {RunOutcome::SIGNALLED, WTERMSIG(status)};
    return {RunOutcome::EXITED, WEXITSTATUS(status)};
}

void ReapLater(pid_t pid) {
    try {
        std::thread([pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the child stays a zombie until the program ends,
        // which costs a process-table slot and nothing else.
    }
}

} // namespace

RunOutcome CPosixProgramRunner::Run(const std::vector<std::string>& argv,
                                    std::chrono::milliseconds wait) {
    if (argv.empty() || argv.front().empty())
        return {RunOutcome::START_FAILED, ENOENT};
    // The pointers borrow the strings of `argv`, which outlive the spawn call; the list must end
    // in a null pointer.
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    pid_t pid = 0;
    // The error comes back as the result, not in errno.
    const int error = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
    if (error != 0)
        return {RunOutcome::START_FAILED, error};

    const auto deadline = std::chrono::steady_clock::now() + wait;
    // The child is checked before the deadline, so even a wait of zero polls once. Sleeping
    // between polls can overrun the deadline by about one interval.
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return FromStatus(status);
        if (done < 0 && errno != EINTR)
            return {RunOutcome::STILL_RUNNING, 0}; // not ours to wait for any more
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPollInterval);
    }
    ReapLater(pid);
    return {RunOutcome::STILL_RUNNING, 0};
}
