#pragma once

#include "model/PathSeparator.h"

#include <algorithm>
#include <string>

// A path written with '/' in a test, with the system's separator instead, so
// that one table of cases serves every system.
inline std::string Native(std::string path) {
    std::replace(path.begin(), path.end(), '/', kPathSeparator);
    return path;
}

// A path of a test tree whose root is named as written ("/r"), its folders
// and files below joined to it with the system's separator.
inline std::string NativeBelowRoot(std::string path) {
    if (!path.empty())
        std::replace(path.begin() + 1, path.end(), '/', kPathSeparator);
    return path;
}
