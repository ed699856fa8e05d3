#pragma once

#include "platform/fs/FileSystem.h"

#include <memory>

// The file system of the machine the program runs on: CPosixFileSystem or
// CWin32FileSystem, whichever this build was made for.
std::unique_ptr<CFileSystem> MakeSystemFileSystem();
