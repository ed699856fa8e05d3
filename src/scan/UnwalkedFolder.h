#pragma once

#include "model/UnwalkedReason.h"

#include <cerrno>

// Why a listed subfolder could not be opened, from the errno of the open:
// gone, or no longer a folder (a symbolic link now, which is never followed,
// or a file) means it changed while the scan ran; anything else, that it
// cannot be read.
inline UnwalkedReason ReasonOfFailedOpen(int error) {
    return error == ENOENT || error == ENOTDIR || error == ELOOP ? UnwalkedReason::Changed
                                                                 : UnwalkedReason::Unreadable;
}
