#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// How folder names reach a terminal or a script. Names are raw file-system
// bytes: any byte but '/' and NUL, valid UTF-8 or not. Both forms below
// escape backslash first, so every escape reads back unambiguously; on
// Windows, where the backslash separates and no name holds one, it is kept.

// A path as one tab-separated field: tab, newline and backslash become \t,
// \n and \\, every other control byte (below 0x20, and 0x7F) \xNN with two
// upper-case hex digits; bytes from 0x80 up are kept as they are, so a name
// that is not UTF-8 reaches a script byte for byte.
std::string EscapeField(std::string_view text);
// The same, appended to `out` (no text of its own per row).
void AppendEscapedField(std::string& out, std::string_view text);

// A name as a terminal shows it in the table: the escapes of EscapeField,
// and besides them every byte that is not part of valid UTF-8 and both bytes
// of a C1 control character (U+0080 to U+009F) as \xNN. The result is valid
// UTF-8 without control characters.
std::string EscapeForTerminal(std::string_view text);

// Columns a terminal gives to valid UTF-8 text without control characters
// (as EscapeForTerminal returns): 0 for combining marks and other
// zero-width characters, 2 for wide East Asian characters and emoji, 1 else.
std::size_t DisplayWidth(std::string_view text);

// `text` (as EscapeForTerminal returns it) in at most `width` columns: when
// it is wider, its middle gives way to "...", so that both the start of a
// path and the folder's own name stay in sight.
std::string CutInTheMiddle(std::string_view text, std::size_t width);
