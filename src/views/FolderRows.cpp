#include "views/FolderRows.h"

void SortFolders(CSortableTree& tree, SortKey key, bool lowerFirst) {
    tree.SortChildren(key);
    tree.SortList(key, lowerFirst);
}

bool FolderCellShowsPath(const FolderInfo& folder, std::int32_t depth, FolderOrder order) {
    // The root is named by its full path in every order, as the title names it.
    return order == FolderOrder::SortedList || depth == 0 || folder.GetName().empty();
}
