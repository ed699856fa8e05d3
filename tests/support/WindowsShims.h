#pragma once

// Included first in every test source of the Windows build: the few POSIX
// calls the tests share that have a plain Windows counterpart.
#include <cstdlib>

// The C runtime's own environment, which getenv reads; an empty value
// removes a variable there.
inline int setenv(const char* name, const char* value, int overwrite) {
    if (overwrite == 0 && std::getenv(name) != nullptr)
        return 0;
    return _putenv_s(name, value);
}
inline int unsetenv(const char* name) {
    return _putenv_s(name, "");
}
