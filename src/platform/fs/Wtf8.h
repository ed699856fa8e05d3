#pragma once

#include <string>
#include <string_view>

// Names on Windows are UTF-16 that need not be valid: a lone surrogate is a
// legal name. The core keeps them as WTF-8, UTF-8 that also encodes lone
// surrogates, so that every name the system gives converts back to itself.

// UTF-16 code units to WTF-8: pairs as one four-byte sequence, lone
// surrogates as three bytes each.
std::string Wtf8FromUtf16(std::u16string_view text);
// WTF-8 (and so UTF-8) to UTF-16; each byte that starts no valid sequence
// becomes U+FFFD.
std::u16string Utf16FromWtf8(std::string_view text);
