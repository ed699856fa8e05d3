/*
 * Finds the command line for a link in two registry reads, the class named under .htm and then
 * that class's open command; a failed or empty read gives an empty string, which
 * CDesktopOpener::Open takes as no fallback.
 */
#include "platform/desktop/win32/HtmOpenCommand.h"

std::wstring HtmOpenCommand(std::wstring command, const std::wstring& target) {
    // The quoted form is tried first: cutting at the bare %1 would leave its opening quote behind.
    std::size_t placeholder = command.find(L"\"%1\"");
    if (placeholder == std::wstring::npos)
        placeholder = command.find(L"%1");
    if (placeholder != std::wstring::npos)
        command.erase(placeholder);
    return command + L' ' + target;
}

LONG ReadKeyDefaultValue(HKEY root, const std::wstring& subKey, std::wstring& out) {
    HKEY key = nullptr;
    if (const LONG error = RegOpenKeyExW(root, subKey.c_str(), 0, KEY_QUERY_VALUE, &key);
        error != ERROR_SUCCESS)
        return error;
    wchar_t value[260] = {};
    // In bytes; a value too long for the buffer fails the query and comes out empty.
    LONG size = sizeof value;
    out = RegQueryValueW(key, nullptr, value, &size) == ERROR_SUCCESS ? value : L"";
    RegCloseKey(key);
    return ERROR_SUCCESS;
}

std::wstring HtmFallbackCommand(HKEY classes, const std::wstring& target) {
    std::wstring htmlClass;
    if (ReadKeyDefaultValue(classes, L".htm", htmlClass) != ERROR_SUCCESS || htmlClass.empty())
        return {};
    std::wstring command;
    if (ReadKeyDefaultValue(classes, htmlClass + L"\\shell\\open\\command", command) !=
            ERROR_SUCCESS ||
        command.empty())
        return {};
    return HtmOpenCommand(command, target);
}
