#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The handful of kinds that file names are grouped into, for the treemap's
// colours, its legend and the file-type figures.
enum FileKind : std::uint8_t {
    KIND_IMAGES,
    KIND_VIDEO,
    KIND_AUDIO,
    KIND_ARCHIVES,
    KIND_DOCUMENTS,
    KIND_CODE,
    KIND_PROGRAMS, // executables and libraries
    KIND_OTHER,
    FILE_KIND_COUNT,
};

// Shown for a name without an extension.
inline constexpr std::string_view kNoExtension = "(none)";

// The text after the last dot of `name`, ASCII letters in lower case; empty
// when there is none. A leading dot (".bashrc") starts a hidden name, not an
// extension, and a trailing dot leaves an empty one.
std::string FileExtension(std::string_view name);
// The same into `out` (cleared first), for callers that reuse one buffer.
void AppendFileExtension(std::string_view name, std::string& out);

// The kind of an extension as FileExtension gives it (lower case, no dot).
FileKind KindOfExtension(std::string_view extension);
// The kind of a file name. A versioned shared library ("libz.so.1.3") is a
// library although its extension is a number. Allocates nothing.
FileKind KindOfName(std::string_view name);

// "Images", "Video", ... for the legend.
std::string_view FileKindName(FileKind kind);
// The kind's colour as 0xRRGGBB.
std::uint32_t FileKindColour(FileKind kind);
// The colour of what is too small to draw on its own, as 0xRRGGBB.
inline constexpr std::uint32_t kRemainderColour = 0x8c8c8c;
