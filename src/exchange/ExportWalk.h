#pragma once

#include "exchange/EntrySink.h"
#include "platform/EntryReader.h"

#include <cstddef>
#include <string>
#include <vector>

// Walks a root entry by entry into a CEntrySink, with the scan's rules: it
// stays on the root's volume, never follows a symbolic link, does not walk a
// folder that is one of its own ancestors, and delivers a folder's files
// before its subfolders, subfolders in listing order (the order in which the
// scan meets hard links). Its memory is one folder's listing plus the names
// still to walk along the current path, whatever the size of the tree.
//
// Folders with subfolders still to walk keep their descriptor while the
// reader's limit allows; deeper ones are closed and opened again from their
// nearest open ancestor, checked to be the same folder.
class CExportWalk {
public:
    // `reader` is borrowed.
    explicit CExportWalk(CEntryReader& reader) : m_Reader(reader) {}

    // False when the root cannot be opened (errno tells why); every other
    // failure is a mark in the output.
    bool Run(const std::string& root, CEntrySink& sink);

private:
    struct Frame {
        int m_nFolder;           // open descriptor, or NO_FOLDER once released
        std::uint64_t m_nDevice; // identity, to check a folder opened again
        std::uint64_t m_nInode;
        std::size_t m_nOwnName;    // offset of this folder's name in m_strNames
        std::size_t m_nNamesBegin; // where the names of its subfolders begin
        std::size_t m_nFirstChild; // this folder's subfolders in m_vChildren
        std::size_t m_nEndChild;
        std::size_t m_nNextChild;
    };
    struct Child {
        std::size_t m_nName; // offset in m_strNames
        EntryStatus m_Status;
        bool m_bStatusKnown;
    };
    struct File {
        std::size_t m_nName; // offset in m_strFileNames
        std::size_t m_nLength;
        EntryStatus m_Status;
        bool m_bStatusKnown;
    };

    void Enter(int folder, const EntryStatus& status, std::size_t ownName, CEntrySink& sink);
    void WalkNextChild(CEntrySink& sink);
    int Reopen(std::size_t index);
    void Release(Frame& frame);
    bool IsAncestor(const EntryStatus& status) const;

    CEntryReader& m_Reader;
    std::string m_strRoot;
    std::uint64_t m_nRootDevice = 0;
    std::size_t m_nOpenLimit = 0;
    std::size_t m_nOpen = 0;
    std::vector<Frame> m_vFrames;
    std::vector<Child> m_vChildren;
    std::string m_strNames;     // names of m_vChildren, each NUL-ended
    std::vector<File> m_vFiles; // the folder being listed
    std::string m_strFileNames;
};
