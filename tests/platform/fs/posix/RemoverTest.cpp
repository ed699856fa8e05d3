/*
 * Runs CRemover against real files in a temporary folder and checks what is left on disk, in both
 * Delete and Trash modes. The usual path is to build a fixture, scan it into a tree, take a
 * FolderInfo out of that tree and pass it to Remove with either a file name or an empty name,
 * which picks the folder itself. Disk listings from before and after are then compared, so an
 * entry lost, added or replaced by mistake shows up along with the expected change. Races are
 * staged through the remover's m_fnBeforeOpen hook, which swaps folders while Remove is running.
 * The last test applies the same removals to the scanned tree and compares its figures with a
 * fresh scan.
 */
#include "platform/fs/posix/Remover.h"

#include "model/Tree.h"
#include "platform/fs/posix/PosixFileSystem.h"
#include "platform/fs/posix/TrashFolder.h"
#include "scan/DriveScan.h"
#include "support/ScannedTree.h"
#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <ftw.h>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

using testfs::FindFolder;
using testfs::ScanFolder;
using testfs::TempFolder;

using Listing = std::map<std::string, std::tuple<dev_t, ino_t, off_t>>;

// nftw hands its callback no user pointer, and a lambda with captures cannot become the plain
// function pointer it wants, so the target travels through this global. It is set only while
// ListAll runs, which means two listings cannot be taken at the same time.
Listing* g_pListing = nullptr;

// Every entry below `root` (links not followed): path, device, inode, size.
Listing ListAll(const std::string& root) {
    Listing listing;
    g_pListing = &listing;
    // The root itself is listed too. A root that does not exist makes nftw fail without calling
    // back, so the result is empty; tests rely on this to show that a folder was never created.
    // FTW_MOUNT is not passed, so the walk also enters file systems mounted below the root.
    nftw(
        root.c_str(),
        [](const char* path, const struct stat* status, int, FTW*) {
            (*g_pListing)[path] = {status->st_dev, status->st_ino, status->st_size};
            // Any value other than 0 would end the walk early and leave the listing short.
            return 0;
        },
        64, FTW_PHYS);
    g_pListing = nullptr;
    return listing;
}

// `before` less `item` and everything below it.
Listing Without(Listing before, const std::string& item) {
    // The slash added to the prefix keeps siblings with a longer name: for the item fixture/pick,
    // the entry fixture/pick/a goes but fixture/picked would stay.
    std::erase_if(before, [&](const auto& entry) {
        return entry.first == item || entry.first.rfind(item + "/", 0) == 0;
    });
    return before;
}

// A file that cannot be opened reads as an empty string, so comparing with the expected text fails
// instead of throwing.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// fixture/pick: what is picked; fixture/keep and outside/: what must stay.
void MakeFixture(const TempFolder& t) {
    t.Folder("fixture");
    t.Folder("outside");
    t.Write("outside/precious", "keep me");
    // Large enough to give the freed-bytes check a clear lower bound; the other texts are a few
    // bytes each.
    t.Write("fixture/pick/a/b/deep.txt", std::string(10000, 'd'));
    t.Write("fixture/pick/a/top.txt", "top");
    // The space and the percent sign both have to be escaped in a .trashinfo path, which the trash
    // tests check.
    t.Write("fixture/pick/odd name %.txt", "odd");
    t.Link(t / "outside", "fixture/pick/link-out");      // removed as a link
    t.Link(t / "outside/precious", "fixture/pick/a/ln"); // likewise
    t.Write("fixture/keep/other.txt", "other");
    // A hard link whose other name stays: its space is not freed.
    ASSERT_EQ(link((t / "fixture/keep/other.txt").c_str(), (t / "fixture/pick/hard").c_str()), 0);
}

