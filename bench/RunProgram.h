#pragma once

// Runs a program of the build (the tree maker, the tool) for a benchmark's
// setup, from an argument list, and waits for it.

#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

// True when the program ran and exited with 0.
inline bool RunProgram(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
