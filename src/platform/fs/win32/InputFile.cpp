#include "platform/fs/InputFile.h"

#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <cerrno>
#include <io.h>

std::FILE* OpenInputFile(const std::string& path) {
    // "N": not inherited by child processes.
    return _wfopen(LongPath(path).c_str(), L"rbN");
}

std::uint64_t RegularFileLength(std::FILE* file) {
    const HANDLE handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(file)));
    LARGE_INTEGER length{};
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length))
        return 0;
    return static_cast<std::uint64_t>(length.QuadPart);
}