TEST(RemoverTest, DeletingRemovesExactlyThePickedFolder) {
    TempFolder temp;
    MakeFixture(temp);
    const auto tree = ScanFolder(temp / "fixture");
    // Taken after the fixture is complete and before Remove, so any difference comes from the
    // remover. It covers the whole temporary folder, hence outside/ and fixture/keep as well.
    const Listing before = ListAll(temp.Path());

    CRemover remover(CRemover::Mode::Delete, temp / "data/Trash");
    // The empty second member means the folder itself is picked, not a file in it.
    EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "fixture/pick"), {}}),
              RemovalOutcome::Removed);
    for (const RemovalError& error : remover.TakeErrors())
        ADD_FAILURE() << error.m_strPath << ": " << error.m_strReason;
    EXPECT_EQ(ListAll(temp.Path()), Without(before, temp / "fixture/pick"));
    EXPECT_EQ(remover.GetFilesRemoved(), 6u); // three texts, two links, the hard link
    // pick, pick/a and pick/a/b.
    EXPECT_EQ(remover.GetFoldersRemoved(), 3u);
    // pick/hard shares its inode with keep/other.txt, so removing it leaves the data in use under
    // the other name.
    EXPECT_EQ(remover.GetLinkedKept(), 1u);
    // Only a lower bound, given by the 10000 bytes of deep.txt, so the test does not depend on how
    // the file system allocates blocks.
    EXPECT_GE(remover.GetBytesFreed(), 10000u);
    EXPECT_EQ(ReadText(temp / "outside/precious"), "keep me");
}

TEST(RemoverTest, FilesOfAFolderAreRemovedByName) {
    TempFolder temp;
    MakeFixture(temp);
    const auto tree = ScanFolder(temp / "fixture");
    const Listing before = ListAll(temp.Path());
    const FolderInfo* a = FindFolder(*tree, temp / "fixture/pick/a");

    CRemover remover(CRemover::Mode::Delete, temp / "data/Trash");
    EXPECT_EQ(remover.Remove({a, "ln"}), RemovalOutcome::Removed);
    EXPECT_EQ(remover.Remove({a, "b"}), RemovalOutcome::Refused); // a folder, not a file
    // A name with a slash could lead out of the folder it is looked up in. Here ../a even resolves
    // to an existing folder, and it must still be refused.
    EXPECT_EQ(remover.Remove({a, "../a"}), RemovalOutcome::Refused);
    // One error for each of the two refusals; the successful removal adds none.
    EXPECT_EQ(remover.TakeErrors().size(), 2u);
    EXPECT_EQ(ListAll(temp.Path()), Without(before, temp / "fixture/pick/a/ln"));
}

TEST(RemoverTest, RefusalsLeaveEverythingAsItWas) {
    // One way to make a pick invalid. A null hook leaves the disk alone, for a pick that is
    // refused for what it is.
    struct Case {
        const char* m_szName;
        const char* m_szPick;
        // Changes the disk just before the given folder is opened.
        std::function<void(const TempFolder&, const std::string& path)> m_fnBeforeOpen;
        const char* m_szReason; // part of the error text
    };
    const Case cases[] = {
        {"the scan root", "fixture", nullptr, "never removed"},
        {"the folder swapped for a link to outside after the scan", "fixture/pick",
         [](const TempFolder& t, const std::string& path) {
             // The hook can run for other folders too, so the path is compared first. The link is
             // made only if the rename succeeded, since the old name must be free for it.
             if (path == t / "fixture/pick" &&
                 std::rename(path.c_str(), (t / "moved").c_str()) == 0)
                 t.Link(t / "outside", "fixture/pick");
         },
         "symbolic link"},
        {"a folder above swapped for a copy", "fixture/pick/a/b",
         [](const TempFolder& t, const std::string& path) {
             // The new a/b has the path that was scanned but is a different folder with its own
             // inode. Comparing paths alone would accept it.
             if (path == t / "fixture/pick/a/b") {
                 std::rename((t / "fixture/pick/a").c_str(), (t / "moved").c_str());
                 t.Folder("fixture/pick/a");
                 t.Folder("fixture/pick/a/b");
             }
         },
         "no longer the folder"},
    };
    for (const Case& c : cases) {
        // Each mode gets its own fixture and scan, because the hook of the previous round has
        // already rearranged the disk.
        for (const CRemover::Mode mode : {CRemover::Mode::Delete, CRemover::Mode::Trash}) {
            SCOPED_TRACE(c.m_szName);
            TempFolder temp;
            MakeFixture(temp);
            const auto tree = ScanFolder(temp / "fixture");
            CRemover remover(mode, temp / "data/Trash");
            if (c.m_fnBeforeOpen)
                remover.m_fnBeforeOpen = [&](const std::string& path) {
                    c.m_fnBeforeOpen(temp, path);
                };
            // Taken once the hook has run: only what the hook did may differ.
            Listing before;
            const FolderInfo* pick = FindFolder(*tree, temp / c.m_szPick);
            // The init capture copies the case's hook before the assignment replaces it, so the
            // wrapper calls the earlier hook and not itself. With no case hook the copy is empty
            // and is skipped.
            remover.m_fnBeforeOpen = [&, hook = remover.m_fnBeforeOpen](const std::string& path) {
                if (hook)
                    hook(path);
                // Each call overwrites the listing, so the one kept dates from the last folder
                // opened and includes whatever the hook changed.
                before = ListAll(temp.Path());
            };
            EXPECT_EQ(remover.Remove({pick, {}}), RemovalOutcome::Refused);
            if (before.empty())
                before = ListAll(temp.Path());
            const std::vector<RemovalError> errors = remover.TakeErrors();
            // Fatal, because errors[0] is read next.
            ASSERT_EQ(errors.size(), 1u);
            EXPECT_NE(errors[0].m_strReason.find(c.m_szReason), std::string::npos)
                << errors[0].m_strReason;
            EXPECT_EQ(ListAll(temp.Path()), before);
            // The listing counts data itself, so more than one entry means something was put
            // inside it. Delete mode has no reason to do that; Trash mode is exempt.
            EXPECT_FALSE(ListAll(temp / "data").size() > 1 && mode == CRemover::Mode::Delete);
        }
    }
}

