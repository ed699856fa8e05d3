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
