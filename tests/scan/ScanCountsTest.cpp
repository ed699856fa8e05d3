#include "scan/DriveScan.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

namespace {

// The running counts the progress display reads end at the tree's figures,
// with one thread and with several.
TEST(ScanCountsTest, CountsEndAtTheTreesFigures) {
    for (const std::size_t threads : {1u, 4u}) {
        SCOPED_TRACE(threads);
        testfs::TempFolder root;
        root.Folder("a");
        root.Folder("a/b");
        root.Folder("c");
        // Written, not sparse, so that they take blocks however used size is counted.
        root.Write("f1", std::string(5000, 'x'));
        root.Write("a/f2", "0123456789");
        root.Write("a/b/f3", "1");
        root.Write("a/b/f4", std::string(70000, 'y'));

        CSortableTree tree;
        CDriveScan scan(root.Path(), &tree, nullptr, threads);
        EXPECT_EQ(scan.GetFoldersCounted(), 0u);
        scan.Run();

        EXPECT_EQ(scan.GetFoldersCounted(), 4u);
        EXPECT_EQ(scan.GetFoldersCounted(), tree.GetNodeCount());
        EXPECT_EQ(scan.GetFilesCounted(), 4u);
        ASSERT_FALSE(tree.IsEmpty());
        EXPECT_EQ(scan.GetUsedCounted(), tree.Begin().GetData()->m_nUsedSize);
        EXPECT_GT(scan.GetUsedCounted(), 0u);
    }
}

} // namespace