TEST(RemoverTest, ALinkSwappedInDuringTheDeletionIsRemovedAsALink) {
    TempFolder temp;
    MakeFixture(temp);
    const auto tree = ScanFolder(temp / "fixture");
    CRemover remover(CRemover::Mode::Delete, temp / "data/Trash");
    remover.m_fnBeforeOpen = [&](const std::string& path) {
        if (path == temp / "fixture/pick/a/b") {
            // This also expects a single call for this path: on a second one the path would be the
            // link, and rename cannot put a link over the folder moved-b.
            EXPECT_EQ(std::rename(path.c_str(), (temp / "moved-b").c_str()), 0) << path;
            temp.Link(temp / "outside", "fixture/pick/a/b");
        }
    };
    const Listing outside = ListAll(temp / "outside");
    EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "fixture/pick"), {}}),
              RemovalOutcome::Removed);
    // Had the remover followed the link, precious would be missing here.
    EXPECT_EQ(ListAll(temp / "outside"), outside);
    EXPECT_EQ(access((temp / "fixture/pick").c_str(), F_OK), -1);
    // The real folder was moved away before it was opened, so its content must survive although
    // Remove reports success.
    EXPECT_EQ(ReadText(temp / "moved-b/deep.txt"), std::string(10000, 'd'));
}

TEST(RemoverTest, AFolderSwappedAfterItsCheckIsNotMovedToTheTrash) {
    TempFolder temp;
    MakeFixture(temp);
    const auto tree = ScanFolder(temp / "fixture");
    CRemover remover(CRemover::Mode::Trash, temp / "data/Trash");
    // While the folders inside are checked, the item becomes a link to outside.
    remover.m_fnBeforeOpen = [&](const std::string& path) {
        // Fires when pick/a is about to be opened, so the swap comes after pick itself was
        // reached. Remove therefore has to look at pick again before moving it. A second swap
        // cannot happen, since moved is by then a folder that the link cannot replace.
        if (path == temp / "fixture/pick/a" &&
            std::rename((temp / "fixture/pick").c_str(), (temp / "moved").c_str()) == 0)
            temp.Link(temp / "outside", "fixture/pick");
    };
    const Listing outside = ListAll(temp / "outside");
    EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "fixture/pick"), {}}),
              RemovalOutcome::Refused);
    const std::vector<RemovalError> errors = remover.TakeErrors();
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_NE(errors[0].m_strReason.find("no longer the folder"), std::string::npos);
    EXPECT_EQ(ListAll(temp / "outside"), outside);
    // Empty means that not even the data folder exists, as a listing includes its root.
    EXPECT_TRUE(ListAll(temp / "data").empty()); // nothing went to the trash
    EXPECT_EQ(ReadText(temp / "moved/a/top.txt"), "top");
}

