#pragma once

#include "model/Tree.h"
#include "scan/WorkerThread.h"

#include <cstdint>
#include <mutex>
#include <string>

// Message number of the scan's notifications to the progress dialog. A
// progress notification carries a non-zero wParam; (0, 0) means finished.
constexpr std::uint32_t WM_SCAN_PROGRESS = 1524;

// Size and used size of a walked folder, returned to its parent's walk.
struct FolderTotals {
    std::uint64_t m_nSize = 0;
    std::uint64_t m_nUsedSize = 0;
};

// Walks every folder below a root into an empty tree, either on its own
// thread (Start) or directly on the caller's (Run).
class CDriveScan : public CWorkerThread {
public:
    CDriveScan(std::string root, CSortableTree* tree);
    ~CDriveScan() override;

    int Run() override;
    // The folder last reported by a progress notification.
    std::string GetCurrentFolder() const;

protected:
    FolderTotals ScanFolder(const std::string& path, CSortableTree* tree,
                            const CTreeIterator& parent);

private:
    std::string m_strRoot;
    CSortableTree* m_pTree; // borrowed
    std::uint64_t m_nClusterSize = 1;
    std::uint64_t m_nVolumeUsed = 0;
    std::uint64_t m_nScannedUsed = 0;
    std::string m_szCurrentFolder;
    mutable std::mutex m_csCurrentFolder;
};
