#include "views/FolderRows.h"

void SortFolders(CSortableTree& tree, SortKey key, bool lowerFirst) {
    tree.SortChildren(key);
    tree.SortList(key, lowerFirst);
}

bool FolderCellShowsPath(const FolderInfo& folder, std::int32_t depth, FolderOrder order) {
    return order == FolderOrder::SortedList || (order == FolderOrder::SortedTree && depth == 0) ||
           folder.GetName().empty();
}