TEST(RemoverTest, AChainDeeperThanTheDescriptorsItHoldsGoesWhole) {
    // 300 levels of 30-byte names: past PATH_MAX, and past the 64 levels
    // the remover keeps open at once.
    TempFolder temp;
    temp.Write("fixture/keep/file", "keep");
    temp.Folder("fixture/pick");
    const std::string name(30, 'n');
    // The chain is built relative to descriptors because its full path, 300 times 31 bytes or
    // 9300, is longer than a single call accepts.
    int fd = open((temp / "fixture/pick").c_str(), O_RDONLY | O_DIRECTORY);
    for (int depth = 0; depth < 300 && fd >= 0; ++depth) {
        ASSERT_EQ(mkdirat(fd, name.c_str(), 0755), 0);
        // Created in the current level before stepping down, which gives 300 files, one beside
        // each nested folder; the deepest folder stays empty.
        const int file = openat(fd, "file", O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(file, 0);
        close(file);
        const int next = openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        // The parent is closed at each step, so building the chain does not use up descriptors
        // however deep it gets.
        close(fd);
        fd = next;
    }
    // A failed openat ends the loop with a negative descriptor, which is caught here.
    ASSERT_GE(fd, 0);
    close(fd);
    const auto tree = ScanFolder(temp / "fixture");
    CRemover remover(CRemover::Mode::Delete, temp / "data/Trash");
    EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "fixture/pick"), {}}),
              RemovalOutcome::Removed);
    for (const RemovalError& error : remover.TakeErrors())
        ADD_FAILURE() << error.m_strReason;
    EXPECT_EQ(remover.GetFilesRemoved(), 300u);
    // The 300 nested folders plus pick itself.
    EXPECT_EQ(remover.GetFoldersRemoved(), 301u);
    EXPECT_EQ(access((temp / "fixture/pick").c_str(), F_OK), -1);
    EXPECT_EQ(ReadText(temp / "fixture/keep/file"), "keep");
}

TEST(RemoverTest, MountPointInsideRefusesTheItemAsAWhole) {
    for (const CRemover::Mode mode : {CRemover::Mode::Delete, CRemover::Mode::Trash}) {
        TempFolder temp;
        MakeFixture(temp);
        // Declared after temp, so it is destroyed before temp is. The mount covers the fixture's
        // own content of pick/a while it lasts.
        CScratchMount mount(temp / "fixture/pick/a");
        if (!mount)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        // Lands on the mounted file system. ListAll walks into it, so the final comparison also
        // covers this file.
        temp.Write("fixture/pick/a/on-the-mount", "mounted");
        const auto tree = ScanFolder(temp / "fixture"); // does not walk into the mount
        const Listing before = ListAll(temp.Path());
        CRemover remover(mode, temp / "data/Trash");
        EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "fixture/pick"), {}}),
                  RemovalOutcome::Refused);
        const std::vector<RemovalError> errors = remover.TakeErrors();
        ASSERT_EQ(errors.size(), 1u);
        EXPECT_NE(errors[0].m_strReason.find("mount point"), std::string::npos);
        // pick also holds plain files outside the mount; finding them still there shows that the
        // refusal came before anything was removed.
        EXPECT_EQ(ListAll(temp.Path()), before);
    }
}

