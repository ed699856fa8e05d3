/*
 * Maps how a started program fared to result codes, where anything above 32 is success. Both
 * outcome functions leave failed starts to StartErrorCode, except that OpenerOutcomeCode takes
 * ENOENT for itself.
 */
#include "platform/desktop/LinkOpener.h"

#include <cerrno>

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
        // ENOENT here means the opener itself is missing, which must not read as a missing link
        // target; exit status 2 stands for that.
        return outcome.m_nValue == ENOENT ? OPEN_NO_ASSOCIATION : StartErrorCode(outcome.m_nValue);
    case RunOutcome::STILL_RUNNING:
        return OPEN_SUCCESS;
    case RunOutcome::SIGNALLED:
        return OPEN_ASSOCIATION_INCOMPLETE;
    case RunOutcome::EXITED:
        break;
    }
    // Just EXITED gets this far, so the value is an exit status, not an errno or a signal number.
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
