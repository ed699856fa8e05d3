#pragma once

#include "ScanOptions.h"
#include "model/Tree.h"
#include "views/TextEscapes.h"

#include <cstdio>
#include <string>
#include <string_view>

// The most columns the table pads its folder cells to: a longer name or path
// pushes the figures of its own row to the right, not those of every row.
inline constexpr std::size_t kMaxFolderColumnWidth = 60;

// Orders what the layout prints as the program's views order it.
void SortForLayout(CSortableTree& tree, const ScanOptions& options);

// Prints the folders of a sorted tree: a column table with the program's
// headings and cell texts, names as EscapeForTerminal shows them, or
// tab-separated raw numbers with paths as EscapeField gives them. Stops at
// the first write error, which `out`'s error flag then tells.
void PrintFolders(const CSortableTree& tree, const ScanOptions& options, std::FILE* out);

// Reports on `err`, one line each in the scan's order, the folders that could
// not be read, as du does (names escaped as in the table); returns how many.
std::uint64_t ReportUnreadFolders(const CSortableTree& tree, std::FILE* err);

// The mark the table shows after the name of a folder that was not walked
// (" [unreadable]", " [other volume]"...); empty for a walked one.
std::string_view UnwalkedMark(const FolderInfo& info);

// Columns of the terminal `fd` writes to (its window size, else $COLUMNS);
// 0 when it is no terminal, so that a pipe gets the table unchanged.
std::size_t TerminalColumns(int fd);

// "N folders, M files, USED used (B bytes), SIZE size (B bytes), S.SS s":
// the used size first, as du gives it.
std::string SummaryLine(const CSortableTree& tree, double seconds);

// How writing to a stream ended. A reader that closes its end early (as
// `head` does) wanted no more: that is no failure of the report.
enum class OutputEnd { Written, ReaderGone, Failed };
// Flushes `out` and tells whether everything written to it arrived; on
// Failed errno tells why. Set errno to 0 before the writes: the failure may
// have come at any of them. Needs SIGPIPE ignored, so that a closed pipe is
// an error of the write and not the end of the process.
OutputEnd FlushOutput(std::FILE* out);
