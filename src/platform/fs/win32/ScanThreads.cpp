#include "platform/fs/ScanThreads.h"

#include "platform/fs/win32/WideText.h"

#include <windows.h>
#include <winioctl.h>

std::size_t OnlineCores() {
    const DWORD cores = GetActiveProcessorCount(ALL_PROCESSOR_GROUPS);
    return cores > 0 ? cores : 1;
}

bool IsOnRotationalDisk(const std::string& root) {
    // The volume of `root` as a device ("\\.\C:"), asked whether its seeks
    // cost time; a volume that cannot be asked counts as not rotational.
    std::wstring volume(MAX_PATH, L'\0');
    if (GetVolumePathNameW(WideFromUtf8(root).c_str(), volume.data(), MAX_PATH) == 0)
        return false;
    volume.resize(wcslen(volume.c_str()));
    if (volume.size() < 2 || volume[1] != L':')
        return false; // a share: no disk of ours
    const std::wstring device = L"\\\\.\\" + volume.substr(0, 2);
    const HANDLE handle = CreateFileW(device.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
    if (handle == INVALID_HANDLE_VALUE)
        return false;
    STORAGE_PROPERTY_QUERY query{};
    query.PropertyId = StorageDeviceSeekPenaltyProperty;
    query.QueryType = PropertyStandardQuery;
    DEVICE_SEEK_PENALTY_DESCRIPTOR penalty{};
    DWORD returned = 0;
    const BOOL asked = DeviceIoControl(handle, IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query,
                                       &penalty, sizeof penalty, &returned, nullptr);
    CloseHandle(handle);
    return asked && returned >= sizeof penalty && penalty.IncursSeekPenalty;
}

std::size_t DefaultScanThreads(const std::string& root) {
    return ScanThreadsFor(OnlineCores(), IsOnRotationalDisk(root));
}

std::size_t FolderDescriptorBudget() {
    // Handles have no per-process limit worth the name on Windows.
    return kMaxFolderDescriptors;
}

void LowerCurrentThreadPriority() {
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
}
