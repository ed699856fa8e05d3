#pragma once

#include "model/Tree.h"
#include "platform/fs/SystemFileSystem.h"
#include "scan/DriveScan.h"

#include <gtest/gtest.h>
#include <memory>
#include <string>

namespace testfs {

// A one-worker scan of `root` into a new tree, as the tests that change the
// disk afterwards compare against.
inline std::unique_ptr<CSortableTree> ScanFolder(const std::string& root) {
    auto tree = std::make_unique<CSortableTree>();
    const std::unique_ptr<CFileSystem> fileSystem = MakeSystemFileSystem();
    CDriveScan scan(root, tree.get(), fileSystem.get(), 1);
    EXPECT_EQ(scan.Run(), 0);
    return tree;
}

// The record of the folder at `path`; a test failure and null when the tree
// has none.
inline const FolderInfo* FindFolder(const CSortableTree& tree, const std::string& path) {
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        if (it.GetData()->GetPath() == path)
            return it.GetData();
    ADD_FAILURE() << "not in the tree: " << path;
    return nullptr;
}

} // namespace testfs
