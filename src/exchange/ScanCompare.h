#pragma once

#include "model/Tree.h"

#include <cstdint>
#include <string>
#include <vector>

// One folder whose figures differ between two scans of the same tree.
struct CompareRow {
    enum State { Changed, Appeared, Vanished };

    std::string m_strPath; // under the new scan's root (the old one's for a vanished folder)
    std::uint64_t m_nOldUsed = 0;
    std::uint64_t m_nNewUsed = 0;
    State m_nState = Changed;

    bool Grew() const { return m_nNewUsed >= m_nOldUsed; }
    // The size of the difference; Grew() gives its sign.
    std::uint64_t Difference() const {
        return Grew() ? m_nNewUsed - m_nOldUsed : m_nOldUsed - m_nNewUsed;
    }
};

// The folders of two scans matched by their path below each scan's root (so
// a tree scanned on a server and its copy elsewhere compare), keeping those
// where any of the six figures differs, and those found in one scan only.
// Ordered by growth of the used size, largest first, shrinking last; equal
// growth by path.
// A path that names more than one folder in a scan (a scan file can hold
// siblings of the same name) is compared by its first folder only; the
// paths of the others go to `oldDuplicates` and `newDuplicates` (in the
// scan's order, as often as they repeat), when given.
std::vector<CompareRow> CompareScans(const CSortableTree& oldScan, const CSortableTree& newScan,
                                     std::vector<std::string>* oldDuplicates = nullptr,
                                     std::vector<std::string>* newDuplicates = nullptr);

// "TEXT" as the name of a compare state: changed, appeared or vanished.
const char* CompareStateName(CompareRow::State state);
