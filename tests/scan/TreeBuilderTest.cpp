#include "scan/TreeBuilder.h"

#include "FakeFileSystem.h"
#include "scan/DriveScan.h"
#include "scan/EntrySink.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

using testfs::TempFolder;

// Feeds the walk's entries, in pre-order, to a builder: what an importer does.
class CBuildingSink : public CEntrySink {
public:
    explicit CBuildingSink(CTreeBuilder& builder) : m_Builder(builder) {}
    void BeginFolder(std::string_view name, const FolderEntry&) override {
        FolderInfo record;
        record.m_strName.assign(name);
        m_Builder.BeginFolder(record, 0);
    }
    void AddFile(std::string_view name, const FileFigures& file) override {
        m_Builder.AddFile(name, file);
    }
    void AddUnwalkedFolder(std::string_view name, UnwalkedReason reason, std::uint64_t) override {
        m_Builder.AddUnwalked(name, reason);
    }
    void EndFolder() override { m_Builder.EndFolder(); }

private:
    CTreeBuilder& m_Builder;
};

// What both ways in decide: figures, branch counts, marks and kept files, in
// pre-order and in each child vector's order.
std::string Dump(const CSortableTree& tree) {
    std::ostringstream out;
    for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it) {
        const FolderInfo& info = *it.GetData();
        out << it.m_nDepth << ' ' << info.GetPath() << ' ' << info.m_nSize << ' '
            << info.m_nUsedSize << ' ' << info.m_nFilesSize << ' ' << info.m_nFilesUsedSize << ' '
            << info.m_nFolderCount << ' ' << info.m_nFileCount << ' '
            << it.GetNode()->m_nBranchCount << ' ' << static_cast<int>(info.m_nUnwalked) << '\n';
        for (const FileRecord& file : info.GetFiles())
            out << "  " << file.GetName() << ' ' << file.m_nSize << ' ' << file.m_bCounted << '\n';
        const CTreeIterator node(it.GetNode());
        for (CVectorIterator c = tree.ChildrenBegin(node); c != tree.ChildrenEnd(node); ++c)
            out << "  > " << c.GetData()->GetName() << '\n';
    }
    out << "list:";
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        out << ' ' << it.GetData()->GetPath();
    return out.str();
}

// The builder fed entry by entry builds the tree the walk builds from its
// listings: one set of rules, whichever way the folders come.
TEST(TreeBuilderTest, EntriesInPreorderGiveTheWalksTree) {
    TempFolder root;
    for (const char* folder : {"a", "a/b", "a/b/c", "a/empty", "d", "d/e", "locked", "mnt"})
        root.Folder(folder);
    root.File("top", 5000);
    root.File("a/b/c/deep", 70000);
    root.File("locked/hidden", 10);
    // Links met first in a folder's files, then below, then in a sibling.
    ASSERT_EQ(testfs::HardLink(root / "top", root / "a/b/again"), 0);
    ASSERT_EQ(testfs::HardLink(root / "a/b/c/deep", root / "d/e/later"), 0);
    ASSERT_EQ(testfs::HardLink(root / "a/b/c/deep", root / "a/b/c/same"), 0);
    for (const std::size_t threads : {1u, 4u}) {
        CFakeFileSystem fileSystem;
        fileSystem.m_setUnopenable = {"locked"};
        fileSystem.m_fnIdentity = [](const std::string& name, FolderIdentity& identity) {
            if (name == "mnt")
                identity.m_nDevice ^= 0x5a5a;
        };
        CSortableTree walked, built;
        CTreeBuilder builder(built, true);
        CBuildingSink sink(builder);
        CDriveScan scan(root.Path(), &walked, &fileSystem, threads);
        scan.SetEntrySink(&sink);
        ASSERT_EQ(scan.Run(), 0);
        builder.Finish();
        ASSERT_FALSE(built.IsEmpty());
        EXPECT_EQ(Dump(built), Dump(walked)) << threads << " threads";
        EXPECT_EQ(walked.Begin().GetData()->m_nSize, 5000u + 70000u);
    }
}

// A scan file may list a folder's files after its subfolders, as ncdu does:
// the walk's rule still holds (a folder's files before its subfolders), not
// the order of the calls. A name whose sizes the source says count elsewhere
// adds nothing, even where it comes first.
TEST(TreeBuilderTest, LinkedFilesCountAtTheWalksFirstEntryWhateverTheOrderOfTheCalls) {
    const auto linked = [](std::uint64_t inode, bool elsewhere = false) {
        FileFigures file;
        file.m_nSize = 10;
        file.m_nAllocated = 4096;
        file.m_nDevice = 1;
        file.m_nInode = inode;
        file.m_bLinked = true;
        file.m_nLinks = 2;
        return std::pair{file, elsewhere};
    };
    CSortableTree tree;
    CTreeBuilder builder(tree, true);
    FolderInfo root, sub;
    root.m_strName = "/r";
    sub.m_strName = "s";
    builder.BeginFolder(root, 0);
    builder.BeginFolder(sub, 0);
    for (const auto& [name, entry] :
         {std::pair{"first-in-file", linked(5)}, std::pair{"marked", linked(6, true)}})
        builder.AddFile(name, entry.first, entry.second);
    builder.EndFolder();
    builder.AddFile("after-s", linked(5).first);
    builder.AddFile("plain", linked(6).first);
    builder.EndFolder();
    builder.Finish();
    ASSERT_FALSE(tree.IsEmpty());
    const FolderInfo& top = *tree.Begin().GetData();
    const FolderInfo& s = *tree.ChildrenBegin(tree.Begin()).GetData();
    EXPECT_EQ(top.m_nFilesSize, 20u); // after-s and plain
    EXPECT_EQ(top.m_nSize, 20u);
    EXPECT_EQ(top.m_nUsedSize, 8192u);
    EXPECT_EQ(top.m_nFileCount, 2u);
    EXPECT_EQ(s.m_nSize, 0u);
    EXPECT_EQ(s.m_nFileCount, 2u);
    std::string counted;
    for (const FolderInfo* info : {&top, &s})
        for (const FileRecord& file : info->GetFiles())
            counted += std::string(file.GetName()) + (file.m_bCounted ? "+ " : "- ");
    EXPECT_EQ(counted, "after-s+ plain+ first-in-file- marked- ");
}

} // namespace
