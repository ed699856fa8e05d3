#pragma once

#include "ScanOptions.h"
#include "model/Tree.h"

#include <cstdio>
#include <string>
#include <string_view>

// A path as one field: tab, newline and backslash become \t, \n and \\;
// every other byte is kept.
std::string EscapeField(std::string_view text);

// Orders what the layout prints as the program's views order it.
void SortForLayout(CSortableTree& tree, const ScanOptions& options);

// Prints the folders of a sorted tree: a column table with the program's
// headings and cell texts, or tab-separated raw numbers.
void PrintFolders(const CSortableTree& tree, const ScanOptions& options, std::FILE* out);

// "N folders, M files, SIZE (B bytes), S.SS s"
std::string SummaryLine(const CSortableTree& tree, double seconds);
