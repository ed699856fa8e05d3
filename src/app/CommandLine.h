#pragma once

#include <QStringList>
#include <string>
#include <vector>

// What the program's arguments ask for: nothing (ask for a drive), a folder
// to scan at once, or an exit (help, version, or a usage error, already
// reported).
struct CommandLine {
    std::string m_strRoot;    // absolute, without a trailing separator; empty: none
    int m_nExitCode = -1;     // 0 or more: exit at once with this status
    bool m_bReadOnly = false; // --read-only: no clean-up in this run
};

// Reads the arguments left after Qt took its own (`arguments` starts with
// the program's name); `raw` are the same arguments as the bytes the program
// was given, so that a folder name that is not valid text is kept as it is.
// Help and the version go to stdout; errors go to stderr, status 2 for a
// usage error and 1 for a folder that cannot be scanned.
CommandLine ReadCommandLine(const QStringList& arguments, const std::vector<std::string>& raw);

// `arguments` without the options Qt's GUI classes take for themselves
// (-platform NAME, -style=NAME, -reverse...), as QApplication would leave
// them: so that the command line can be read before a window system starts.
QStringList WithoutToolkitOptions(const QStringList& arguments);

// `argument` as an absolute folder path with its links resolved, so that
// the title and a rescan do not depend on the working folder; false, with
// the reason in `error`, when it is not a folder.
bool ResolveRoot(const std::string& argument, std::string& root, std::string& error);
