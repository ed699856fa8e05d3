#include "scan/DriveScan.h"

#include <utility>

CDriveScan::CDriveScan(std::string root, CSortableTree* tree)
    : m_strRoot(std::move(root)), m_pTree(tree) {}

CDriveScan::~CDriveScan() = default;

int CDriveScan::Run() {
    // Placeholder until the walk lands.
    m_nProgress = 100;
    Notify(0, 0);
    return 0;
}

std::string CDriveScan::GetCurrentFolder() const {
    std::lock_guard guard(m_csCurrentFolder);
    return m_szCurrentFolder;
}

FolderTotals CDriveScan::ScanFolder(const std::string&, CSortableTree*, const CTreeIterator&) {
    return {};
}
