// Windows has the Recycle Bin instead of a freedesktop.org trash; removal is
// not built there yet (win32/Remover.cpp), so there is no trash folder.
#include "platform/fs/posix/TrashFolder.h"

std::string HomeTrashPath() {
    return {};
}
