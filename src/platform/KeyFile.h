#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The key = value lines of one [group] of a key file (desktop entries,
// mimeapps.list), keys and values trimmed of blanks, in file order. Empty
// when the file cannot be read or has no such group.
using KeyFileEntries = std::vector<std::pair<std::string, std::string>>;
std::optional<KeyFileEntries> ReadKeyFileGroup(const std::string& path, const std::string& group);
