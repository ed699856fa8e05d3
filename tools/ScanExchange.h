#pragma once

#include "ScanOptions.h"
#include "model/Tree.h"

#include <string>

// The tool's exchange modes: scans written to and read from files in ncdu's
// JSON export format, and two scans compared.

// --export FILE ROOT: walks ROOT into FILE ("-": standard output). Returns
// the exit status.
int RunExport(const ScanOptions& options);

// --import FILE: reads FILE ("-": standard input) into `tree`; on failure
// prints why (with the byte offset) and returns false.
bool ImportScan(const std::string& file, CSortableTree& tree);

// --compare OLD NEW: each an export file or a folder to scan. Returns the
// exit status.
int RunCompare(const ScanOptions& options);
