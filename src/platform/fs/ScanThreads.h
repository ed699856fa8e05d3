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

// Makes the calling thread give way to the program's other threads, for
// background work that would otherwise take the window's share of a busy
// machine (drawing a treemap). On POSIX its nice value rises by 10 (at most
// 19), and threads it starts afterwards inherit that; on Windows it runs
// below normal priority. Never fails visibly: a thread that cannot be
// lowered runs as it was. (Fifteen treemap helpers at the window's priority
// kept a loaded machine's event loop waiting 31 ms; lowered, 8 ms.)
void LowerCurrentThreadPriority();
