#pragma once

#include <fcntl.h>

// How every removal and walk-down step opens a folder below its parent: never
// through a link, never inherited by a program started meanwhile.
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
