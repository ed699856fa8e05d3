#include "platform/desktop/KeyFile.h"

#include <cerrno>
#include <fcntl.h>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

// The whole file, if it is a regular file of at most kMaxKeyFileBytes. The
// open does not wait (a FIFO in the file's place would block it for good),
// and the type is checked on the opened file, so a link swapped in between
// cannot lead to a device such as /dev/zero.
std::optional<std::string> ReadSmallRegularFile(const std::string& path) {
    const int fd = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return std::nullopt;
    std::optional<std::string> text;
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxKeyFileBytes) {
        // Read one byte past the cap: a file that grew since fstat is refused too.
        std::string buffer(static_cast<std::size_t>(kMaxKeyFileBytes) + 1, '\0');
        std::size_t filled = 0;
        bool failed = false;
        while (filled < buffer.size()) {
            const ssize_t got = read(fd, buffer.data() + filled, buffer.size() - filled);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                failed = true;
            if (got <= 0)
                break;
            filled += static_cast<std::size_t>(got);
        }
        if (!failed && filled <= static_cast<std::size_t>(kMaxKeyFileBytes)) {
            buffer.resize(filled);
            text = std::move(buffer);
        }
    }
    close(fd);
    return text;
}

} // namespace

std::optional<KeyFileEntries> ReadKeyFileGroup(const std::string& path, const std::string& group) {
    const std::optional<std::string> text = ReadSmallRegularFile(path);
    if (!text)
        return std::nullopt;
    const std::string header = "[" + group + "]";
    KeyFileEntries entries;
    bool inGroup = false;
    bool sawGroup = false;
    std::string_view rest = *text;
    while (!rest.empty()) {
        const std::size_t newline = rest.find('\n');
        const std::string_view line = rest.substr(0, newline);
        rest = newline == std::string_view::npos ? std::string_view() : rest.substr(newline + 1);
        const std::string_view trimmed = Trim(line);
        if (trimmed.empty() || trimmed.front() == '#')
            continue;
        if (trimmed.front() == '[') {
            inGroup = trimmed == header;
            sawGroup = sawGroup || inGroup;
            continue;
        }
        const auto equals = trimmed.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        entries.emplace_back(Trim(trimmed.substr(0, equals)), Trim(trimmed.substr(equals + 1)));
    }
    if (!sawGroup)
        return std::nullopt;
    return entries;
}
