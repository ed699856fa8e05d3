/*
 * Matches the folders of two scans by path relative to each root and lists the differences as
 * sorted rows. The old scan fills a map from relative path to its folder record; the new scan is
 * then looked up in it, and each entry is set to null once used. Whatever is still non-null at the
 * end exists only in the old scan. The map borrows the old tree's records, so that tree must stay
 * unchanged during the call.
 */
#include "exchange/ScanCompare.h"

#include "model/PathSeparator.h"

#include <algorithm>
#include <string_view>
#include <unordered_map>

namespace {

std::string RootPath(const CSortableTree& tree) {
    return tree.IsEmpty() ? std::string() : tree.Begin().GetData()->GetPath();
}

// The part of `path` below `root`, without a leading separator; "" for the root.
std::string_view Below(std::string_view path, std::string_view root) {
    // Cuts by length without comparing text, so `path` must begin with `root`. With '/' as
    // separator, "/srv/a" below "/srv" and "/a" below "/" both give "a".
    path.remove_prefix(std::min(root.size(), path.size()));
    if (!path.empty() && path.front() == kPathSeparator)
        path.remove_prefix(1);
    return path;
}

std::string Join(std::string_view root, std::string_view relative) {
    std::string path(root);
    if (!relative.empty()) {
        // A root that already ends in a separator gets no second one: "/" and "a" give "/a".
        if (path.empty() || path.back() != kPathSeparator)
            path += kPathSeparator;
        path += relative;
    }
    return path;
}

bool SameFigures(const FolderInfo& a, const FolderInfo& b) {
    return a.m_nFileCount == b.m_nFileCount && a.m_nFolderCount == b.m_nFolderCount &&
           a.m_nSize == b.m_nSize && a.m_nUsedSize == b.m_nUsedSize &&
           a.m_nFilesSize == b.m_nFilesSize && a.m_nFilesUsedSize == b.m_nFilesUsedSize;
}

// Larger growth first: every growth before every shrink, a small shrink
// before a large one.
bool GrowsMore(const CompareRow& a, const CompareRow& b) {
    // Equal used sizes count as grown with difference 0, so changes of +50, +5, 0, -5, -50 sort in
    // that order.
    if (a.Grew() != b.Grew())
        return a.Grew();
    if (a.Difference() != b.Difference())
        return a.Grew() ? a.Difference() > b.Difference() : a.Difference() < b.Difference();
    return a.m_strPath < b.m_strPath;
}

void Note(std::vector<std::string>* paths, const std::string& path) {
    if (paths != nullptr)
        paths->push_back(path);
}

} // namespace

std::vector<CompareRow> CompareScans(const CSortableTree& oldScan, const CSortableTree& newScan,
                                     std::vector<std::string>* oldDuplicates,
                                     std::vector<std::string>* newDuplicates) {
    const std::string oldRoot(RootPath(oldScan));
    const std::string newRoot(RootPath(newScan));

    // Paths are kept by value: a record may compose its path on each call.
    std::unordered_map<std::string, const FolderInfo*> oldFolders;
    oldFolders.reserve(oldScan.GetNodeCount());
    for (CVectorIterator it = oldScan.ListBegin(); it != oldScan.ListEnd(); ++it) {
        const FolderInfo* info = it.GetData();
        const std::string path = info->GetPath();
        // emplace leaves an existing entry alone, so the first folder of a repeated path is the
        // one compared.
        if (!oldFolders.emplace(std::string(Below(path, oldRoot)), info).second)
            Note(oldDuplicates, path);
    }

    std::vector<CompareRow> rows;
    for (CVectorIterator it = newScan.ListBegin(); it != newScan.ListEnd(); ++it) {
        const FolderInfo* info = it.GetData();
        const std::string path = info->GetPath();
        // A path met already in this scan is marked by a null entry.
        const auto [found, appeared] =
            oldFolders.try_emplace(std::string(Below(path, newRoot)), nullptr);
        if (appeared) {
            rows.push_back({path, 0, info->m_nUsedSize, CompareRow::Appeared});
            continue;
        }
        if (found->second == nullptr) {
            Note(newDuplicates, path);
            continue;
        }
        if (!SameFigures(*found->second, *info))
            rows.push_back(
                {path, found->second->m_nUsedSize, info->m_nUsedSize, CompareRow::Changed});
        // The null also sends a later folder of the same path to `newDuplicates`.
        found->second = nullptr; // matched: gone from the old scan's folders left
    }
    // An empty new scan has no root path, so its vanished rows keep the old root.
    for (const auto& [relative, info] : oldFolders)
        if (info != nullptr)
            rows.push_back({Join(newRoot.empty() ? oldRoot : newRoot, relative), info->m_nUsedSize,
                            0, CompareRow::Vanished});
    // The map yields vanished folders in no fixed order; sorting settles it.
    std::sort(rows.begin(), rows.end(), GrowsMore);
    return rows;
}

const char* CompareStateName(CompareRow::State state) {
    switch (state) {
    case CompareRow::Appeared:
        return "appeared";
    case CompareRow::Vanished:
        return "vanished";
    case CompareRow::Changed:
        break;
    }
    return "changed";
}
