#pragma once

#include "model/Tree.h"

#include <QString>
#include <memory>
#include <string>
#include <vector>

class CFolderTreeList;
class QTableView;

// A small scanned tree, in scan order:
//   /r            size 1624, 3 folders
//     /r/a        size  101, 9 files, 2 folders
//       /r/a/a1   size   60, 1 folder
//         /r/a/a1/x
//       /r/a/a2   size   40
//     /r/b        size  500, 1 file
//     /r/c        size 1023, 7 files
// By size the root's children are c, b, a; by files a, c, b.
std::unique_ptr<CSortableTree> MakeSmallTree();

// Texts of column `column` of every row of a table view.
std::vector<std::string> ColumnTexts(const QTableView& view, int column = 0);
// One character per row of the tree list: '+' collapsed, '-' expanded.
std::string Glyphs(const CFolderTreeList& list);
