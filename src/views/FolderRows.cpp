/*
 * Chooses between the tree's name sorts and its key sorts, for the child vectors and the flat
 * list, and decides which rows are labelled by path.
 */
#include "views/FolderRows.h"

void SortFolders(CSortableTree& tree, SortKey key, bool lowerFirst) {
    SortFolders(tree, key, lowerFirst, CNameCollation(), false);
}

void SortFolders(CSortableTree& tree, SortKey key, bool lowerFirst, const CNameCollation& names,
                 bool nameDescending) {
    // The child vectors take no `lowerFirst`: for keys other than the name it affects the flat
    // list alone.
    if (key == SORT_NAME)
        tree.SortChildrenByName(names, nameDescending);
    else
        tree.SortChildren(key);
    SortFolderList(tree, key, lowerFirst, names, nameDescending);
}

void SortFolderList(CSortableTree& tree, SortKey key, bool lowerFirst, const CNameCollation& names,
                    bool nameDescending) {
    if (key == SORT_NAME)
        tree.SortListByName(names, nameDescending, lowerFirst);
    else
        tree.SortList(key, lowerFirst);
}

bool FolderCellShowsPath(const FolderInfo& folder, std::int32_t depth, FolderOrder order) {
    // The root is named by its full path in every order, as the title names it.
    return order == FolderOrder::SortedList || depth == 0 || folder.GetName().empty();
}
