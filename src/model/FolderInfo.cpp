#include "model/FolderInfo.h"

#include "model/PathSeparator.h"

namespace {

bool NeedsSeparator(const std::string& prefix) {
    return prefix.empty() || prefix.back() != kPathSeparator;
}

} // namespace

std::string FolderInfo::GetPath() const {
    if (m_pParent == nullptr)
        return m_strName;
    std::string path;
    AppendPath(path);
    return path;
}

void FolderInfo::AppendPath(std::string& out) const {
    if (m_pParent == nullptr) {
        out += m_strName;
        return;
    }
    // Measured first, then filled from the end: one allocation at any depth.
    std::size_t length = 0;
    const FolderInfo* top = this;
    for (; top->m_pParent != nullptr; top = top->m_pParent)
        length += top->m_strName.size() + 1;
    const bool topSeparator = NeedsSeparator(top->m_strName);
    length += top->m_strName.size() - (topSeparator ? 0 : 1);

    const std::size_t start = out.size();
    out.resize(start + length);
    char* const path = out.data() + start;
    std::size_t end = length;
    for (const FolderInfo* record = this; record != top; record = record->m_pParent) {
        end -= record->m_strName.size();
        record->m_strName.copy(path + end, record->m_strName.size());
        path[--end] = kPathSeparator;
    }
    // A root that ends with a separator shares it with its first child.
    top->m_strName.copy(path, end);
}
