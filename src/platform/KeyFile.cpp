/*
 * Reads a key file line by line, keeping entries only while inside the wanted group. A group that
 * is present but has no entries gives an empty list, a missing one gives nullopt.
 */
#include "platform/KeyFile.h"

#include <fstream>
#include <string_view>

namespace {

std::string_view Trim(std::string_view text) {
    const auto first = text.find_first_not_of(" \t\r");
    if (first == std::string_view::npos)
        return {};
    const auto last = text.find_last_not_of(" \t\r");
    return text.substr(first, last - first + 1);
}

} // namespace

std::optional<KeyFileEntries> ReadKeyFileGroup(const std::string& path, const std::string& group) {
    std::ifstream file(path);
    if (!file)
        return std::nullopt;
    const std::string header = "[" + group + "]";
    KeyFileEntries entries;
    bool inGroup = false;
    bool sawGroup = false;
    std::string line;
    // A group that appears twice has its entries joined, and repeated keys are all kept.
    while (std::getline(file, line)) {
        const std::string_view text = Trim(line);
        if (text.empty() || text.front() == '#')
            continue;
        if (text.front() == '[') {
            inGroup = text == header;
            sawGroup = sawGroup || inGroup;
            continue;
        }
        // The first '=' divides, so "a = b=c" gives key "a" and value "b=c".
        const auto equals = text.find('=');
        if (!inGroup || equals == std::string_view::npos)
            continue;
        entries.emplace_back(Trim(text.substr(0, equals)), Trim(text.substr(equals + 1)));
    }
    if (!sawGroup)
        return std::nullopt;
    return entries;
}
