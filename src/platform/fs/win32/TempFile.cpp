#include "platform/fs/TempFile.h"

#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <algorithm>

namespace {

HANDLE HandleOf(std::intptr_t file) {
    return reinterpret_cast<HANDLE>(file);
}

// Transfers above this are split: ReadFile and WriteFile take 32-bit counts.
constexpr std::size_t kMaxTransfer = 1u << 30;

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

} // namespace

CTempFile::~CTempFile() {
    if (m_nFile != -1)
        CloseHandle(HandleOf(m_nFile));
}

bool CTempFile::Create(const std::string& folder) {
    const std::wstring base = LongPath(folder);
    // A name of its own, deleted by the system when the last handle goes.
    for (unsigned attempt = 0; attempt < 100; ++attempt) {
        const std::wstring name =
            base + L"\\spacewarden-spill-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(GetTickCount64()) + L"-" + std::to_wstring(attempt) + L".tmp";
        const HANDLE file =
            CreateFileW(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                        FILE_ATTRIBUTE_TEMPORARY | FILE_FLAG_DELETE_ON_CLOSE, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            m_nFile = reinterpret_cast<std::intptr_t>(file);
            return true;
        }
        if (GetLastError() != ERROR_FILE_EXISTS)
            return false;
    }
    return false;
}

long long CTempFile::WriteAt(const char* bytes, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD written = 0;
    if (!WriteFile(HandleOf(m_nFile), bytes, static_cast<DWORD>(std::min(size, kMaxTransfer)),
                   &written, &at))
        return -1;
    return written;
}

long long CTempFile::ReadAt(char* bytes, std::size_t size, std::uint64_t offset) {
    OVERLAPPED at = At(offset);
    DWORD read = 0;
    if (!ReadFile(HandleOf(m_nFile), bytes, static_cast<DWORD>(std::min(size, kMaxTransfer)), &read,
                  &at))
        return GetLastError() == ERROR_HANDLE_EOF ? 0 : -1;
    return read;
}

bool CTempFile::Release(std::uint64_t, std::uint64_t) {
    return false; // the file is not sparse: its space comes back when it is closed
}

std::uint64_t CTempFile::FreeSpace() const {
    return 0; // nothing is given back here, so nothing is kept longer either
}

std::string CTempFile::DefaultFolder() {
    wchar_t folder[MAX_PATH + 2] = {};
    const DWORD length = GetTempPathW(MAX_PATH + 2, folder);
    if (length == 0 || length > MAX_PATH + 1)
        return ".";
    std::wstring path(folder, length);
    if (path.size() > 3 && path.back() == L'\\')
        path.pop_back();
    return Utf8FromWide(path);
}
