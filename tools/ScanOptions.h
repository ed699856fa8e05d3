#pragma once

#include "model/SortKey.h"
#include "views/FolderRows.h"

#include <cstddef>
#include <string>
#include <vector>

// The tool prints its rows in one of the orders the program shows.
using ScanLayout = FolderOrder;

inline constexpr std::size_t kAnyDepth = static_cast<std::size_t>(-1);

struct ScanOptions {
    std::string m_strRoot;
    SortKey m_nSortKey = SORT_SIZE;
    bool m_bLowerFirst = false;
    ScanLayout m_nLayout = ScanLayout::SortedList;
    std::size_t m_nTop = 0;           // 0: every row
    std::size_t m_nDepth = kAnyDepth; // levels below the root that are printed
    std::size_t m_nThreads = 0;       // 0: the default for the root
    bool m_bTsv = false;
    std::size_t m_nWidth = 0; // columns the table must fit in; 0: no limit (a pipe)
    std::size_t m_nFiles = 0; // --files N: the N largest files instead of the folders
    bool m_bTypes = false;    // --types: the figures of each extension instead
    bool m_bStats = false;
    bool m_bStrict = false;  // a folder that could not be read fails the run
    bool m_bProgress = true; // on a terminal only
    bool m_bHelp = false;
    bool m_bVersion = false;
    // Exchange modes; at most one is set.
    std::string m_strExportFile; // --export FILE ROOT ("-": standard output)
    std::string m_strImportFile; // --import FILE, in place of ROOT
    std::string m_strCompareOld; // --compare OLD NEW, in place of ROOT
    std::string m_strCompareNew;
};

// Outcome of reading the command line: the options, or the message of a usage error.
struct ParsedOptions {
    ScanOptions m_Options;
    std::string m_strError; // empty when the command line is sound
};

ParsedOptions ParseScanOptions(const std::vector<std::string>& arguments);
std::string ScanUsage();
// "spacewarden-scan 1.0.0.1"
std::string ScanVersion();
// The key named on the command line ("size", "files"...); false when unknown.
bool SortKeyFromName(const std::string& name, SortKey& key);
// The root as the scan stores it: trailing separators dropped, "/" kept.
std::string NormalizeRoot(std::string root);
