#pragma once

#include "model/SortKey.h"

#include <cstddef>
#include <string>
#include <vector>

enum class ScanLayout { SortedList, SortedTree, ScanOrderTree };

struct ScanOptions {
    std::string m_strRoot;
    SortKey m_nSortKey = SORT_SIZE;
    bool m_bLowerFirst = false;
    ScanLayout m_nLayout = ScanLayout::SortedList;
    std::size_t m_nTop = 0;     // 0: every row
    std::size_t m_nThreads = 0; // 0: the default for the root
    bool m_bTsv = false;
    bool m_bStats = false;
    bool m_bProgress = true; // on a terminal only
    bool m_bHelp = false;
};

// Outcome of reading the command line: the options, or the message of a usage error.
struct ParsedOptions {
    ScanOptions m_Options;
    std::string m_strError; // empty when the command line is sound
};

ParsedOptions ParseScanOptions(const std::vector<std::string>& arguments);
std::string ScanUsage();
// The key named on the command line ("size", "files"...); false when unknown.
bool SortKeyFromName(const std::string& name, SortKey& key);
// The root as the scan stores it: trailing separators dropped, "/" kept.
std::string NormalizeRoot(std::string root);
