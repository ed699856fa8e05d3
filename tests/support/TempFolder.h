#pragma once

// Real fixture folders for file-system tests, made under $TMPDIR (or /tmp)
// and removed with everything in them, at any depth.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace testfs {

// Runs a program with an argument list (no shell); returns its exit status,
// or -1 when it could not be run. Its standard output goes to `output` when
// given, else nowhere.
inline int RunProgram(const std::vector<std::string>& arguments, std::string* output = nullptr,
                      bool keepStderr = false) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    int pipeFds[2];
    if (pipe2(pipeFds, O_CLOEXEC) != 0)
        return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    if (!keepStderr)
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0) {
        close(pipeFds[0]);
        return -1;
    }
    char buffer[65536];
    for (;;) {
        const ssize_t got = read(pipeFds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        if (output != nullptr)
            output->append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeFds[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern =
            std::string(base != nullptr && base[0] ? base : "/tmp") + "/spacewarden-test-XXXXXX";
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("mkdtemp failed");
        m_strPath = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // rm walks any depth; make every folder writable first for the cases
        // that took permissions away.
        RunProgram({"chmod", "-R", "u+rwx", m_strPath});
        RunProgram({"rm", "-rf", m_strPath});
    }

    const std::string& Path() const { return m_strPath; }
    std::string operator/(const std::string& relative) const { return m_strPath + "/" + relative; }

    void Folder(const std::string& relative) const {
        if (mkdir((*this / relative).c_str(), 0755) != 0)
            throw std::runtime_error("mkdir failed: " + relative);
    }
    // A file of `size` bytes; beyond a few bytes it is sparse.
    void File(const std::string& relative, std::uint64_t size = 0) const {
        const int fd = open((*this / relative).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || ftruncate(fd, static_cast<off_t>(size)) != 0)
            throw std::runtime_error("cannot make file: " + relative);
        close(fd);
    }
    // A file holding `text`, its folders made as needed; `mode` as for chmod.
    // Returns its path.
    std::string Write(const std::string& relative, const std::string& text,
                      mode_t mode = 0644) const {
        const std::string path = *this / relative;
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        if (chmod(path.c_str(), mode) != 0)
            throw std::runtime_error("chmod failed: " + relative);
        return path;
    }
    void Link(const std::string& target, const std::string& relative) const {
        if (symlink(target.c_str(), (*this / relative).c_str()) != 0)
            throw std::runtime_error("symlink failed: " + relative);
    }

private:
    std::string m_strPath;
};

} // namespace testfs
