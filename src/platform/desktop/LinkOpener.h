#pragma once

#include "platform/desktop/MimeApps.h"
#include "platform/desktop/ProgramRunner.h"

#include <chrono>
#include <memory>
#include <string>

// Result codes of opening a link. Above 32 means success; 32 and below name
// the reason of a failure (the codes of the link label's error texts).
enum OpenResult : int {
    OPEN_OUT_OF_RESOURCES = 0,
    OPEN_FILE_NOT_FOUND = 2,
    OPEN_PATH_NOT_FOUND = 3,
    OPEN_ACCESS_DENIED = 5,
    OPEN_OUT_OF_MEMORY = 8,
    OPEN_BAD_FORMAT = 11,
    OPEN_SHARING_VIOLATION = 26,
    OPEN_ASSOCIATION_INCOMPLETE = 27,
    OPEN_DDE_TIMEOUT = 28,
    OPEN_DDE_FAILED = 29,
    OPEN_DDE_BUSY = 30,
    OPEN_NO_ASSOCIATION = 31,
    OPEN_LIBRARY_NOT_FOUND = 32,
    OPEN_SUCCESS = 33,
};

constexpr bool OpenSucceeded(int code) {
    return code > 32;
}

// Opens a link (a web or mail address, a file) in the user's application.
class CLinkOpener {
public:
    virtual ~CLinkOpener() = default;
    // Returns an OpenResult code; see OpenSucceeded.
    virtual int Open(const std::string& target) = 0;
};

// The outcome of the desktop's opener (xdg-open) as a result code:
//   exit 0 (opened)                -> OPEN_SUCCESS
//   exit 1 (bad command line)      -> OPEN_ASSOCIATION_INCOMPLETE
//   exit 2 (file not found)        -> OPEN_FILE_NOT_FOUND
//   exit 3 (a needed tool missing) -> OPEN_NO_ASSOCIATION
//   exit 4 (the action failed)     -> OPEN_NO_ASSOCIATION; the desktop's
//                                     handler says so when nothing handles
//                                     the address's kind
//   any other exit, or a signal    -> OPEN_ASSOCIATION_INCOMPLETE
//   still running after the wait   -> OPEN_SUCCESS (it is busy with the link)
//   not installed (ENOENT)         -> OPEN_NO_ASSOCIATION
//   a failed start otherwise       -> as StartErrorCode
int OpenerOutcomeCode(const RunOutcome& outcome);

// The outcome of starting a registered application directly. It counts as
// opened once it has started, whatever it does later:
//   started (running or already ended) -> OPEN_SUCCESS
//   a failed start                     -> as StartErrorCode
int ApplicationOutcomeCode(const RunOutcome& outcome);

// The errno of a failed start as a result code: ENOENT -> OPEN_FILE_NOT_FOUND,
// ENOTDIR -> OPEN_PATH_NOT_FOUND, EACCES and EPERM -> OPEN_ACCESS_DENIED,
// ENOEXEC -> OPEN_BAD_FORMAT, ENOMEM -> OPEN_OUT_OF_MEMORY, anything else
// (EAGAIN, EMFILE...) -> OPEN_OUT_OF_RESOURCES.
int StartErrorCode(int error);

// Opens links the way this desktop does: its opener first; when that fails,
// the default application for text/html from the XDG MIME database, given
// the target as its one file or address argument.
class CDesktopOpener : public CLinkOpener {
public:
    static constexpr std::chrono::milliseconds kDefaultWait{5000};

    CDesktopOpener();
    // `opener` is the opener's program name or path; `wait` bounds how long
    // a click waits for it.
    CDesktopOpener(std::unique_ptr<CProgramRunner> runner, std::string opener,
                   std::chrono::milliseconds wait);
    ~CDesktopOpener() override;

    int Open(const std::string& target) override;

private:
    std::unique_ptr<CProgramRunner> m_pRunner;
    std::string m_strOpener;
    std::chrono::milliseconds m_nWait;
};