TEST(RemoverTest, AReadOnlyVolumeSaysWhyAndKeepsEverything) {
    for (const CRemover::Mode mode : {CRemover::Mode::Delete, CRemover::Mode::Trash}) {
        TempFolder temp;
        temp.Folder("volume");
        CScratchMount mount(temp / "volume");
        if (!mount)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        temp.Write("volume/pick/file", "data");
        const auto tree = ScanFolder(temp / "volume");
        // Only now, since the file above could not have been written to a read-only volume.
        ASSERT_TRUE(mount.SetReadOnly(true));
        const Listing before = ListAll(temp.Path());
        CRemover remover(mode, temp / "data/Trash");
        EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "volume/pick"), {}}),
                  RemovalOutcome::Refused);
        const std::vector<RemovalError> errors = remover.TakeErrors();
        ASSERT_FALSE(errors.empty());
        // rfind with position 0 is a prefix test: the error may name pick or something below it.
        EXPECT_EQ(errors[0].m_strPath.rfind(temp / "volume/pick", 0), 0u);
        // The two modes fail for different reasons: deleting meets the system's read-only error,
        // while trashing finds no place for a trash on that volume.
        EXPECT_NE(errors.back().m_strReason.find(mode == CRemover::Mode::Delete ? "Read-only"
                                                                                : "no trash"),
                  std::string::npos)
            << errors.back().m_strReason;
        // Lets a caller tell a missing trash from other refusals, so it must stay false in Delete
        // mode.
        EXPECT_EQ(remover.LastRefusalWasNoTrash(), mode == CRemover::Mode::Trash);
        EXPECT_EQ(ListAll(temp.Path()), before);
        // Made writable again before mount and temp are destroyed at the end of the round.
        mount.SetReadOnly(false);
    }
}

// The .trashinfo beside a trashed item, parsed.
std::map<std::string, std::string> TrashInfo(const std::string& file) {
    // If the file is missing, the header check fails and the map stays empty; a later at() then
    // throws, which also fails the test.
    std::map<std::string, std::string> keys;
    std::istringstream in(ReadText(file));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "[Trash Info]");
    while (std::getline(in, line))
        keys[line.substr(0, line.find('='))] = line.substr(line.find('=') + 1);
    return keys;
}

TEST(RemoverTest, TrashOnTheHomeVolumeIsWhatADesktopRestores) {
    TempFolder temp;
    MakeFixture(temp);
    const auto tree = ScanFolder(temp / "fixture");
    // Limited to fixture, since the trash under data is meant to grow.
    const Listing before = ListAll(temp / "fixture");
    const std::string trash = temp / "data/Trash";

    CRemover remover(CRemover::Mode::Trash, trash);
    const FolderInfo* pick = FindFolder(*tree, temp / "fixture/pick");
    // The file goes before its folder; once pick is in the trash, the file could no longer be
    // found at its scanned path.
    EXPECT_EQ(remover.Remove({pick, "odd name %.txt"}), RemovalOutcome::Removed);
    EXPECT_EQ(remover.Remove({pick, {}}), RemovalOutcome::Removed);
    EXPECT_TRUE(remover.TakeErrors().empty());
    EXPECT_EQ(ListAll(temp / "fixture"), Without(before, temp / "fixture/pick"));

    // The info file is named after the item as it is, while the Path inside it is encoded.
    const auto info = TrashInfo(trash + "/info/odd name %.txt.trashinfo");
    EXPECT_EQ(info.at("Path"), EncodeTrashPath(temp / "fixture/pick/odd name %.txt"));
    EXPECT_NE(info.at("Path").find("odd%20name%20%25.txt"), std::string::npos);
    // Ten characters of date, the T at index 10 and eight of time make 19.
    EXPECT_EQ(info.at("DeletionDate").size(), 19u); // YYYY-MM-DDThh:mm:ss
    EXPECT_EQ(info.at("DeletionDate")[10], 'T');
    EXPECT_EQ(TrashInfo(trash + "/info/pick.trashinfo").at("Path"),
              EncodeTrashPath(temp / "fixture/pick"));

    // Restoring moves the items back: the same entries, the same bytes.
    ASSERT_EQ(std::rename((trash + "/files/pick").c_str(), (temp / "fixture/pick").c_str()), 0);
    ASSERT_EQ(std::rename((trash + "/files/odd name %.txt").c_str(),
                          (temp / "fixture/pick/odd name %.txt").c_str()),
              0);
    // Inodes are part of the listing, so this holds only if the items were renamed into the trash;
    // a copy would have got new ones.
    EXPECT_EQ(ListAll(temp / "fixture"), before);
    EXPECT_EQ(ReadText(temp / "fixture/pick/a/b/deep.txt"), std::string(10000, 'd'));
}

