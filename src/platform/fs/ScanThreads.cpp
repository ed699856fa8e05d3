/*
 * Clamps the core count for a scan: 0 gives 1, 64 gives 16.
 */
#include "platform/fs/ScanThreads.h"

#include <algorithm>

std::size_t ScanThreadsFor(std::size_t onlineCores) {
    return std::clamp<std::size_t>(onlineCores, 1, kMaxScanThreads);
}

std::size_t DefaultScanThreads() {
    return ScanThreadsFor(OnlineCores());
}
