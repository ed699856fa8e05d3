// A record's life: made when its folder is listed, settled part by part,
// completed (its walked children's nodes linked below its own) when the last
// part settles, and freed then, or at the end of the walk.

#include "model/Saturating.h"
#include "scan/walk/WalkState.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <utility>

CParallelWalk::Record* CParallelWalk::List(Worker& worker, int folder,
                                           const FolderIdentity& identity, Record* parent,
                                           const char* name, FolderInfo info) {
    info.m_nDevice = identity.m_nDevice;
    info.m_nInode = identity.m_nInode;
    // The root is told once it is listed: a root that cannot be is no progress.
    if (parent != nullptr)
        m_Listener.FolderStarted(info);
    worker.m_vFiles.clear();
    worker.m_strNames.clear();
    ListingDetails* details = nullptr;
    if (m_Settings.m_pSink != nullptr || m_Settings.m_bKeepFiles) {
        worker.m_Details.Clear();
        details = &worker.m_Details;
    }
    if (!m_FileSystem.ReadFolder(folder, worker.m_vFiles, worker.m_strNames, m_bCancel, details))
        return nullptr;
    if (parent == nullptr)
        m_Listener.FolderStarted(info);

    const std::size_t linkedBefore = worker.m_vLinked.size();
    const FolderEntry own = details != nullptr
                                ? FolderEntry{details->m_nFolderSize, details->m_nFolderAllocated,
                                              identity.m_nDevice, details->m_bIncomplete}
                                : FolderEntry{};
    std::unique_ptr<CSortableTreeNode> node = CTreeBuilder::MakeFolder(
        info, own, worker.m_vFiles, worker.m_Details.m_strFileNames, identity.m_nMtime,
        m_Settings.m_bKeepFiles ? &worker.m_FileArena : nullptr, worker.m_vLinked);
    std::uint64_t linkedUsed = 0;
    for (std::size_t i = linkedBefore; i < worker.m_vLinked.size(); ++i)
        linkedUsed = SaturatingAdd(linkedUsed, worker.m_vLinked[i].m_File.m_nAllocated);
    const std::string& names = worker.m_strNames;
    const auto children = static_cast<std::uint32_t>(std::count(names.begin(), names.end(), '\0'));
    node->m_Info.m_nFolderCount = children;

    // The record, its child slots and their names in one piece.
    const std::size_t size = sizeof(Record) + sizeof(Record::Child) * children + names.size();
    void* block = m_Settings.m_pSink != nullptr ? worker.m_Arena.Allocate(size, alignof(Record))
                                                : ::operator new(size);
    auto* record = new (block)
        Record{nullptr, parent, name, identity, nullptr, children, {children + 1}, nullptr};
    if (children > 0) {
        record->m_pChildren = reinterpret_cast<Record::Child*>(record + 1);
        auto* text = reinterpret_cast<char*>(record->m_pChildren + children);
        std::memcpy(text, names.data(), names.size());
        for (std::uint32_t i = 0; i < children; ++i) {
            new (&record->m_pChildren[i]) Record::Child{text, nullptr};
            text += std::strlen(text) + 1;
        }
    }
    if (m_Settings.m_pSink != nullptr)
        worker.m_vRecords.push_back(record);
    record->m_pNode = node.release();
    // The root is handed on at once, from the worker's own buffers.
    if (m_Settings.m_pSink != nullptr && parent != nullptr) {
        record->m_pListing = NewListing(worker);
        Prepare(worker, *record->m_pListing, name, own);
    }
    m_Listener.FolderListed(record->m_pNode->m_Info, linkedUsed);
    return record;
}

