/*
 * Moves a file over another with rename(2), which replaces an existing target atomically.
 */
#include "platform/fs/RenameReplacing.h"

#include <cstdio>

bool RenameReplacing(const std::string& from, const std::string& to) {
    return std::rename(from.c_str(), to.c_str()) == 0;
}
