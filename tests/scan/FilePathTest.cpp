/*
 * Pins down how CFilePath fills its four strings, either joined from a directory and a name or
 * split from one full path, with a null path giving empty strings. Both routes take the extension
 * from the whole path, as the text after its last dot, even when that dot lies in a folder's name.
 */
#include "scan/FilePath.h"

#include "support/NativePath.h"

#include <gtest/gtest.h>

namespace {

struct Split {
    const char* m_pFull;
    const char* m_pDirectory;
    const char* m_pName;
    const char* m_pExtension;
};

TEST(FilePathTest, Combine) {
    struct Case {
        const char* m_pDirectory;
        const char* m_pName;
        const char* m_pFull;
        const char* m_pExtension;
    };
    // A separator is added unless the directory already ends in one, so an empty directory still
    // gives "/name" and an empty name leaves "/a/".
    const Case cases[] = {
        {"/usr", "share", "/usr/share", ""},
        {"/", "usr", "/usr", ""}, // no doubled separator after the root
        {"/usr/", "lib", "/usr/lib", ""},
        {"/home/me", "*", "/home/me/*", ""},
        {"/srv/my.data", "notes", "/srv/my.data/notes", "data/notes"},
        {"/tmp", "archive.tar.gz", "/tmp/archive.tar.gz", "gz"},
        {"", "name", "/name", ""},
        {"/a", "", "/a/", ""},
    };
    for (const Case& c : cases) {
        const CFilePath path(Native(c.m_pDirectory), c.m_pName);
        EXPECT_EQ(path.m_strFullPath, Native(c.m_pFull)) << c.m_pDirectory << " + " << c.m_pName;
        // The directory stays as passed in: "/usr/" keeps its final separator here, while
        // splitting "/usr/" gives "/usr".
        EXPECT_EQ(path.m_strDirectory, Native(c.m_pDirectory));
        EXPECT_EQ(path.m_strName, c.m_pName);
        // Native is needed here too, since an extension such as "data/notes" can hold a separator.
        EXPECT_EQ(path.m_strExtension, Native(c.m_pExtension));
    }
}

TEST(FilePathTest, SetFullPathSplits) {
    // The cut is at the last separator, which goes to neither side: "/usr/" has an empty name, and
    // "/" leaves both parts empty.
    const Split cases[] = {
        {"/usr", "", "usr", ""},
        {"/usr/lib/x86", "/usr/lib", "x86", ""},
        {"/srv/my.docs/notes", "/srv/my.docs", "notes", "docs/notes"}, // dot in the folder part
        {"/srv/readme.txt", "/srv", "readme.txt", "txt"},
        {"/usr/", "/usr", "", ""},
        {"name", "", "name", ""},
        {"/", "", "", ""},
        {"", "", "", ""},
        {"/odd/new\nline\xff", "/odd", "new\nline\xff", ""},
    };
    // Reuse shows up stale fields: "txt" from "/srv/readme.txt" must be gone once "/usr/" is set.
    CFilePath path(nullptr);
    for (const Split& c : cases) {
        path.SetFullPath(std::string_view(c.m_pFull)); // one object, reused
        EXPECT_EQ(path.m_strFullPath, c.m_pFull);
        EXPECT_EQ(path.m_strDirectory, c.m_pDirectory) << c.m_pFull;
        EXPECT_EQ(path.m_strName, c.m_pName) << c.m_pFull;
        EXPECT_EQ(path.m_strExtension, c.m_pExtension) << c.m_pFull;
    }
}

TEST(FilePathTest, NullPathGivesEmptyFields) {
    const CFilePath path(static_cast<const char*>(nullptr));
    EXPECT_TRUE(path.m_strFullPath.empty());
    EXPECT_TRUE(path.m_strName.empty());
    EXPECT_TRUE(path.m_strDirectory.empty());
    EXPECT_TRUE(path.m_strExtension.empty());
    // Filled first, with name "b.c" and extension "c", so that empty fields afterwards prove null
    // clears them.
    CFilePath reused("/a/b.c");
    reused.SetFullPath(static_cast<const char*>(nullptr));
    EXPECT_TRUE(reused.m_strFullPath.empty());
    EXPECT_TRUE(reused.m_strName.empty());
    EXPECT_TRUE(reused.m_strExtension.empty());
}

} // namespace
