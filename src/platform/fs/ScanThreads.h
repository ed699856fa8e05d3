#pragma once

#include <cstddef>

// Threads a scan uses unless told otherwise: one per online core, at most
// kMaxScanThreads (more bring nothing on these machines), whatever the disk:
// virtual disks say "rotational" whatever lies below, and there one thread
// took 2.7 times as long as fifteen (and 7 times cold, caches dropped).
constexpr std::size_t kMaxScanThreads = 16;
std::size_t DefaultScanThreads();
// Cores this process can run on now, at least 1.
std::size_t OnlineCores();
// The rule above on a given core count.
std::size_t ScanThreadsFor(std::size_t onlineCores);
// Folder descriptors a walk may hold at once: half of those the process may
// still open, the rest left to the program; at least 4, at most
// kMaxFolderDescriptors.
constexpr std::size_t kMaxFolderDescriptors = 4096;
std::size_t FolderDescriptorBudget();
