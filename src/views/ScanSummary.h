#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

class CSortableTree;

// What a scan found in all: its folders, the files directly in them, and the
// used size of the whole root.
struct ScanFigures {
    std::uint64_t m_nFolders = 0;
    std::uint64_t m_nFiles = 0;
    std::uint64_t m_nUsedSize = 0;
    std::uint64_t m_nUnread = 0; // folders that could not be read (IsUnread)
};

// The figures of a complete tree (zeros for an empty one).
ScanFigures CountScanFigures(const CSortableTree& tree);

// "12 folders, 1 file, 4.00 KB used": the counts with their nouns, their
// digits grouped by `separator` (the desktop program's locale), the size as
// in the size cells.
std::string FormatScanFigures(const ScanFigures& figures, std::string_view separator = {});

// A scan's duration: "0.4 s" and "12.3 s" below a minute, then "4 min 05 s",
// then "2 h 07 min".
std::string FormatDuration(std::chrono::milliseconds elapsed);

// What the program says when a scan ends early (out of memory or open
// files): the root, the reason, and that the folders shown stay as they were.
std::string ScanFailureText(const std::string& root, int error);
