#pragma once

#include <string>
#include <string_view>

// A file name may hold any byte but "/" and NUL, newlines and tabs included.
// Drawn as they are, such names break a row into several lines or vanish
// into blanks; drawn through this, every C0 control character (0x01-0x1F)
// becomes its visible symbol U+2400 + c (U+240A for a newline) and DEL
// becomes U+2421. Other bytes are kept as they are: none of these values
// occurs inside a UTF-8 sequence, so the text stays valid UTF-8 if it was.
bool HasControlCharacters(std::string_view text);
std::string MarkControlCharacters(std::string_view text);