// Fills the slot of a subfolder that is not walked with a record whose node
// says why, without figures; with a sink, the record's listing marks it for
// the frontier to pass.
void CParallelWalk::MarkUnwalked(Worker& worker, Record* parent, std::uint32_t slot,
                                 UnwalkedReason reason, std::uint64_t device, int error) {
    Record::Child& child = parent->m_pChildren[slot];
    std::unique_ptr<CSortableTreeNode> node =
        CTreeBuilder::MakeUnwalked(child.m_pName, parent->m_pNode->m_Info, reason, error, device,
                                   m_Settings.m_bKeepFiles ? &worker.m_FileArena : nullptr);
    const bool sink = m_Settings.m_pSink != nullptr;
    void* block = sink ? worker.m_Arena.Allocate(sizeof(Record), alignof(Record))
                       : ::operator new(sizeof(Record));
    auto* mark =
        new (block) Record{node.release(), parent, child.m_pName, {}, nullptr, 0, {0}, nullptr};
    if (sink) {
        worker.m_vRecords.push_back(mark);
        mark->m_pListing = NewListing(worker);
        mark->m_pListing->m_bUnwalked = true;
        mark->m_pListing->m_nReason = reason;
        mark->m_pListing->m_nFilesAllocated = device;
    }
    child.m_pRecord.store(mark, std::memory_order_release);
    Settle(parent);
}

// One more part of `record` is settled: its own listing, or one of its child
// slots (a subfolder complete, or one that is not walked). The part that
// settles last completes it, and its parent gets one part further, and so
// up: whole subtrees are linked as they finish, on whichever worker finishes
// them, and the records below them go.
void CParallelWalk::Settle(Record* record) {
    while (record != nullptr && record->m_nPending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        Complete(record);
        record = record->m_pParent;
    }
}

// Links the nodes of the walked subfolders below the record's own, in
// listing order, and sums their figures into it (the sizes of files with
// several links aside: the link pass adds those). Without a sink, their
// records go: nothing reads them any more.
void CParallelWalk::Complete(Record* record) {
    CSortableTreeNode* node = record->m_pNode;
    for (std::uint32_t i = 0; i < record->m_nChildren; ++i) {
        Record* child = record->m_pChildren[i].m_pRecord.load(std::memory_order_acquire);
        if (child == nullptr || child->m_pNode == nullptr)
            continue;
        CTreeBuilder::AddSubfolder(*node, std::exchange(child->m_pNode, nullptr));
        FreeRecord(child);
    }
}

// Without a sink, what is left after the walk: a record lives until its
// parent completes, so these are the root and, below each record not
// complete, its children's records. A node not adopted by its parent's goes
// with its record, and a complete one with the subtree it has adopted.
void CParallelWalk::DropRecords(Record* root) {
    std::vector<CSortableTreeNode*> nodes;
    std::vector<Record*> pending{root};
    while (!pending.empty()) {
        Record* record = pending.back();
        pending.pop_back();
        if (record->m_nPending.load(std::memory_order_acquire) != 0)
            for (std::uint32_t i = 0; i < record->m_nChildren; ++i)
                if (Record* child =
                        record->m_pChildren[i].m_pRecord.load(std::memory_order_acquire))
                    pending.push_back(child);
        if (record->m_pNode != nullptr)
            nodes.push_back(record->m_pNode);
        FreeRecord(record);
    }
    // A large partial tree takes long to free node by node: its subtrees go
    // on as many threads as walked, each taking the next.
    std::atomic<std::size_t> next{0};
    const auto drop = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < nodes.size();)
            delete nodes[i];
    };
    std::vector<std::thread> helpers;
    const std::size_t threads = std::min(m_nThreadsUsed, 1 + nodes.size() / 16);
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.push_back(StartThread(drop));
        } catch (const std::exception&) {
            break; // this thread does the rest
        }
    }
    drop();
    for (std::thread& helper : helpers)
        helper.join();
}

void CParallelWalk::FreeRecord(Record* record) {
    if (m_Settings.m_pSink != nullptr)
        return; // in the arena
    std::destroy_at(record);
    ::operator delete(static_cast<void*>(record));
}

// With a sink, whatever no node adopted goes, and the arenas in blocks.
void CParallelWalk::FreeRecords() {
    for (auto& worker : m_vWorkers)
        for (Record* record : worker->m_vRecords) {
            delete record->m_pNode;
            if (record->m_pListing != nullptr)
                std::destroy_at(record->m_pListing);
        }
    m_vWorkers.clear();
}
