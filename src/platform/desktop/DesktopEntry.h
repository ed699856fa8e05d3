#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a desktop entry file (an application's .desktop file) says about
// starting the application.
struct DesktopEntry {
    std::string m_strExec; // the Exec value, string escapes already resolved
    bool m_bHidden = false;
};

// Reads the [Desktop Entry] group of a .desktop file. Empty when the file
// cannot be read or has no such group.
std::optional<DesktopEntry> ReadDesktopEntry(const std::string& path);

// Cuts an Exec line off where its file or address placeholder begins: a
// quoted "%u", "%U", "%f" or "%F" first, otherwise the bare code; the
// earliest of them wins. A line without any is returned whole.
std::string CutAtPlaceholder(std::string_view exec);

// Splits an Exec line into arguments by the desktop-entry quoting rules:
// blanks separate arguments, double quotes group, and inside quotes a
// backslash escapes `"`, `` ` ``, `$` and `\`. Empty on an unclosed quote.
std::optional<std::vector<std::string>> SplitExecLine(std::string_view exec);

// The argument list that opens `target` with the application of an Exec
// line: the line cut at its placeholder, split, other field codes dropped and
// "%%" turned into "%", then the target as one last argument of its own.
// Empty when the line is unusable (unclosed quote, no program left).
std::optional<std::vector<std::string>> BrowserCommand(std::string_view exec,
                                                       const std::string& target);
