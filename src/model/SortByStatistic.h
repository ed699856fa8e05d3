#pragma once

#include "model/SortKey.h"
#include "model/TreeNode.h"

#include <span>

inline bool IsValidSortKey(SortKey key) {
    return key >= SORT_SUBFOLDERS && key <= SORT_LAST_CHANGE;
}

// Orders `nodes` by the statistic of `key`, largest first; with `lowerFirst`,
// grouped by branch count from smallest to largest first. An in-place heap
// sort with fixed sift steps: the order of equal entries is part of the
// result (four equal entries a, b, c, d end as b, d, a, c). Keys outside
// 0..6, the name among them, change nothing.
void SortByStatistic(std::span<CTreeNode*> nodes, SortKey key, bool lowerFirst);
