/*
 * Starts a terminal in a given folder and turns what became of it into a result code, using the
 * runner and the wait handed over at construction. OpenTerminal checks the folder before it starts
 * anything, and TerminalProgram picks a program name that a caller can pass to it.
 */
#include "platform/desktop/FolderLauncher.h"

#include "platform/desktop/LinkOpener.h"

#include <utility>

CFolderLauncher::CFolderLauncher(std::unique_ptr<CProgramRunner> runner, std::string opener,
                                 std::chrono::milliseconds wait)
    : m_pRunner(std::move(runner)), m_strOpener(std::move(opener)), m_nWait(wait) {}

CFolderLauncher::~CFolderLauncher() = default;

int CFolderLauncher::OpenTerminal(const std::string& folder, const std::string& terminal) {
    if (!IsLocalFolder(folder))
        return OPEN_PATH_NOT_FOUND;
    const RunOutcome outcome = m_pRunner->RunIn(folder, {terminal}, m_nWait);
    switch (outcome.m_kind) {
    // A runner that cannot change folders reports ENOSYS here, which comes back as
    // OPEN_OUT_OF_RESOURCES.
    case RunOutcome::START_FAILED:
        return StartErrorCode(outcome.m_nValue);
    case RunOutcome::STILL_RUNNING:
        return OPEN_SUCCESS;
    case RunOutcome::EXITED:
        return outcome.m_nValue == 0 ? OPEN_SUCCESS : OPEN_ASSOCIATION_INCOMPLETE;
    case RunOutcome::SIGNALLED:
        break;
    }
    return OPEN_ASSOCIATION_INCOMPLETE;
}

std::string CFolderLauncher::TerminalProgram(const char* environment) {
    if (environment == nullptr || environment[0] == '\0')
        return kDefaultTerminal;
    return environment;
}
