#include "platform/fs/ScanThreads.h"

#include <algorithm>

std::size_t ScanThreadsFor(std::size_t onlineCores, bool rotational) {
    if (rotational)
        return 1;
    return std::clamp<std::size_t>(onlineCores, 1, kMaxScanThreads);
}
