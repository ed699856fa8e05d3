/*
 * Supplies the view tests with one small tree of known figures and with two helpers that turn what
 * a view shows into plain strings, ready to compare with expected values.
 */
#include "ViewTestTrees.h"

#include "views/FolderTreeList.h"
#include "views/TreeListModel.h"

#include <QTableView>

namespace {

// The other sizes are derived from `size`: 101 gives 202 used, 50 in files (the half is rounded
// down) and 101 used by files.
FolderInfo Folder(const char* path, std::uint64_t size, std::uint32_t files,
                  std::uint32_t folders) {
    FolderInfo info;
    info.SetPath(path);
    info.m_nSize = size;
    info.m_nUsedSize = size * 2;
    info.m_nFilesSize = size / 2;
    info.m_nFilesUsedSize = size;
    info.m_nFileCount = files;
    info.m_nFolderCount = folders;
    return info;
}

} // namespace

// Each folder is inserted after its parent, whose iterator it needs.
std::unique_ptr<CSortableTree> MakeSmallTree() {
    auto tree = std::make_unique<CSortableTree>();
    const CTreeIterator root = tree->InsertChild(CTreeIterator(), Folder("/r", 1624, 0, 3));
    const CTreeIterator a = tree->InsertChild(root, Folder("/r/a", 101, 9, 2));
    const CTreeIterator a1 = tree->InsertChild(a, Folder("/r/a/a1", 60, 0, 1));
    tree->InsertChild(a1, Folder("/r/a/a1/x", 0, 0, 0));
    tree->InsertChild(a, Folder("/r/a/a2", 40, 0, 0));
    tree->InsertChild(root, Folder("/r/b", 500, 1, 0));
    tree->InsertChild(root, Folder("/r/c", 1023, 7, 0));
    return tree;
}

std::vector<std::string> ColumnTexts(const QTableView& view, int column) {
    std::vector<std::string> texts;
    const QAbstractItemModel* model = view.model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.push_back(model->index(row, column).data().toString().toStdString());
    return texts;
}

// Collapsed children have no character of their own if the list gives them no row; a row that is
// not collapsed, with or without children, gives '-'.
std::string Glyphs(const CFolderTreeList& list) {
    std::string glyphs;
    for (int row = 0; row < list.GetRowCount(); ++row)
        glyphs += list.GetItem(list.GetRowItem(row)).m_bCollapsed ? '+' : '-';
    return glyphs;
}
