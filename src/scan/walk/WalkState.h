#pragma once

// What the parts of CParallelWalk share: the records a worker publishes, the
// listings the export frontier holds, a worker's frames and its own buffers.
// Only the walk's own files include this.

#include "model/Arena.h"
#include "platform/fs/FileSystem.h"
#include "platform/fs/SpillFile.h"
#include "scan/ParallelWalk.h"
#include "scan/TreeBuilder.h"
#include "scan/UnwalkedFolder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct CParallelWalk::Record {
    struct Child {
        const char* m_pName;
        // Null until listed; without a sink, null again once complete, and
        // never set for a child that is not walked.
        std::atomic<Record*> m_pRecord;
        // Without a sink: the child's node once it is complete (its record
        // gone) or marked not walked, for the parent's completion to adopt.
        std::atomic<CSortableTreeNode*> m_pDone;
    };

    // Owned by the record until its parent completes and adopts it.
    CSortableTreeNode* m_pNode;
    Record* m_pParent;
    const char* m_pName; // in the parent's child names; null for the root
    // Every walked folder is on the walk's device: the inode tells it (IsFolder).
    std::uint64_t m_nInode;
    Child* m_pChildren;
    std::uint32_t m_nChildren;
    std::uint32_t m_nSlot; // in the parent's children
    // Parts not settled yet: the folder's own listing and each child slot.
    // The part that settles last completes the record (Settle).
    std::atomic<std::uint32_t> m_nPending;
    // Who still reads the record: with a sink, its parent's completion, which
    // adopts its node, and the frontier, until it has passed the record and
    // everything below; the last of them frees it (Release). Without one, a
    // record goes as it completes, its node left in its parent's slot.
    std::atomic<std::uint32_t> m_nHolders;
    Listing* m_pListing; // with a sink only, after the record, until handed on
    // With a sink: what the sink prepared for the folder and, once it is
    // complete, for everything below it, for cutting the export's tail.
    std::uint64_t m_nSubtreeBytes = 0;
};

// What the sink gets of one folder, kept from its listing until handed on.
struct CParallelWalk::Listing {
    std::unique_ptr<char[]> m_pPrepared;         // what the sink prepared, unless spilled
    CSpillFile::Extent m_Spilled;                // its size; where it lies when spilled
    std::atomic<std::size_t>* m_pHeld = nullptr; // its lister's count of bytes held
    std::uint64_t m_nFilesAllocated = 0;         // for an unwalked folder: its device, if known
    std::uint32_t m_nFiles = 0;
    bool m_bUnwalked = false; // a subfolder counted but not walked, for m_nReason
    UnwalkedReason m_nReason = UnwalkedReason::Unreadable;
};

// A listed folder whose subfolders one worker is walking: the range
// [m_nNext, m_nEnd) of its child slots is still to be opened.
struct CParallelWalk::Frame {
    Record* m_pRecord;
    FolderIdentity m_Identity; // the record's, here for a quick ancestor check
    int m_nFolder;             // open descriptor, or NO_FOLDER once released
    std::uint32_t m_nNext;
    std::uint32_t m_nEnd;
    std::uint32_t m_nDepth; // of the record below the root, for Steal
};

struct CParallelWalk::Worker {
    std::mutex m_Lock;            // guards m_vFrames and m_nStealFrom against thieves
    std::vector<Frame> m_vFrames; // a path of folders, shallowest first
    // Frames below this one have nothing a thief may take, so that a deep
    // stack is not searched again at every attempt.
    std::size_t m_nStealFrom = 0;
    std::size_t m_nOpen = 0; // descriptors in m_vFrames (owner only)
    // Its descriptors are valid on its own thread alone (set before it
    // walks; read by thieves).
    bool m_bOwnTable = false;
    std::vector<const Record*> m_vPath; // for OpenDown
    CArena m_FileArena;                 // the files this worker listed, for the tree to take over
    // With a sink, the records this worker made, all freed with the worker:
    // the frontier and the tail's gatherers pass them on other threads, and
    // freeing them there one by one crowded the workers' malloc locks.
    CArena m_Records;
    std::vector<CTreeBuilder::LinkedFile> m_vLinked; // for the first-entry pass
    std::vector<FileFigures> m_vFiles;
    std::string m_strNames;
    ListingDetails m_Details;
    std::vector<int> m_vDone;
    std::string m_strPrepared;
    CSpillFile::Cursor m_SpillCursor;
    // Bytes of this worker's listings held in memory ahead of the frontier.
    std::atomic<std::size_t> m_nHeld{0};
    std::thread m_Thread;
};

// One more round with nothing to do: look again soon, less often the longer
// it lasts, so that idle threads do not crowd the locks of the busy ones.
inline void WaitAWhile(unsigned& idle) {
    ++idle;
    if (idle < 16)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(
            std::chrono::microseconds(std::min(1u << std::min(idle - 16, 10u), 1000u)));
}
