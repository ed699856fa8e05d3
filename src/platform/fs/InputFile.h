#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

// Opens `path` for reading bytes, never inherited by a program this one
// starts; null when it cannot be opened (errno set). The open never waits,
// not even for a FIFO's writer.
std::FILE* OpenInputFile(const std::string& path);
// Reads up to `size` bytes of `file`: a regular file through the stream, as
// fread does; anything else (a FIFO, a device) as its bytes come, each read
// waiting in steps short enough to end at once, with ECANCELED, when
// `cancel` is set. The bytes read, 0 at the end, -1 on failure (errno set).
long long ReadInput(std::FILE* file, char* buffer, std::size_t size,
                    const std::atomic<bool>& cancel);
// The length of an open regular file; 0 for anything else (a pipe, a device).
std::uint64_t RegularFileLength(std::FILE* file);
