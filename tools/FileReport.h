#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <cstdio>

// The tool's reports on files, of a tree that kept them.

// The `count` largest files (FindLargestFiles): a table of Size, Used Size,
// Last Change (local time) and Path, or with `tsv` the rows Path, Size,
// Used Size, Last Change (seconds since 1970) under a heading row, paths as
// EscapeField gives them.
void PrintLargestFiles(const CSortableTree& tree, std::size_t count, bool tsv, std::FILE* out);

// One row per extension (CountFileTypes): Extension, Kind, Files, Size, Used
// Size and the share of the scan's used size; with `tsv` raw numbers, the
// share in tenths of a percent.
void PrintFileTypes(const CSortableTree& tree, bool tsv, std::FILE* out);
