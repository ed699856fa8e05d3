/*
 * Gives runners that implement only Run a RunIn that works for an empty folder and refuses any
 * other.
 */
#include "platform/desktop/ProgramRunner.h"

#include <cerrno>

RunOutcome CProgramRunner::RunIn(const std::string& folder, const std::vector<std::string>& argv,
                                 std::chrono::milliseconds wait) {
    if (folder.empty())
        return Run(argv, wait);
    return {RunOutcome::START_FAILED, ENOSYS};
}
