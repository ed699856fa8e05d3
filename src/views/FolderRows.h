#pragma once

#include "model/FolderInfo.h"
#include "model/SortByName.h"
#include "model/SortKey.h"
#include "model/Tree.h"

#include <cstdint>
#include <string_view>
#include <vector>

// The three orders a tree is listed in. One walk serves every output: the
// program's lists and the scan tool's table and tab-separated rows.
enum class FolderOrder {
    SortedList,    // every folder in the order of the flat list, depth 0
    SortedTree,    // pre-order over the sorted child vectors
    ScanOrderTree, // pre-order in insertion (scan) order
};

// Puts a tree in the order of `key` and `lowerFirst`, the child vectors and
// the flat list. Sort a tree once only: the heap sort reorders equal folders
// on every pass, so a second sort would show ties differently.
// SORT_NAME orders by name ascending in byte order.
void SortFolders(CSortableTree& tree, SortKey key, bool lowerFirst);
// The same with SORT_NAME in the order of `names`, ascending or
// `nameDescending`.
void SortFolders(CSortableTree& tree, SortKey key, bool lowerFirst, const CNameCollation& names,
                 bool nameDescending);
// Orders the flat list only, as SortFolders does.
void SortFolderList(CSortableTree& tree, SortKey key, bool lowerFirst, const CNameCollation& names,
                    bool nameDescending);

// Whether a row's folder cell shows the folder's path: in the list and at
// the root of both trees (one name for the root everywhere), and for a
// folder such as "/" that has no name.
// Other rows show the folder's name.
bool FolderCellShowsPath(const FolderInfo& folder, std::int32_t depth, FolderOrder order);

// Calls use(text) with the text of a row's folder cell (raw file-system
// bytes) and returns what it returns. The text lives only for that call, so
// the path need not be kept in the record as one string.
template <typename Use>
decltype(auto) UseFolderCellText(const FolderInfo& folder, std::int32_t depth, FolderOrder order,
                                 Use&& use) {
    if (FolderCellShowsPath(folder, depth, order))
        return use(std::string_view(folder.GetPath()));
    return use(folder.GetName());
}

// Calls visit(folder, depth) for every row of `tree` in `order`, until it
// returns false. The tree walks use a stack of their own, so a deep chain of
// folders cannot exhaust the call stack. For the sorted tree the tree must
// have been sorted (or have the child vectors of its scan).
template <typename Visit>
void VisitFolderRows(const CSortableTree& tree, FolderOrder order, Visit&& visit) {
    if (tree.IsEmpty())
        return;
    switch (order) {
    case FolderOrder::SortedList:
        for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
            if (!visit(static_cast<const FolderInfo&>(*it.GetData()), std::int32_t{0}))
                return;
        return;
    case FolderOrder::ScanOrderTree:
        for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it)
            if (!visit(static_cast<const FolderInfo&>(*it.GetData()), it.m_nDepth))
                return;
        return;
    case FolderOrder::SortedTree: {
        const CTreeIterator root = tree.Begin();
        if (!visit(static_cast<const FolderInfo&>(*root.GetData()), std::int32_t{0}))
            return;
        struct Level {
            CVectorIterator m_it;
            CVectorIterator m_end;
        };
        std::vector<Level> levels;
        levels.push_back({tree.ChildrenBegin(root), tree.ChildrenEnd(root)});
        while (!levels.empty()) {
            Level& level = levels.back();
            if (level.m_it == level.m_end) {
                levels.pop_back();
                continue;
            }
            const CTreeIterator child(level.m_it.GetNode());
            ++level.m_it;
            if (!visit(static_cast<const FolderInfo&>(*child.GetData()),
                       static_cast<std::int32_t>(levels.size())))
                return;
            levels.push_back({tree.ChildrenBegin(child), tree.ChildrenEnd(child)});
        }
        return;
    }
    }
}