TEST(RemoverTest, TrashNamesNeverCollide) {
    TempFolder temp;
    temp.Write("fixture/one/same", "1");
    temp.Write("fixture/two/same", "2");
    // Occupies a name in files/ with no matching entry in info/, so checking info/ alone would
    // take same.2 for free.
    temp.Write("data/Trash/files/same.2", "leftover without its info");
    const auto tree = ScanFolder(temp / "fixture");
    CRemover remover(CRemover::Mode::Trash, temp / "data/Trash");
    EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "fixture/one"), "same"}),
              RemovalOutcome::Removed);
    EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "fixture/two"), "same"}),
              RemovalOutcome::Removed);
    EXPECT_EQ(ReadText(temp / "data/Trash/files/same"), "1");
    // same is held by the first item and same.2 by the leftover, so the second item becomes
    // same.3.
    EXPECT_EQ(ReadText(temp / "data/Trash/files/same.3"), "2");
    EXPECT_EQ(ReadText(temp / "data/Trash/files/same.2"), "leftover without its info");
    EXPECT_EQ(TrashInfo(temp / "data/Trash/info/same.3.trashinfo").at("Path"),
              EncodeTrashPath(temp / "fixture/two/same"));
}

TEST(RemoverTest, TrashOnASecondVolumeStaysOnIt) {
    // m_szTrash is a printf format whose %u receives the user id; a null m_fnPrepare leaves the
    // volume without a shared trash.
    struct Case {
        const char* m_szName;
        std::function<void(const TempFolder&)> m_fnPrepare;
        const char* m_szTrash; // under the mounted volume
    };
    const Case cases[] = {
        {"no shared trash: .Trash-UID is made", nullptr, ".Trash-%u"},
        {"a sound shared trash",
         [](const TempFolder& t) {
             t.Folder("volume/.Trash");
             // Set with chmod because the umask does not apply to it, so the sticky bit and the
             // write permissions are exactly these.
             chmod((t / "volume/.Trash").c_str(), 01777);
         },
         ".Trash/%u"},
        {"a shared trash that is not sticky is passed over",
         [](const TempFolder& t) {
             t.Folder("volume/.Trash");
             chmod((t / "volume/.Trash").c_str(), 0777);
         },
         ".Trash-%u"},
        {"a shared trash that is a link is passed over",
         [](const TempFolder& t) {
             t.Folder("volume/elsewhere");
             // The link's target has the mode a sound shared trash needs, so being a link is the
             // only ground for passing it over.
             chmod((t / "volume/elsewhere").c_str(), 01777);
             t.Link(t / "volume/elsewhere", "volume/.Trash");
         },
         ".Trash-%u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.m_szName);
        TempFolder temp;
        temp.Folder("volume");
        CScratchMount mount(temp / "volume");
        if (!mount)
            GTEST_SKIP() << "cannot mount a tmpfs here (needs root)";
        temp.Write("volume/pick/file", "data");
        if (c.m_fnPrepare)
            c.m_fnPrepare(temp);
        const auto tree = ScanFolder(temp / "volume");
        char trashName[64];
        // With user id 1000, .Trash-%u becomes .Trash-1000. Even a ten-digit id fits the buffer
        // easily.
        std::snprintf(trashName, sizeof trashName, c.m_szTrash, getuid());
        const std::string trash = temp / "volume/" + trashName;

        CRemover remover(CRemover::Mode::Trash, temp / "data/Trash");
        EXPECT_EQ(remover.Remove({FindFolder(*tree, temp / "volume/pick"), {}}),
                  RemovalOutcome::Removed);
        EXPECT_TRUE(remover.TakeErrors().empty());
        EXPECT_EQ(ReadText(trash + "/files/pick/file"), "data");
        // Relative to the volume's top folder, as the trash there is.
        EXPECT_EQ(TrashInfo(trash + "/info/pick.trashinfo").at("Path"), "pick");
        EXPECT_EQ(access((temp / "data/Trash").c_str(), F_OK), -1); // the home trash is not used
    }
}

TEST(RemoverTest, TrashPathsArePercentEncoded) {
    // Slashes stay as separators, and a character outside ASCII is encoded byte by byte: ü is two
    // bytes in UTF-8 and becomes %C3%BC.
    EXPECT_EQ(EncodeTrashPath("/a b/%/ü/x-y_z.~!*'()"), "/a%20b/%25/%C3%BC/x-y_z.~!*'()");
    // A raw newline would split the Path entry, as .trashinfo is read line by line.
    EXPECT_EQ(EncodeTrashPath("/new\nline#?&="), "/new%0Aline%23%3F%26%3D");
}

} // namespace

