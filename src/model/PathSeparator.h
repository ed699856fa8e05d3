#pragma once

// The separator of the paths the program builds and shows: the system's own,
// so that a path can be handed back to it and reads as its users expect.
#ifdef _WIN32
inline constexpr char kPathSeparator = '\\';
// Windows takes both in the paths it is given.
inline constexpr const char* kPathSeparators = "\\/";
#else
inline constexpr char kPathSeparator = '/';
inline constexpr const char* kPathSeparators = "/";
#endif
