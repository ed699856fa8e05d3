/*
 * Turns the outcome of a walk-down into text for the user: the path alone on success, else the
 * path and the reason.
 */
#include "platform/fs/FolderWalkDown.h"

#include <cstring>

std::string WalkDownResult::Describe() const {
    std::string reason;
    // Without a default, a new WalkDownFailure needs its case here, or its reason stays empty.
    switch (m_Failure) {
    case WalkDownFailure::None:
        return m_strPath;
    case WalkDownFailure::NotScanned:
        reason = "not scanned from the file system";
        break;
    case WalkDownFailure::Gone:
        reason = "no longer exists";
        break;
    case WalkDownFailure::BecameLink:
        reason = "is now a symbolic link";
        break;
    case WalkDownFailure::NotFolder:
        reason = "is no longer a folder";
        break;
    case WalkDownFailure::Replaced:
        reason = "is no longer the folder that was scanned";
        break;
    case WalkDownFailure::Unopenable:
        // The one reason that uses m_nError.
        reason = std::string("cannot be opened: ") + std::strerror(m_nError);
        break;
    }
    return m_strPath + ": " + reason;
}