namespace {

// Every record's figures and branch count, by path.
std::map<std::string, std::vector<std::uint64_t>> Figures(const CSortableTree& tree) {
    // Keyed by path, so two trees compare equal whatever order their records are in.
    std::map<std::string, std::vector<std::uint64_t>> figures;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const FolderInfo& info = *it.GetData();
        std::uint64_t children = 0;
        // Children are counted by walking them and stored beside the node's own branch count, so a
        // count that no longer matches the links shows up as a difference.
        for (CVectorIterator c = tree.ChildrenBegin(it); c != tree.ChildrenEnd(it); ++c)
            ++children;
        figures[info.GetPath()] = {info.m_nFileCount,
                                   info.m_nFolderCount,
                                   info.m_nSize,
                                   info.m_nUsedSize,
                                   info.m_nFilesSize,
                                   info.m_nFilesUsedSize,
                                   static_cast<std::uint64_t>(it.GetNode()->m_nBranchCount),
                                   children};
    }
    return figures;
}

TEST(RemoverTest, FiguresAfterRemovalEqualAFreshScan) {
    TempFolder temp;
    temp.Write("root/big/one/deep/file", std::string(50000, 'x'));
    temp.Write("root/big/two/file", std::string(7000, 'y'));
    temp.Write("root/only/child/file", "z"); // its parent stops being a branch
    temp.Write("root/files/a", std::string(9000, 'a'));
    temp.Write("root/files/b", "b");
    const auto tree = ScanFolder(temp / "root");
    // Sorted before the removals, so they act on a reordered tree and not on the order the scan
    // left.
    tree->SortChildren(SORT_SIZE);

    CRemover remover(CRemover::Mode::Delete, temp / "data/Trash");
    for (const char* pick : {"root/big/one", "root/only/child"}) {
        // The record is looked up anew for each pick and used for the disk first; after
        // RemoveSubtree it no longer belongs to the tree and is not touched again.
        const FolderInfo* folder = FindFolder(*tree, temp / pick);
        ASSERT_EQ(remover.Remove({folder, {}}), RemovalOutcome::Removed) << pick;
        ASSERT_TRUE(tree->RemoveSubtree(tree->FindNode(folder)));
    }
    struct stat status {};
    // The sizes have to be read while the file exists, because RemoveFile is told what to
    // subtract.
    ASSERT_EQ(lstat((temp / "root/files/a").c_str(), &status), 0);
    const FolderInfo* files = FindFolder(*tree, temp / "root/files");
    ASSERT_EQ(remover.Remove({files, "a"}), RemovalOutcome::Removed);
    // st_blocks counts units of 512 bytes whatever the file system's block size, hence the factor
    // for the used size.
    EXPECT_TRUE(tree->RemoveFile(tree->FindNode(files), "a",
                                 static_cast<std::uint64_t>(status.st_size),
                                 static_cast<std::uint64_t>(status.st_blocks) * 512));
    EXPECT_FALSE(tree->RemoveSubtree(tree->Begin())); // the root stays

    EXPECT_EQ(Figures(*tree), Figures(*ScanFolder(temp / "root")));
    // The scan found eight folders; removing one with its child deep, and then child, leaves five.
    EXPECT_EQ(tree->GetNodeCount(), 5u); // root, big, two, only, files
}

} // namespace
