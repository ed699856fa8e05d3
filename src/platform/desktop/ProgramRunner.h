#pragma once

#include <chrono>
#include <string>
#include <vector>

// How a started program fared within the time it was given.
struct RunOutcome {
    enum Kind {
        START_FAILED,  // m_nValue is the errno of the failed start
        EXITED,        // m_nValue is the exit status
        SIGNALLED,     // m_nValue is the signal that ended it
        STILL_RUNNING, // it outlived the wait; it is reaped in the background
    };
    Kind m_kind = START_FAILED;
    int m_nValue = 0;
};

// Runs a program with an argument list. Never through a shell: argv[0] is
// looked up in PATH and every element reaches the program as one argument.
class CProgramRunner {
public:
    virtual ~CProgramRunner() = default;
    virtual RunOutcome Run(const std::vector<std::string>& argv,
                           std::chrono::milliseconds wait) = 0;
    // The same with `folder` as the program's working directory. A runner
    // that cannot change it refuses to start (ENOSYS) rather than start the
    // program somewhere else.
    virtual RunOutcome RunIn(const std::string& folder, const std::vector<std::string>& argv,
                             std::chrono::milliseconds wait);
};

// posix_spawnp and a bounded wait for the child's end. A child that is
// still running when the wait ends is left to run; a detached thread reaps it
// so it does not linger as a zombie.
class CPosixProgramRunner : public CProgramRunner {
public:
    RunOutcome Run(const std::vector<std::string>& argv, std::chrono::milliseconds wait) override;
    RunOutcome RunIn(const std::string& folder, const std::vector<std::string>& argv,
                     std::chrono::milliseconds wait) override;
};
