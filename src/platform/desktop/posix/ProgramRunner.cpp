#include "platform/desktop/ProgramRunner.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <system_error>
#include <thread>
#include <unistd.h>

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
    return RunIn({}, argv, wait);
}

RunOutcome CPosixProgramRunner::RunIn(const std::string& folder,
                                      const std::vector<std::string>& argv,
                                      std::chrono::milliseconds wait) {
    if (argv.empty() || argv.front().empty())
        return {RunOutcome::START_FAILED, ENOENT};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);

    // The program reads nothing from ours: a console browser started by the
    // opener must not take over the terminal the desktop program runs in.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    // In the child only: a folder that cannot be entered fails the start
    // with its errno, and this process's own working directory stays.
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t pid = 0;
    const int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        return {RunOutcome::START_FAILED, error};

    const auto deadline = std::chrono::steady_clock::now() + wait;
    for (;;) {
        int status = 0;
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return FromStatus(status);
        // ECHILD: someone else reaped it (SIGCHLD ignored); it did start, and
        // its end is not ours to know.
        if (done < 0 && errno != EINTR)
            return {RunOutcome::STILL_RUNNING, 0};
        if (std::chrono::steady_clock::now() >= deadline)
            break;
        std::this_thread::sleep_for(kPollInterval);
    }
    ReapLater(pid);
    return {RunOutcome::STILL_RUNNING, 0};
}
