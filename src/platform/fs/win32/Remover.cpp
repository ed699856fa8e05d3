// Removing files on Windows needs a walk of its own (handles opened without
// following reparse points, the Recycle Bin through the shell); until it is
// built, every item is refused with that reason and nothing is touched.
#include "platform/fs/posix/Remover.h"

#include <utility>

CRemover::CRemover(Mode mode, std::string homeTrash, const std::atomic<bool>* cancel)
    : m_Mode(mode), m_strHomeTrash(std::move(homeTrash)), m_pCancel(cancel) {}

std::vector<RemovalError> CRemover::TakeErrors() {
    std::lock_guard guard(m_mtxErrors);
    return std::exchange(m_vErrors, {});
}

void CRemover::Fail(const std::string& path, const std::string& reason) {
    std::lock_guard guard(m_mtxErrors);
    m_vErrors.push_back({path, reason});
}

RemovalOutcome CRemover::Remove(const RemovalItem& item) {
    m_bNoTrash = false;
    if (item.m_pFolder == nullptr)
        return RemovalOutcome::Refused;
    std::string path = item.m_pFolder->GetPath();
    if (!item.m_strFileName.empty())
        path += "\\" + item.m_strFileName;
    Fail(path, "removing files is not available in the Windows build");
    return RemovalOutcome::Refused;
}
