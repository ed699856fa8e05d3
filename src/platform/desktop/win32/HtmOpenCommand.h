#pragma once

#include <windows.h>
#include <string>

// The fallback of a link that the shell cannot open: the program registered
// for .htm files, started on the link.

// The registered command with the target put in its placeholder's place:
// the command is cut where "\"%1\"" begins (else "%1"; a command with
// neither stays whole), then a blank and the target, unquoted, follow.
std::wstring HtmOpenCommand(std::wstring command, const std::wstring& target);

// The default value of `root`\`subKey` in `out` (empty when the key has no
// readable default value); ERROR_SUCCESS, or the error of opening the key.
LONG ReadKeyDefaultValue(HKEY root, const std::wstring& subKey, std::wstring& out);

// The command line that opens `target` with the .htm files' program as
// `classes` (HKEY_CLASSES_ROOT, or a test's own key) registers it: the
// class of ".htm", then its "shell\open\command"; empty when either cannot
// be read.
std::wstring HtmFallbackCommand(HKEY classes, const std::wstring& target);
