#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

// Opens `path` for reading bytes, never inherited by a program this one
// starts; null when it cannot be opened (errno set).
std::FILE* OpenInputFile(const std::string& path);
// The length of an open regular file; 0 for anything else (a pipe, a device).
std::uint64_t RegularFileLength(std::FILE* file);
