/*
 * Opens files for binary reading, gives the length of disk files, and reads chunks with a cancel
 * check before each read.
 */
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
    // Pipes and consoles have no fixed length; they give 0, as a failed query does.
    if (GetFileType(handle) != FILE_TYPE_DISK || !GetFileSizeEx(handle, &length))
        return 0;
    return static_cast<std::uint64_t>(length.QuadPart);
}

long long ReadInput(std::FILE* file, char* buffer, std::size_t size,
                    const std::atomic<bool>& cancel) {
    if (cancel.load()) {
        errno = ECANCELED;
        return -1;
    }
    const std::size_t read = std::fread(buffer, 1, size, file);
    // Bytes read before an error are still returned; -1 needs an error with nothing read.
    return read > 0 || !std::ferror(file) ? static_cast<long long>(read) : -1;
}
