#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// The handful of groups (shown to the user as kinds of file) that file names
// fall into by their extension, for the treemap's colours, its legend and the
// file-type figures. Not to be confused with what a file is on disk (regular,
// link, other), which the model keeps.
enum FileGroup : std::uint8_t {
    GROUP_IMAGES,
    GROUP_VIDEO,
    GROUP_AUDIO,
    GROUP_ARCHIVES,
    GROUP_DOCUMENTS,
    GROUP_CODE,
    GROUP_PROGRAMS, // executables and libraries
    GROUP_OTHER,
    FILE_GROUP_COUNT,
};

// Shown for a name without an extension.
inline constexpr std::string_view kNoExtension = "(none)";

// The text after the last dot of `name`, ASCII letters in lower case; empty
// when there is none. A leading dot (".bashrc") starts a hidden name, not an
// extension, and a trailing dot leaves an empty one.
std::string FileExtension(std::string_view name);
// The same into `out` (cleared first), for callers that reuse one buffer.
void AppendFileExtension(std::string_view name, std::string& out);

// The group of an extension as FileExtension gives it (lower case, no dot).
FileGroup GroupOfExtension(std::string_view extension);
// The group of a file name. A versioned shared library ("libz.so.1.3") is a
// library although its extension is a number. Allocates nothing.
FileGroup GroupOfName(std::string_view name);

// "Images", "Video", ... for the legend.
std::string_view FileGroupName(FileGroup kind);
// The group's colour as 0xRRGGBB.
std::uint32_t FileGroupColour(FileGroup kind);
// The colour of what is too small to draw on its own, as 0xRRGGBB.
inline constexpr std::uint32_t kRemainderColour = 0x8c8c8c;
