#pragma once

#include <cstddef>
#include <string>

// Threads a scan uses unless told otherwise: one per online core, at most
// kMaxScanThreads (more bring nothing on these machines), and one on a
// rotational disk, where the seeks of parallel listings make a walk slower.
constexpr std::size_t kMaxScanThreads = 16;
std::size_t DefaultScanThreads(const std::string& root);
// Cores this process can run on now, at least 1.
std::size_t OnlineCores();
// The rule above on given figures.
std::size_t ScanThreadsFor(std::size_t onlineCores, bool rotational);
// True when the block device that holds `root` reports itself rotational;
// false when it cannot be told (no block device, such as tmpfs or overlay).
bool IsOnRotationalDisk(const std::string& root);
// Folder descriptors a walk may hold at once: half of those the process may
// still open, the rest left to the program; at least 4, at most
// kMaxFolderDescriptors.
constexpr std::size_t kMaxFolderDescriptors = 4096;
std::size_t FolderDescriptorBudget();
