#pragma once

#include <string>

class CDriveScan;

// Runs `job` on the calling thread, with the interrupt signals (SIGINT,
// SIGTERM, SIGHUP) turned into a cancel of the job and, when `showProgress`,
// a progress line drawn on standard error meanwhile. A signal the caller
// ignored (as nohup ignores SIGHUP) stays ignored. Returns true when the run
// was interrupted. Once it returns, the interrupt signals end the program the
// ordinary way again.
bool RunInterruptible(CDriveScan& job, const std::string& root, bool showProgress);

// "42% /path/of/the/folder" as it fits a line of `columns` columns: the
// folder's name escaped for a terminal and cut from the left.
std::string ProgressLine(int percent, const std::string& folder, int columns);
