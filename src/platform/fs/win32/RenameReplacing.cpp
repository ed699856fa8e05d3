#include "platform/fs/RenameReplacing.h"

#include "platform/fs/win32/WideText.h"

#include <windows.h>

// The C library's rename fails on Windows when the target exists; MoveFileExW
// replaces it.
bool RenameReplacing(const std::string& from, const std::string& to) {
    return MoveFileExW(LongPath(from).c_str(), LongPath(to).c_str(),
                       MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}
