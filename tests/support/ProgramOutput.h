#pragma once

// Runs a program found on PATH with an argument list (no shell) and returns
// what it wrote to standard output; empty when it could not be run.
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace testprog {

inline std::string Output(const std::vector<std::string>& arguments) {
    int pipes[2];
    if (pipe(pipes) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipes[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipes[0]);
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    pid_t child = -1;
    const int started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipes[1]);
    std::string out;
    char buffer[65536];
    for (ssize_t got; (got = read(pipes[0], buffer, sizeof buffer)) > 0;)
        out.append(buffer, static_cast<std::size_t>(got));
    close(pipes[0]);
    if (started != 0)
        return {};
    int status = 0;
    waitpid(child, &status, 0);
    return out;
}

} // namespace testprog
