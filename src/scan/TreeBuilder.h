#pragma once

#include "model/Arena.h"
#include "model/Tree.h"
#include "model/UnwalkedReason.h"
#include "platform/fs/FileSystem.h"
#include "scan/EntrySink.h"

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where the rules of a folder tree's figures live, for every source of
// folders: a folder's own files (every entry counts as a file; sizes add up
// saturating, never wrapping), its walked subfolders' totals, its last
// change, its branch count, its kept files, the marks of subfolders that are
// not walked, and the first-entry rule for files with several hard links
// (their sizes count once, at their first entry in pre-order, a folder's
// files before its subfolders). With the files, a folder keeps what an
// export of the tree writes of it: its own entry's length and space, the
// mark of a listing that failed part-way, a hard-linked file's inode and
// link count, the device of a subfolder on another volume.
//
// Two ways in:
//  - Listings, as the parallel walk makes them: a node per listed folder
//    (MakeFolder), its subfolders added once they are complete, in any order
//    of completion but in their parent's order (AddSubfolder), then one pass
//    for the files with several links (CountLinkedFiles). The functions
//    touch only the nodes they are given, so workers call them at once on
//    different folders.
//  - Entries in pre-order, for a source that meets them one by one (an
//    importer reading a scan file): BeginFolder, its AddFile and
//    AddUnwalked calls, the BeginFolder/EndFolder of each subfolder, then
//    EndFolder; the first BeginFolder is the root, named by its path. Files
//    may come before or after subfolders (ncdu writes a folder's entries in
//    its listing's order): the files with several links are counted by the
//    same pre-order pass as the walk's (CountLinkedFiles) in Finish, so the
//    first entry is the walk's whatever the order of the calls. Finish then
//    hands the tree over.
class CTreeBuilder {
public:
    // A file with several hard links, kept from its listing for the pass
    // that counts it at its first entry in pre-order.
    struct LinkedFile {
        CTreeNode* m_pFolder;
        FileFigures m_File;
        FileRecord* m_pKept; // its record in the tree, when files are kept
    };

    // The node of a listed folder whose record (name, parent, icon, identity)
    // is `record` and whose own entry is `own` (its device is not used): its
    // files counted (those with several links only as files; they go to
    // `linked`), kept in `keep` unless it is null, and its last change from
    // its own `mtime` and its files'.
    static std::unique_ptr<CSortableTreeNode>
    MakeFolder(const FolderInfo& record, const FolderEntry& own, std::span<const FileFigures> files,
               std::string_view fileNames, std::int64_t mtime, CArena* keep,
               std::vector<LinkedFile>& linked);
    // The node of a subfolder of `parent` that is not walked: marked, without
    // figures; one on another volume keeps its `device` in `keep`, if given.
    static std::unique_ptr<CSortableTreeNode>
    MakeUnwalked(std::string_view name, const FolderInfo& parent, UnwalkedReason reason, int error,
                 std::uint64_t device = 0, CArena* keep = nullptr);
    // Appends `child` (complete: its figures and branch count final; its
    // record's parent already `parent`'s) to `parent`, which takes it over,
    // and adds its totals and branch count.
    static void AddSubfolder(CSortableTreeNode& parent, CSortableTreeNode* child);
    // The same for a tree that keeps no folders below its top: `child`'s
    // totals and branch count are added, and it goes.
    static void AddSubfolderTotals(CSortableTreeNode& parent,
                                   std::unique_ptr<CSortableTreeNode> child);
    // The pass over `top`'s whole subtree, in pre-order: each file of the
    // lists counts its sizes at its first entry, in its folder and above.
    // Each list holds a folder's linked files together.
    static void CountLinkedFiles(CTreeNode& top,
                                 std::span<const std::vector<LinkedFile>* const> lists);
    // The same for a top that kept no subfolders (AddSubfolderTotals), whose
    // linked files below it have no folder: each file counts once in the
    // top's totals, and in its own files' when it is there.
    static void CountLinkedFilesAtTop(CTreeNode& top,
                                      std::span<const std::vector<LinkedFile>* const> lists);

    // Entries in pre-order into `tree`, which must be empty; files kept when
    // `keepFiles`.
    CTreeBuilder(CSortableTree& tree, bool keepFiles);
    ~CTreeBuilder();
    CTreeBuilder(const CTreeBuilder&) = delete;
    CTreeBuilder& operator=(const CTreeBuilder&) = delete;

    // `record` names the folder (the root: by its path) and may carry its
    // icon and identity; its figures are ignored. `own` is its own entry.
    void BeginFolder(const FolderInfo& record, std::int64_t mtime, const FolderEntry& own = {});
    // A file of the folder begun last. `countedElsewhere`: a file with
    // several links whose sizes a source says another entry counts (gdu
    // marks only the later names of a file, and gives the first no inode);
    // it is kept as a hard-linked name that adds nothing.
    void AddFile(std::string_view name, const FileFigures& file, bool countedElsewhere = false);
    // `device`: of a subfolder on another volume, when known.
    void AddUnwalked(std::string_view name, UnwalkedReason reason, int error = 0,
                     std::uint64_t device = 0);
    void EndFolder();
    // Hands the root's subtree to the tree; folders begun and not ended are
    // dropped.
    void Finish();

private:
    struct Open {
        std::unique_ptr<CSortableTreeNode> m_pNode;
        std::int64_t m_nMtime;
        FolderEntry m_Own;
        std::vector<FileFigures> m_vFiles;
        std::string m_strNames;                // each NUL-ended
        std::vector<bool> m_vCountedElsewhere; // of m_vFiles with several links
    };

    CSortableTree& m_Tree;
    bool m_bKeepFiles;
    std::vector<Open> m_vOpen;         // the path from the root to the current folder
    std::vector<LinkedFile> m_vLinked; // of the folders ended, each folder's together
    std::unique_ptr<CSortableTreeNode> m_pRoot;
};
