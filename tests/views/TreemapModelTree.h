/*
 * Builds a fixed three-folder tree in the constructor, with sizes written by hand so that tests
 * can check exact texts and pixels. Take() gives the tree away, while the names and file records
 * stay in this object, which therefore has to outlive the tree. A() and B() go on naming the two
 * subfolders after the handover.
 */
#pragma once

#include "model/Tree.h"

#include <deque>
#include <memory>
#include <string>
#include <vector>

// A small scanned tree that keeps its files, as the desktop program's does:
//   /r    big.mkv 6000, notes.txt 1000 (used sizes)
//   /r/a  p.jpg 2000, shot.jpg (a link) 10, same.cpp (a hard link's later
//         name: no size)
//   /r/b  its files not kept: 1000 in all
// The records live here; the tree borrows them.
class CTreemapModelTree {
public:
    CTreemapModelTree() : m_pTree(std::make_unique<CSortableTree>()) {
        FolderInfo r;
        r.SetPath("/r");
        // The total is the folder's own 7000 plus 2010 from a and 1000 from b; change one and the
        // others must follow.
        r.m_nUsedSize = 10010;
        r.m_nFilesUsedSize = 7000;
        r.m_nFileCount = 2;
        r.m_pFiles = Files({{"big.mkv", 6000, EntryKind::Regular, true},
                            {"notes.txt", 1000, EntryKind::Regular, true}});
        const CTreeIterator root = m_pTree->InsertChild(CTreeIterator(), r);
        FolderInfo a;
        a.m_strName = "a";
        a.m_pParent = root.GetData();
        a.m_nUsedSize = 2010;
        a.m_nFilesUsedSize = 2010;
        a.m_nFileCount = 3;
        // The sizes that count are 2000 + 10 = 2010; the 500 of same.cpp is left out of the
        // folder's figures.
        a.m_pFiles = Files({{"p.jpg", 2000, EntryKind::Regular, true},
                            {"shot.jpg", 10, EntryKind::SymbolicLink, true},
                            {"same.cpp", 500, EntryKind::Regular, false}});
        m_itA = m_pTree->InsertChild(root, a);
        FolderInfo b;
        b.m_strName = "b";
        b.m_pParent = root.GetData();
        b.m_nUsedSize = 1000;
        b.m_nFilesUsedSize = 1000;
        b.m_nFileCount = 4;
        m_itB = m_pTree->InsertChild(root, b);
    }

    // Leaves m_pTree null, so Tree() must not be called afterwards.
    std::unique_ptr<CSortableTree> Take() { return std::move(m_pTree); }
    CSortableTree& Tree() { return *m_pTree; }
    const CTreeIterator& A() const { return m_itA; }
    const CTreeIterator& B() const { return m_itB; }

private:
    struct Spec {
        const char* m_szName;
        std::uint64_t m_nUsed;
        EntryKind m_nKind;
        bool m_bCounted;
    };
    const FileRecord* Files(std::initializer_list<Spec> specs) {
        std::vector<FileRecord>& files = m_lstFiles.emplace_back();
        for (const Spec& spec : specs) {
            const std::string& name = m_lstNames.emplace_back(spec.m_szName);
            files.push_back({name.c_str(), spec.m_nUsed, spec.m_nUsed, 0,
                             std::uint32_t(name.size()), spec.m_nKind, !spec.m_bCounted,
                             spec.m_bCounted});
        }
        // Taken after the last push_back, since a growing vector would move its records.
        return files.data();
    }

    // A deque does not move its elements when it grows at the end, so earlier record and name
    // pointers stay good.
    std::deque<std::vector<FileRecord>> m_lstFiles;
    std::deque<std::string> m_lstNames;
    std::unique_ptr<CSortableTree> m_pTree;
    CTreeIterator m_itA;
    CTreeIterator m_itB;
};
