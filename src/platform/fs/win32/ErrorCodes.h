#pragma once

// The core reports failures as errno values, as on POSIX; these map the
// system's codes onto them (EIO for the ones without a closer match).
int ErrnoFromWin32(unsigned long error);
int ErrnoFromNtStatus(long status);
