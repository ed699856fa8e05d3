#include "platform/fs/InputFile.h"

#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

std::FILE* OpenInputFile(const std::string& path) {
    // Without O_NONBLOCK a FIFO's open waits for a writer, which may never
    // come; the reads wait in ReadInput instead, where a cancel ends them.
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr)
        close(fd);
    return file;
}

std::uint64_t RegularFileLength(std::FILE* file) {
    struct stat status {};
    if (fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode))
        return 0;
    return static_cast<std::uint64_t>(status.st_size);
}

long long ReadInput(std::FILE* file, char* buffer, std::size_t size,
                    const std::atomic<bool>& cancel) {
    struct stat status {};
    if (fstat(fileno(file), &status) == 0 && S_ISREG(status.st_mode)) {
        const std::size_t read = std::fread(buffer, 1, size, file);
        return read > 0 || !std::ferror(file) ? static_cast<long long>(read) : -1;
    }
    // One read(2) once poll says there is something (bytes, or the writer's
    // end): stdio's fread would wait on until the whole buffer was filled.
    // A FIFO whose writer has not come yet polls as not ready.
    for (;;) {
        pollfd ready{fileno(file), POLLIN, 0};
        const int polled = poll(&ready, 1, 100);
        if (cancel.load()) {
            errno = ECANCELED;
            return -1;
        }
        if (polled < 0 && errno != EINTR)
            return -1;
        if (polled <= 0)
            continue;
        const ssize_t got = read(fileno(file), buffer, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}
