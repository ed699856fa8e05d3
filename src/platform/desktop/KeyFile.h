#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

// The largest key file read; real desktop entries and mimeapps.list files
// are a few kilobytes.
constexpr long kMaxKeyFileBytes = 1 << 20;

// The key = value lines of one [group] of a key file (desktop entries,
// mimeapps.list), keys and values trimmed of blanks, in file order. Empty
// when the file cannot be read, is not a regular file (a FIFO, a device, a
// link to one), is larger than kMaxKeyFileBytes or has no such group.
using KeyFileEntries = std::vector<std::pair<std::string, std::string>>;
std::optional<KeyFileEntries> ReadKeyFileGroup(const std::string& path, const std::string& group);
