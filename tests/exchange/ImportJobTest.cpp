#include "exchange/ScanFileJobs.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <string>

namespace {

// The desktop program's import: the counts it shows are of folders read, as
// a scan's are, and the files are kept, as the desktop program keeps them.
TEST(ImportJobTest, CountsFoldersReadAndKeepsTheFiles) {
    testfs::TempFolder folder;
    const std::string file =
        folder.Write("scan.json", "[1,2,{},[{\"name\":\"/r\"},"
                                  "{\"name\":\"a\",\"asize\":3,\"dsize\":4096},"
                                  "[{\"name\":\"locked\",\"read_error\":true}],"
                                  "{\"name\":\"mnt\",\"excluded\":\"otherfs\"},"
                                  "[{\"name\":\"sub\"},{\"name\":\"b\",\"asize\":5}]]]");
    CSortableTree tree;
    CImportJob job(file, &tree);
    ASSERT_EQ(job.Run(), 0) << job.GetErrorText();
    EXPECT_EQ(tree.GetNodeCount(), 4u); // the marked folders are rows too
    EXPECT_EQ(job.GetFoldersCounted(), 2u);
    EXPECT_EQ(job.GetFilesCounted(), 2u);
    EXPECT_EQ(job.GetUsedCounted(), 4096u);
    ASSERT_EQ(tree.Begin().GetData()->GetFiles().size(), 1u);
    EXPECT_EQ(tree.Begin().GetData()->GetFiles()[0].GetName(), "a");
}

} // namespace
