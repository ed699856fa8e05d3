#pragma once

#include "views/ScanSummary.h"

#include <string>

class CDriveScan;

// Runs `job` on the calling thread, with the interrupt signals (SIGINT,
// SIGTERM, SIGHUP) turned into a cancel of the job and, when `showProgress`,
// a progress line drawn on standard error meanwhile. A signal the caller
// ignored (as nohup ignores SIGHUP) stays ignored. Returns true when the run
// was interrupted. Once it returns, the interrupt signals end the program the
// ordinary way again; with `keepWatching` only after EndInterruptible, for
// work after the job that an interrupt must not cut short (an export's last
// bytes and its rename, lest it leave its temporary file behind).
bool RunInterruptible(CDriveScan& job, const std::string& root, bool showProgress,
                      bool keepWatching = false);
// Ends a watch that RunInterruptible kept; true when an interrupt came since.
bool EndInterruptible();

// "42% /path/of/the/folder" as it fits a line of `columns` columns: the
// folder's name escaped for a terminal and cut from the left.
std::string ProgressLine(int percent, const std::string& folder, int columns);
// The same for a scan without a total (a folder below its volume's top):
// "1234 folders, 5678 files, 1.20 GB used /path" in place of a percentage
// that would stay low.
std::string ProgressLine(const ScanFigures& counted, const std::string& folder, int columns);
