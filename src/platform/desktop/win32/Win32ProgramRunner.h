#pragma once

#include "platform/desktop/ProgramRunner.h"

// CreateProcessW with a command line quoted so that the C runtime's parsing
// gives back each element as one argument, and a bounded wait for the end.
// A console program (cmd.exe) gets a console of its own.
class CWin32ProgramRunner : public CProgramRunner {
public:
    RunOutcome Run(const std::vector<std::string>& argv, std::chrono::milliseconds wait) override;
    RunOutcome RunIn(const std::string& folder, const std::vector<std::string>& argv,
                     std::chrono::milliseconds wait) override;
};

// The command line that hands `argv` to a program through the C runtime's
// rules: arguments with blanks or quotes quoted, backslashes before a quote
// doubled.
std::wstring CommandLineOf(const std::vector<std::string>& argv);
