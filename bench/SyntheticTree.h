#pragma once

#include "model/Tree.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

// The folders of a synthetic tree in the scan's order (each folder, then its
// subfolders' subtrees), each with the index of its parent (-1 for the top).
struct SyntheticFolder {
    FolderInfo info;
    std::ptrdiff_t parent;
};

// About `folders` deterministic folders: fan-out from none to a few hundred,
// at most a dozen levels deep, names of 4 to 20 characters, random figures.
std::vector<SyntheticFolder> PlanSyntheticTree(std::size_t folders, std::uint64_t seed = 1);

// Inserts the planned folders in order, as the scan does.
std::unique_ptr<CSortableTree> BuildTree(const std::vector<SyntheticFolder>& plan);

inline std::unique_ptr<CSortableTree> BuildSyntheticTree(std::size_t folders,
                                                         std::uint64_t seed = 1) {
    return BuildTree(PlanSyntheticTree(folders, seed));
}
