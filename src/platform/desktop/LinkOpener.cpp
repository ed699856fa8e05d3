#include "platform/desktop/LinkOpener.h"

#include "platform/desktop/DesktopEntry.h"

#include <cerrno>
#include <utility>

int StartErrorCode(int error) {
    switch (error) {
    case ENOENT:
        return OPEN_FILE_NOT_FOUND;
    case ENOTDIR:
        return OPEN_PATH_NOT_FOUND;
    case EACCES:
    case EPERM:
        return OPEN_ACCESS_DENIED;
    case ENOEXEC:
        return OPEN_BAD_FORMAT;
    case ENOMEM:
        return OPEN_OUT_OF_MEMORY;
    default:
        return OPEN_OUT_OF_RESOURCES;
    }
}

int OpenerOutcomeCode(const RunOutcome& outcome) {
    switch (outcome.m_kind) {
    case RunOutcome::START_FAILED:
        return outcome.m_nValue == ENOENT ? OPEN_NO_ASSOCIATION : StartErrorCode(outcome.m_nValue);
    case RunOutcome::STILL_RUNNING:
        return OPEN_SUCCESS;
    case RunOutcome::SIGNALLED:
        return OPEN_ASSOCIATION_INCOMPLETE;
    case RunOutcome::EXITED:
        break;
    }
    switch (outcome.m_nValue) {
    case 0:
        return OPEN_SUCCESS;
    case 2:
        return OPEN_FILE_NOT_FOUND;
    case 3:
    case 4:
        return OPEN_NO_ASSOCIATION;
    default:
        return OPEN_ASSOCIATION_INCOMPLETE;
    }
}

int ApplicationOutcomeCode(const RunOutcome& outcome) {
    if (outcome.m_kind == RunOutcome::START_FAILED)
        return StartErrorCode(outcome.m_nValue);
    return OPEN_SUCCESS;
}

CDesktopOpener::CDesktopOpener()
    : CDesktopOpener(std::make_unique<CPosixProgramRunner>(), "xdg-open", kDefaultWait) {}

CDesktopOpener::CDesktopOpener(std::unique_ptr<CProgramRunner> runner, std::string opener,
                               std::chrono::milliseconds wait)
    : m_pRunner(std::move(runner)), m_strOpener(std::move(opener)), m_nWait(wait) {}

CDesktopOpener::~CDesktopOpener() = default;

int CDesktopOpener::Open(const std::string& target) {
    // A leading "-" would reach the opener and the browser as an option;
    // neither takes a marker that ends the options, so such a target is refused.
    if (target.empty() || target.front() == '-')
        return OPEN_FILE_NOT_FOUND;
    const int opened = OpenerOutcomeCode(m_pRunner->Run({m_strOpener, target}, m_nWait));
    if (OpenSucceeded(opened))
        return opened;

    const std::optional<std::string> exec =
        DefaultApplicationExec(XdgDirsFromEnvironment(), "text/html");
    if (!exec)
        return opened;
    const std::optional<std::vector<std::string>> command = BrowserCommand(*exec, target);
    if (!command)
        return OPEN_ASSOCIATION_INCOMPLETE;
    return ApplicationOutcomeCode(m_pRunner->Run(*command, std::chrono::milliseconds{0}));
}
