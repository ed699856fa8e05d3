#include "platform/fs/ScanThreads.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <dirent.h>
#include <fstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// "1" in a queue/rotational file of the sysfs folder `device` or, for a
// partition, of the disk folder above it.
bool RotationalFlag(const std::string& device) {
    for (const char* where : {"/queue/rotational", "/../queue/rotational"}) {
        std::ifstream flag(device + where);
        int value = 0;
        if (flag >> value)
            return value == 1;
    }
    return false;
}

} // namespace

bool IsOnRotationalDisk(const std::string& root) {
    struct stat status {};
    if (stat(root.c_str(), &status) != 0 || major(status.st_dev) == 0)
        return false;
    const std::string link = "/sys/dev/block/" + std::to_string(major(status.st_dev)) + ":" +
                             std::to_string(minor(status.st_dev));
    char resolved[PATH_MAX];
    if (realpath(link.c_str(), resolved) == nullptr)
        return false;
    return RotationalFlag(resolved);
}

std::size_t OnlineCores() {
    const long cores = sysconf(_SC_NPROCESSORS_ONLN);
    return cores > 0 ? static_cast<std::size_t>(cores) : 1;
}

std::size_t DefaultScanThreads(const std::string& root) {
    return ScanThreadsFor(OnlineCores(), IsOnRotationalDisk(root));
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
