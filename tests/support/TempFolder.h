#pragma once

// Real fixture folders for file-system tests, made under $TMPDIR (or /tmp;
// on Windows the user's temporary folder) and removed with everything in
// them, at any depth.
#include "model/PathSeparator.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <sys/stat.h>
#include <sys/types.h>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#include <atomic>
#else
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

namespace testfs {

// A path of the tests (UTF-8, as the core keeps names) as the file system
// library takes it: on Windows a std::string path would be read in the
// ANSI code page.
inline std::filesystem::path FsPath(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

#ifndef _WIN32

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
#endif

// A second name for the file at `existing`, as link(2) makes it; 0 when
// made, -1 when not.
inline int HardLink(const std::string& existing, const std::string& path) {
    std::error_code error;
    std::filesystem::create_hard_link(FsPath(existing), FsPath(path), error);
    return error ? -1 : 0;
}

// Removes `path` with all below it, links removed and never followed (rm
// -rf); 0 when it is gone, -1 when not.
inline int RemoveAll(const std::string& path) {
    std::error_code error;
    std::filesystem::remove_all(FsPath(path), error);
    return error ? -1 : 0;
}

class TempFolder {
public:
#ifdef _WIN32
    TempFolder() {
        static std::atomic<unsigned> s_nMade{0};
        const std::filesystem::path base = std::filesystem::temp_directory_path();
        for (unsigned attempt = 0; attempt < 100 && m_strPath.empty(); ++attempt) {
            const std::filesystem::path path =
                base /
                ("spacewarden-test-" + std::to_string(_getpid()) + "-" + std::to_string(s_nMade++));
            if (std::filesystem::create_directory(path)) {
                const std::u8string text = path.u8string();
                m_strPath.assign(text.begin(), text.end());
            }
        }
        if (m_strPath.empty())
            throw std::runtime_error("no temporary folder");
    }
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(FsPath(m_strPath),
                                    ignored); // links are removed, never followed
    }
#else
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
#endif

    const std::string& Path() const {
        return m_strPath;
    }
    // `relative` is written with '/', as the tests write paths; it is joined
    // with the system's separator.
    std::string operator/(std::string relative) const {
        std::replace(relative.begin(), relative.end(), '/', kPathSeparator);
        return m_strPath + kPathSeparator + relative;
    }

    void Folder(const std::string& relative) const {
        if (!std::filesystem::create_directory(FsPath(*this / relative)))
            throw std::runtime_error("mkdir failed: " + relative);
    }
    // A file of `size` bytes; beyond a few bytes it is sparse where the file
    // system can make it so.
    void File(const std::string& relative, std::uint64_t size = 0) const {
        const std::string path = *this / relative;
        if (!std::ofstream(FsPath(path), std::ios::binary | std::ios::trunc))
            throw std::runtime_error("cannot make file: " + relative);
        std::filesystem::resize_file(FsPath(path), size);
    }
    // A file holding `text`, its folders made as needed; `mode` as for chmod.
    // Returns its path.
    std::string Write(const std::string& relative, const std::string& text,
                      mode_t mode = 0644) const {
        const std::string path = *this / relative;
        std::filesystem::create_directories(FsPath(path).parent_path());
        std::ofstream(FsPath(path), std::ios::binary | std::ios::trunc) << text;
#ifdef _WIN32
        (void)mode; // Windows has no such bits
#else
        if (chmod(path.c_str(), mode) != 0)
            throw std::runtime_error("chmod failed: " + relative);
#endif
        return path;
    }
    void Link(const std::string& target, const std::string& relative) const {
        std::filesystem::create_symlink(FsPath(target), FsPath(*this / relative));
    }

private:
    std::string m_strPath;
};

} // namespace testfs
