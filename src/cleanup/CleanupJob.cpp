/*
 * Works through the picked items with one CRemover, keeping an outcome for each and publishing the
 * path in hand. The remover holds the address of the job's cancel flag, so one request reaches
 * both the loop and the removal under way. Run returns 0 even after a cancel or a refusal: the
 * outcomes and the cancelled flag tell what happened.
 */
#include "cleanup/CleanupJob.h"

#include "model/PathSeparator.h"
#include "views/Format.h"

CCleanupJob::CCleanupJob(CRemover::Mode mode, std::vector<RemovalItem> items, std::string homeTrash)
    : m_vItems(std::move(items)), m_Remover(mode, std::move(homeTrash), &m_bCancel) {}

CCleanupJob::~CCleanupJob() {
    // Called here because m_Remover and the strings Run uses are gone before the base destructor
    // runs.
    Stop();
}

int CCleanupJob::Run() {
    m_vOutcomes.assign(m_vItems.size(), RemovalOutcome::Refused);
    m_vNoTrash.clear();
    m_nItemsDone = 0;
    m_bCancelled = false;
    for (std::size_t i = 0; i < m_vItems.size(); ++i) {
        if (m_bCancel) {
            m_bCancelled = true;
            break;
        }
        const RemovalItem& item = m_vItems[i];
        {
            std::lock_guard guard(m_mtxCurrent);
            m_strCurrent = item.m_pFolder->GetPath();
            if (!item.m_strFileName.empty())
                m_strCurrent += kPathSeparator + item.m_strFileName;
        }
        NotifyProgress();
        m_vOutcomes[i] = m_Remover.Remove(item);
        if (m_vOutcomes[i] == RemovalOutcome::Refused && m_Remover.LastRefusalWasNoTrash())
            m_vNoTrash.push_back(item);
        m_nItemsDone = i + 1;
        // Whole percent, rounded down: three items give 33, 66, 100.
        m_nProgress = static_cast<int>((i + 1) * 100 / m_vItems.size());
        NotifyProgress();
    }
    // Catches a cancel that came during the last item, after the loop's own check.
    if (m_bCancel)
        m_bCancelled = true;
    return 0;
}

std::string CCleanupJob::GetCurrentFolder() const {
    std::lock_guard guard(m_mtxCurrent);
    return m_strCurrent;
}

std::string CCleanupJob::GetCountsText() const {
    return std::to_string(m_nItemsDone.load()) + " of " + std::to_string(m_vItems.size()) +
           " items, " + std::to_string(m_Remover.GetFilesRemoved()) + " files removed, " +
           FormatSize(m_Remover.GetBytesFreed()) + " freed";
}
