/*
 * Builds absolute, prefixed paths for the wide system calls, and falls back to the plain converted
 * path when expanding it fails.
 */
#include "platform/fs/win32/WideText.h"

#include <windows.h>

std::wstring LongPath(const std::string& path) {
    const std::wstring wide = WideFromUtf8(path);
    if (wide.rfind(L"\\\\?\\", 0) == 0)
        return wide;
    const DWORD needed = GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (needed == 0)
        return wide;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(wide.c_str(), needed, full.data(), nullptr);
    // A length not below the buffer size means the path grew between the two calls.
    if (length == 0 || length >= needed)
        return wide;
    full.resize(length);
    if (full.rfind(L"\\\\", 0) == 0) // \\server\share
        return L"\\\\?\\UNC\\" + full.substr(2);
    return L"\\\\?\\" + full;
}
