#pragma once

#include <cstddef>
#include <cstdio>
#include <functional>
#include <string>

// Appends rows [begin, end) to `text` until it holds at least `limit` bytes,
// and returns the first row it did not append (always more than `begin`: a
// row longer than the limit still goes in whole). `scratch` is a buffer to
// reuse, the same for every call on one thread.
using FormatRows =
    std::function<std::size_t(std::string& text, std::string& scratch, std::size_t begin,
                              std::size_t end, std::size_t limit)>;

// Rows are formatted in blocks of this many, or fewer when they reach
// kBlockBytes; what is left of a block then (very long paths: a deep chain)
// is formatted by the writer a row at a time, so the report costs the same
// memory at any depth.
inline constexpr std::size_t kBlockRows = 512;
inline constexpr std::size_t kBlockBytes = kBlockRows * 320;

// Writes rows 0 .. rows - 1 on `out` in order, formatted by `format`.
//
// With more than one thread, a crew of `threads` started once formats blocks
// ahead into a fixed ring of buffers while the calling thread writes the
// finished ones in order: writing overlaps formatting and no thread is
// started per block. With one, the calling thread does both.
//
// Stops at the first write error, which `out`'s error flag then tells. What
// `format` throws (no memory) is thrown here once the crew has ended.
void WriteRowsInBlocks(std::size_t rows, std::size_t threads, std::FILE* out,
                       const FormatRows& format);
