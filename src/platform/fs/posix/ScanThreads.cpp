#include "platform/fs/ScanThreads.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

std::size_t OnlineCores() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? static_cast<std::size_t>(cores) : 1;
}

std::size_t FolderDescriptorBudget() {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return kMaxFolderDescriptors;
    // Descriptors the process holds already are not there to take.
    std::size_t open = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (const dirent* entry = readdir(folder))
            open += entry->d_name[0] != '.' ? 1 : 0;
        closedir(folder);
    }
    const std::size_t limitCount = static_cast<std::size_t>(limit.rlim_cur);
    const std::size_t left = limitCount > open ? limitCount - open : 0;
    return std::clamp<std::size_t>(left / 2, 4, kMaxFolderDescriptors);
}

void LowerCurrentThreadPriority() {
    // The nice value of a Linux thread is its own: the thread's id, not the
    // process's, names it.
    const id_t self = static_cast<id_t>(gettid());
    errno = 0;
    const int now = getpriority(PRIO_PROCESS, self);
    if (now == -1 && errno != 0)
        return;
    setpriority(PRIO_PROCESS, self, std::min(now + 10, 19));
}
