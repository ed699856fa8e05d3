/*
 * Checks how a FolderInfo yields its path and its name. A root holds its whole path through
 * SetPath, a record below it holds just its own name and a pointer to its parent, and GetPath
 * joins them from the root down.
 */
#include "model/FolderInfo.h"

#include "support/NativePath.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// A chain of records below a root, each holding only its own name.
std::vector<FolderInfo> Chain(const std::string& root, const std::vector<std::string>& names) {
    // Sized in full before any parent is linked: growing the vector later would move the records
    // and leave the m_pParent pointers dangling.
    std::vector<FolderInfo> chain(names.size() + 1);
    chain[0].SetPath(root);
    for (std::size_t i = 0; i < names.size(); ++i) {
        chain[i + 1].m_strName = names[i];
        chain[i + 1].m_pParent = &chain[i];
    }
    // Returned by elision or move, so the records keep their addresses and the parent pointers
    // stay good. A copy would point into the old vector.
    return chain;
}

TEST(FolderInfoTest, PathsAreComposedWithOneSeparator) {
    struct Case {
        std::string m_strRoot;
        std::vector<std::string> m_vNames;
        std::string m_strPath;
    };
    const Case cases[] = {
        {"/", {"usr", "lib"}, "/usr/lib"},
        {"/data", {"a"}, "/data/a"},
        {"/data/", {"a", "b"}, "/data/a/b"}, // a root given with its separator
        {"relative", {"x"}, "relative/x"},
        {"", {"x"}, "/x"},
        {"/r", {"new\nline", "back\\slash"}, "/r/new\nline/back\\slash"},
        {"/r", {}, "/r"},
    };
    for (const Case& c : cases) {
        const auto chain = Chain(Native(c.m_strRoot), c.m_vNames);
        EXPECT_EQ(chain.back().GetPath(), Native(c.m_strPath)) << c.m_strRoot;
    }
}

TEST(FolderInfoTest, NamesAreTheOwnNameOrTheRootsLastComponent) {
    const auto chain = Chain("/", {"usr", "lib"});
    EXPECT_EQ(chain[0].GetName(), "");
    EXPECT_EQ(chain[1].GetName(), "usr");
    EXPECT_EQ(chain[2].GetName(), "lib");
    FolderInfo root;
    root.SetPath("/home/user");
    EXPECT_EQ(root.GetName(), "user");
    root.SetPath("plain");
    EXPECT_EQ(root.GetName(), "plain");
}

// The path of a deep record is composed in one piece, whatever the depth.
TEST(FolderInfoTest, DeepChainsComposeTheirWholePath) {
    const std::vector<std::string> names(3000, std::string(255, 'n'));
    const auto chain = Chain(Native("/top"), names);
    const std::string path = chain.back().GetPath();
    // Four characters of root, then a separator and 255 characters for each of the 3000 names: 4 +
    // 3000 * 256 = 768004.
    EXPECT_EQ(path.size(), 4u + 3000u * 256u);
    EXPECT_EQ(path.substr(0, 5), Native("/top/"));
    EXPECT_EQ(path.find(Native("//")), std::string::npos);
}

} // namespace
