#include "platform/fs/ScanThreads.h"

#include <windows.h>

std::size_t OnlineCores() {
    const DWORD cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return cores > 0 ? cores : 1;
}

std::size_t FolderDescriptorBudget() {
    // Handles have no per-process limit worth the name on Windows.
    return kMaxFolderDescriptors;
}

void LowerCurrentThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
