#pragma once

#include <cstdio>
#include <string>
#include <vector>

// What the tool needs of the console or terminal it runs in.

// The command line's arguments after the program's name, in UTF-8 (on
// Windows taken from the system's UTF-16 command line, so that any name
// arrives whole).
std::vector<std::string> ToolArguments(int argc, char** argv);
// Sets up the standard streams: a closed pipe becomes a failed write instead
// of a signal; on Windows, output to a pipe or a file goes out as bytes (no
// "\r\n" rewriting, so an export or a table piped on is the same as on other
// systems) and a console is written UTF-16 text (WriteConsoleW) made from the
// same UTF-8, whatever its code page.
void PrepareStreams();
bool IsTerminal(std::FILE* stream);
// Columns of the terminal that standard error goes to; 80 when unknown.
int TerminalWidth();
// The most memory the process has held, in kilobytes; -1 when unknown.
long PeakMemoryKilobytes();
