/*
 * Builds a small fixed tree for view tests from the top down. A child's record points at its
 * parent's record inside the tree, so a parent must be inserted before its children.
 */
#include "LinkedTree.h"

namespace {

CTreeIterator Add(CSortableTree& tree, const CTreeIterator& parent, const char* name,
                  std::uint64_t used, std::uint32_t folders = 0, std::uint32_t files = 0) {
    FolderInfo info;
    // Only the root is given a path; the others hold a bare name and reach the rest through their
    // parent.
    if (parent.GetNode() == nullptr)
        info.SetPath(name);
    else {
        info.m_strName = name;
        info.m_pParent = parent.GetData();
    }
    info.m_nUsedSize = used;
    info.m_nSize = used;
    info.m_nFolderCount = folders;
    info.m_nFileCount = files;
    return tree.InsertChild(parent, info);
}

} // namespace

std::unique_ptr<CSortableTree> MakeLinkedTree(const std::string& rootPath) {
    auto tree = std::make_unique<CSortableTree>();
    const CTreeIterator root = Add(*tree, CTreeIterator(), rootPath.c_str(), 1000, 2);
    // Add set both sizes to 1000; only m_nSize changes here, so the used sizes still add up.
    root.GetData()->m_nSize = 5ull << 50;
    const CTreeIterator big = Add(*tree, root, "big", 750, 2);
    Add(*tree, big, "b1", 500);
    Add(*tree, big, "b2", 250, 0, 1234567890);
    const CTreeIterator small = Add(*tree, root, "small", 250, 1);
    Add(*tree, small, "s1", 250);
    return tree;
}
