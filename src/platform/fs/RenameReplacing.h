#pragma once

#include <string>

// Puts the file at `from` in the place of `to` in one step, whether or not
// `to` exists: readers see the old file or the new one, never neither. Both
// lie on one volume. False when the system refuses (errno, or on Windows
// GetLastError, says why).
bool RenameReplacing(const std::string& from, const std::string& to);
