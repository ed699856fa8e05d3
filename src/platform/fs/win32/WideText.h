#pragma once

#include "platform/fs/Wtf8.h"

#include <string>
#include <string_view>

// wchar_t is a UTF-16 code unit on Windows: the system's names convert to and
// from the core's WTF-8 here, at the platform's edge.
static_assert(sizeof(wchar_t) == sizeof(char16_t));

inline std::wstring WideFromUtf8(std::string_view text) {
    const std::u16string units = Utf16FromWtf8(text);
    return std::wstring(units.begin(), units.end());
}

inline std::string Utf8FromWide(std::wstring_view text) {
    return Wtf8FromUtf16(
        std::u16string_view(reinterpret_cast<const char16_t*>(text.data()), text.size()));
}

// A path the system takes at any length: absolute, with the \\?\ prefix that
// turns off the 260-character limit and the rewriting of names (trailing
// dots and blanks stay part of a name).
std::wstring LongPath(const std::string& path);
