/*
 * Runs CWin32FileSystem on real folders made in a TempFolder and checks its listings, handles,
 * identities, volume figures and error codes. Folders are opened as integer handles, wrapped in
 * CFolderHandle and read through List, which turns the raw output of ReadFolder into something
 * easy to compare. Handles are declared after the file system and the temporary folder, so they
 * are destroyed before both. Where the file system cannot make hard links or keep odd names, the
 * test is skipped instead of failing.
 */
#include "platform/fs/win32/Win32FileSystem.h"

#include "platform/fs/FolderHandle.h"
#include "platform/fs/win32/WideText.h"
#include "support/TempFolder.h"

#include <windows.h>
#include <algorithm>
#include <atomic>
#include <gtest/gtest.h>
#include <map>

namespace {

using testfs::TempFolder;

// One folder's listing, independent of the order the file system gives: folder names sorted, files
// keyed by name. m_bListed tells a failed read from an empty folder.
struct Listing {
    bool m_bListed = false;
    std::vector<std::string> m_vFolders;
    std::map<std::string, FileFigures> m_mapFiles;
};

Listing List(CFileSystem& fileSystem, int folder) {
    std::vector<FileFigures> files;
    std::string folderNames;
    ListingDetails details;
    const std::atomic<bool> cancel{false};
    Listing listing;
    listing.m_bListed = fileSystem.ReadFolder(folder, files, folderNames, cancel, &details);
    // The names lie end to end, each closed by a NUL. For "sub\0sub2\0" `at` goes 0, 4, 9 and
    // stops at the size. The last NUL is required: without it find gives npos, and adding 1 wraps
    // `at` back to 0.
    for (std::size_t at = 0; at < folderNames.size(); at = folderNames.find('\0', at) + 1)
        listing.m_vFolders.push_back(folderNames.c_str() + at);
    std::size_t at = 0;
    // File names come in a separate string, in the same order as `files`, so both must advance
    // together: the n-th name belongs to the n-th figures.
    for (const FileFigures& file : files) {
        listing.m_mapFiles[details.m_strFileNames.c_str() + at] = file;
        at = details.m_strFileNames.find('\0', at) + 1;
    }
    std::sort(listing.m_vFolders.begin(), listing.m_vFolders.end());
    return listing;
}

TEST(Win32FileSystemTest, ListsFilesAndFoldersWithoutOpeningThem) {
    TempFolder root;
    root.Folder("sub");
    root.Folder("sub2");
    root.Write("a.txt", std::string(5000, 'x'));
    root.File("empty");
    CWin32FileSystem fileSystem;
    const CFolderHandle folder(fileSystem, fileSystem.OpenFolder(root.Path()));
    ASSERT_TRUE(folder);
    const Listing listing = List(fileSystem, folder.Get());
    ASSERT_TRUE(listing.m_bListed);
    EXPECT_EQ(listing.m_vFolders, (std::vector<std::string>{"sub", "sub2"}));
    ASSERT_EQ(listing.m_mapFiles.size(), 2u);
    EXPECT_EQ(listing.m_mapFiles.at("a.txt").m_nSize, 5000u);
    // The allocated size depends on the cluster size (8192 with clusters of 4096), so only its
    // lower bound is checked.
    EXPECT_GE(listing.m_mapFiles.at("a.txt").m_nAllocated, 5000u);
    EXPECT_EQ(listing.m_mapFiles.at("empty").m_nSize, 0u);
    EXPECT_FALSE(listing.m_mapFiles.at("a.txt").m_bSpecial);
}

TEST(Win32FileSystemTest, OpensSubfoldersRelativeToTheirParent) {
    TempFolder root;
    root.Folder("one");
    root.Folder("one\\two");
    root.Write("one\\two\\deep.bin", "abc");
    CWin32FileSystem fileSystem;
    const CFolderHandle top(fileSystem, fileSystem.OpenFolder(root.Path()));
    const CFolderHandle one(fileSystem, fileSystem.OpenSubfolder(top.Get(), "one"));
    ASSERT_TRUE(one);
    {
        // These handles live in a block of their own so that they are closed before the rename
        // below: Windows refuses to rename a folder while something beneath it is open.
        const CFolderHandle two(fileSystem, fileSystem.OpenSubfolder(one.Get(), "two"));
        const CFolderHandle direct(fileSystem, fileSystem.OpenFolder(root / "one\\two"));
        FolderIdentity viaParent, viaPath;
        ASSERT_TRUE(fileSystem.GetIdentity(two.Get(), viaParent));
        ASSERT_TRUE(fileSystem.GetIdentity(direct.Get(), viaPath));
        EXPECT_TRUE(viaParent.SameFolder(viaPath));
        // "." gives a second handle of the folder itself, as on POSIX.
        const CFolderHandle again(fileSystem, fileSystem.OpenSubfolder(two.Get(), "."));
        ASSERT_TRUE(again);
        FolderIdentity viaDot;
        ASSERT_TRUE(fileSystem.GetIdentity(again.Get(), viaDot));
        EXPECT_TRUE(viaDot.SameFolder(viaPath));
        EXPECT_EQ(List(fileSystem, again.Get()).m_mapFiles.count("deep.bin"), 1u);
    }
    // The parent's name changes; the open handle still leads below it.
    ASSERT_TRUE(
        MoveFileW(WideFromUtf8(root / "one").c_str(), WideFromUtf8(root / "moved").c_str()));
    const CFolderHandle two(fileSystem, fileSystem.OpenSubfolder(one.Get(), "two"));
    ASSERT_TRUE(two);
    EXPECT_EQ(List(fileSystem, two.Get()).m_mapFiles.count("deep.bin"), 1u);
    // The old name no longer leads anywhere from the top, although the handle `one` opened through
    // it still works. The next line checks that a file is not opened as a folder.
    EXPECT_EQ(fileSystem.OpenSubfolder(top.Get(), "one"), CFileSystem::NO_FOLDER);
    EXPECT_EQ(fileSystem.OpenSubfolder(two.Get(), "deep.bin"), CFileSystem::NO_FOLDER);
}

TEST(Win32FileSystemTest, HardLinksShareOneFileId) {
    TempFolder root;
    root.Folder("x");
    root.Write("x\\original", std::string(3000, 'h'));
    // The two links lie in different folders, so their ids come from two separate listings and
    // must still agree.
    if (!CreateHardLinkW(WideFromUtf8(root / "second").c_str(),
                         WideFromUtf8(root / "x\\original").c_str(), nullptr))
        GTEST_SKIP() << "this file system makes no hard links";
    CWin32FileSystem fileSystem;
    const CFolderHandle top(fileSystem, fileSystem.OpenFolder(root.Path()));
    const CFolderHandle x(fileSystem, fileSystem.OpenSubfolder(top.Get(), "x"));
    const FileFigures second = List(fileSystem, top.Get()).m_mapFiles.at("second");
    const FileFigures original = List(fileSystem, x.Get()).m_mapFiles.at("original");
    // No link count in a listing: every file carries its id for the walk's set.
    EXPECT_TRUE(second.m_bLinked);
    EXPECT_TRUE(original.m_bLinked);
    EXPECT_EQ(second.m_nInode, original.m_nInode);
    EXPECT_EQ(second.m_nDevice, original.m_nDevice);
    root.Write("other", "o");
    const CFolderHandle again(fileSystem, fileSystem.OpenFolder(root.Path()));
    // A separate file must have another id; otherwise the equality above would also hold if every
    // file got the same one.
    EXPECT_NE(List(fileSystem, again.Get()).m_mapFiles.at("other").m_nInode, second.m_nInode);
}

TEST(Win32FileSystemTest, PathsBeyondTheOldLengthLimitWork) {
    TempFolder root;
    const std::string name(100, 'n');
    std::string relative;
    for (int depth = 0; depth < 4; ++depth) { // well past 260 characters
        // Four names of 100 characters and three separators make 403, so the relative part alone
        // passes the 400 asserted below.
        relative += (relative.empty() ? "" : "\\") + name;
        ASSERT_TRUE(CreateDirectoryW(LongPath(root / relative).c_str(), nullptr)) << depth;
    }
    ASSERT_GT((root / relative).size(), 400u);
    CWin32FileSystem fileSystem;
    // OpenFolder and ProbeFolder get the plain path, without LongPath, so they have to get past
    // the length limit themselves.
    const CFolderHandle deep(fileSystem, fileSystem.OpenFolder(root / relative));
    ASSERT_TRUE(deep);
    EXPECT_TRUE(List(fileSystem, deep.Get()).m_bListed);
    EXPECT_EQ(fileSystem.ProbeFolder(root / relative), 0);
    // Walking down by handles needs no path at all.
    CFolderHandle at(fileSystem, fileSystem.OpenFolder(root.Path()));
    for (int depth = 0; depth < 4; ++depth) {
        // The subfolder is opened before the assignment replaces `at`, so the parent's handle is
        // still held while it is needed.
        at = CFolderHandle(fileSystem, fileSystem.OpenSubfolder(at.Get(), name.c_str()));
        ASSERT_TRUE(at) << depth;
    }
}

TEST(Win32FileSystemTest, NamesWithLoneSurrogatesRoundTrip) {
    TempFolder root;
    // 0xD800 is the first half of a surrogate pair; followed by "n" it has no second half, so the
    // name is not valid UTF-16.
    const std::wstring wide = std::wstring(L"odd") + wchar_t(0xD800) + L"name";
    const std::wstring path = LongPath(root.Path()) + L"\\" + wide;
    if (!CreateDirectoryW(path.c_str(), nullptr))
        GTEST_SKIP() << "this file system takes no unpaired surrogates in names";
    CWin32FileSystem fileSystem;
    const CFolderHandle top(fileSystem, fileSystem.OpenFolder(root.Path()));
    const Listing listing = List(fileSystem, top.Get());
    ASSERT_EQ(listing.m_vFolders.size(), 1u);
    if (WideFromUtf8(listing.m_vFolders[0]) != wide)
        GTEST_SKIP() << "this file system does not keep unpaired surrogates";
    // The name goes back exactly as it was listed, so its UTF-8 form must still lead to the same
    // folder.
    const CFolderHandle odd(fileSystem,
                            fileSystem.OpenSubfolder(top.Get(), listing.m_vFolders[0].c_str()));
    EXPECT_TRUE(odd);
}

TEST(Win32FileSystemTest, FailuresCarryTheirReason) {
    TempFolder root;
    root.Write("file", "x");
    CWin32FileSystem fileSystem;
    // ProbeFolder returns the reason as an errno value, 0 meaning success, while OpenFolder gives
    // only NO_FOLDER.
    EXPECT_EQ(fileSystem.ProbeFolder(root / "missing"), ENOENT);
    EXPECT_EQ(fileSystem.ProbeFolder(root / "file"), ENOTDIR);
    EXPECT_EQ(fileSystem.OpenFolder(root / "missing"), CFileSystem::NO_FOLDER);
    const VolumeFigures figures = fileSystem.GetVolumeFigures(root.Path());
    EXPECT_TRUE(figures.m_bValid);
    EXPECT_GE(figures.m_nTotal, figures.m_nFreeAvailable);
}

TEST(Win32FileSystemTest, TheParentOfAVolumeTopIsItself) {
    TempFolder root;
    root.Folder("child");
    CWin32FileSystem fileSystem;
    const CFolderHandle child(fileSystem, fileSystem.OpenFolder(root / "child"));
    // First the ordinary case: one step up from "child" must reach the same folder as opening the
    // root by its path.
    const CFolderHandle parent(fileSystem, fileSystem.OpenParent(child.Get()));
    const CFolderHandle top(fileSystem, fileSystem.OpenFolder(root.Path()));
    FolderIdentity a, b;
    ASSERT_TRUE(fileSystem.GetIdentity(parent.Get(), a));
    ASSERT_TRUE(fileSystem.GetIdentity(top.Get(), b));
    EXPECT_TRUE(a.SameFolder(b));

    // Takes for granted that the temporary path starts with a drive letter, a colon and a
    // backslash.
    const std::string drive = root.Path().substr(0, 3); // "C:\"
    const CFolderHandle volume(fileSystem, fileSystem.OpenFolder(drive));
    // Going up from the top of a volume must give a usable handle of that same top, not NO_FOLDER.
    // The identities `a` and `b` are filled anew for this comparison.
    const CFolderHandle above(fileSystem, fileSystem.OpenParent(volume.Get()));
    ASSERT_TRUE(fileSystem.GetIdentity(volume.Get(), a));
    ASSERT_TRUE(fileSystem.GetIdentity(above.Get(), b));
    EXPECT_TRUE(a.SameFolder(b));
    // The icon follows the folder's place: the top of a volume shows as a drive, a folder below it
    // as a folder.
    EXPECT_EQ(fileSystem.GetRootIconKind(volume.Get()), ICON_DRIVE);
    EXPECT_EQ(fileSystem.GetRootIconKind(child.Get()), ICON_FOLDER);
}

} // namespace
