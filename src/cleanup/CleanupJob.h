#pragma once

#include "platform/fs/posix/Remover.h"
#include "platform/fs/posix/TrashFolder.h"
#include "scan/ProgressJob.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

// Removes picked items one after the other on a thread of its own, behind the
// progress dialog: to the trash or for good (CRemover). A cancel stops
// between entries; what went stays gone and is counted.
//
// Threads: the job's thread alone runs Run and reads the items' records,
// which the owner leaves alone until the job has ended; the owner reads the
// counters at any time and the outcomes and errors once it has ended.
class CCleanupJob final : public CProgressJob {
public:
    CCleanupJob(CRemover::Mode mode, std::vector<RemovalItem> items,
                std::string homeTrash = HomeTrashPath());
    ~CCleanupJob() override;

    int Run() override;
    std::string GetCurrentFolder() const override;
    int GetError() const override { return 0; }
    std::uint64_t GetFoldersCounted() const override { return m_Remover.GetFoldersRemoved(); }
    std::uint64_t GetFilesCounted() const override { return m_Remover.GetFilesRemoved(); }
    std::uint64_t GetUsedCounted() const override { return m_Remover.GetBytesFreed(); }
    std::string GetCountsText() const override;

    const std::vector<RemovalItem>& GetItems() const { return m_vItems; }
    // One per item once the job has ended; items not reached are Refused.
    const std::vector<RemovalOutcome>& GetOutcomes() const { return m_vOutcomes; }
    std::vector<RemovalError> TakeErrors() { return m_Remover.TakeErrors(); }
    bool WasCancelled() const { return m_bCancelled; }
    // Items refused for want of a trash on their volume.
    std::vector<RemovalItem> GetItemsWithoutTrash() const { return m_vNoTrash; }
    const CRemover& GetRemover() const { return m_Remover; }
    // For tests: the remover's hook (see CRemover::m_fnBeforeOpen).
    CRemover& Remover() { return m_Remover; }

private:
    std::vector<RemovalItem> m_vItems;
    std::vector<RemovalOutcome> m_vOutcomes;
    std::vector<RemovalItem> m_vNoTrash;
    CRemover m_Remover;
    std::atomic<std::uint64_t> m_nItemsDone{0};
    std::atomic<bool> m_bCancelled{false};
    mutable std::mutex m_mtxCurrent;
    std::string m_strCurrent;
};
