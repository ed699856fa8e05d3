#pragma once

#include "model/TreeNode.h"

#include <cstddef>
#include <span>
#include <string>
#include <vector>

// How folder names compare in the sort by name. The model compares raw bytes;
// the program supplies the locale's collation in its place.
class CNameCollation {
public:
    virtual ~CNameCollation() = default;
    // The indexes of `texts` in ascending order. Texts that collate equal
    // must still come out in one fixed order (byte order does).
    virtual std::vector<std::size_t> Order(const std::vector<std::string>& texts) const;
};

// Orders `nodes` by name (by full path with `byPath`, as the flat list shows
// them), ascending or `descending`; with `lowerFirst`, grouped by branch count
// from smallest to largest first.
void SortByName(std::span<CTreeNode*> nodes, const CNameCollation& collation, bool byPath,
                bool descending, bool lowerFirst);
