// Save Scan's job on any system: the file written from a scanned tree, or
// from a tree read from a scan file, is the one the walk streams.
#include "exchange/NcduWriter.h"
#include "exchange/ScanFileJobs.h"
#include "scan/DriveScan.h"
#include "support/ExportText.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

using testexport::WithoutTimestamp;

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The export the walk streams of `root` into `file`, as the tool makes it.
bool StreamExport(const std::string& root, const std::string& file, std::size_t threads) {
    std::FILE* out = std::fopen(file.c_str(), "wb");
    if (out == nullptr)
        return false;
    bool written = false;
    {
        CSortableTree tree;
        CNcduWriter writer(out, 0);
        CDriveScan scan(root, &tree, nullptr, threads);
        scan.SetKeepFiles(false);
        scan.SetEntrySink(&writer);
        scan.Run();
        written = scan.GetError() == 0 && !tree.IsEmpty() && writer.Finish();
    }
    std::fclose(out);
    return written;
}

TEST(ExportJobTest, TheSavedTreeIsTheStreamedExport) {
    testfs::TempFolder root, out;
    root.Write("top", std::string(5000, 't'));
    root.Write("a/one", std::string(9000, 'o'));
    root.Write("a/b/two", "2");
    root.Write("a/b/empty", "");
    root.Write("names/caf\xc3\xa9 \"quoted\"", "3");
    root.Folder("a/none");
    // A file with a name in two folders: its identity goes into the file.
    std::filesystem::create_hard_link(root / "top", root / "a/b/again");
    for (const std::size_t threads : {1u, 3u}) {
        SCOPED_TRACE(std::to_string(threads) + " threads");
        const std::string streamed = out / "streamed.json";
        ASSERT_TRUE(StreamExport(root.Path(), streamed, threads));
        const std::string expected = WithoutTimestamp(ReadFile(streamed));
        ASSERT_NE(expected.find("\"again\""), std::string::npos);

        CSortableTree scanned;
        CDriveScan scan(root.Path(), &scanned, nullptr, threads);
        ASSERT_EQ(scan.Run(), 0);
        CExportJob save(scanned, out / "saved.json");
        ASSERT_EQ(save.Run(), 0) << save.GetErrorText();
        EXPECT_EQ(WithoutTimestamp(ReadFile(out / "saved.json")), expected);

        CSortableTree imported;
        CImportJob open(streamed, &imported);
        ASSERT_EQ(open.Run(), 0) << open.GetErrorText();
        CExportJob again(imported, out / "again.json");
        ASSERT_EQ(again.Run(), 0) << again.GetErrorText();
        EXPECT_EQ(WithoutTimestamp(ReadFile(out / "again.json")), expected);
    }
}

} // namespace
