// A record's life: made when its folder is listed, settled part by part,
// completed (its walked children's nodes linked below its own) when the last
// part settles, and freed once its parent has completed and, with a sink,
// the frontier has passed it; what a stopped walk leaves goes at its end.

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
                                           std::uint32_t slot, const char* name, FolderInfo info) {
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
        KeepsFiles() ? &worker.m_FileArena : nullptr, worker.m_vLinked);
    // Without the folders, a linked file below the root counts in the root's
    // totals alone: its folder's node goes once summed.
    if (!m_Settings.m_bKeepFolders && parent != nullptr)
        for (std::size_t i = linkedBefore; i < worker.m_vLinked.size(); ++i)
            worker.m_vLinked[i].m_pFolder = nullptr;
    std::uint64_t linkedUsed = 0;
    for (std::size_t i = linkedBefore; i < worker.m_vLinked.size(); ++i)
        linkedUsed = SaturatingAdd(linkedUsed, worker.m_vLinked[i].m_File.m_nAllocated);
    const std::string& names = worker.m_strNames;
    const auto children = static_cast<std::uint32_t>(std::count(names.begin(), names.end(), '\0'));
    node->m_Info.m_nFolderCount = children;

    // The record, with a sink its listing, its child slots and their names
    // in one piece.
    const std::size_t listing = ListingRoom();
    const std::size_t size =
        sizeof(Record) + listing + sizeof(Record::Child) * children + names.size();
    auto* record = new (RecordRoom(worker, size))
        Record{nullptr,  parent, name,           identity.m_nInode, nullptr,
               children, slot,   {children + 1}, {Holders()},       nullptr};
    if (children > 0) {
        record->m_pChildren =
            reinterpret_cast<Record::Child*>(reinterpret_cast<char*>(record + 1) + listing);
        auto* text = reinterpret_cast<char*>(record->m_pChildren + children);
        std::memcpy(text, names.data(), names.size());
        for (std::uint32_t i = 0; i < children; ++i) {
            new (&record->m_pChildren[i]) Record::Child{text, nullptr, nullptr};
            text += std::strlen(text) + 1;
        }
    }
    record->m_pNode = node.release();
    // The root is handed on at once, from the worker's own buffers.
    if (m_Settings.m_pSink != nullptr && parent != nullptr) {
        record->m_pListing = new (record + 1) Listing{};
        Prepare(worker, *record->m_pListing, name, own);
        record->m_nSubtreeBytes = record->m_pListing->m_Spilled.m_nSize;
    }
    m_Listener.FolderListed(record->m_pNode->m_Info, linkedUsed);
    return record;
}

// Fills the slot of a subfolder that is not walked with a node that says
// why, without figures; with a sink, in a record whose listing marks it for
// the frontier to pass.
void CParallelWalk::MarkUnwalked(Worker& worker, Record* parent, std::uint32_t slot,
                                 UnwalkedReason reason, std::uint64_t device, int error) {
    Record::Child& child = parent->m_pChildren[slot];
    std::unique_ptr<CSortableTreeNode> node =
        CTreeBuilder::MakeUnwalked(child.m_pName, parent->m_pNode->m_Info, reason, error, device,
                                   KeepsFiles() ? &worker.m_FileArena : nullptr);
    if (m_Settings.m_pSink == nullptr) {
        child.m_pDone.store(node.release(), std::memory_order_release);
        Settle(parent);
        return;
    }
    auto* mark = new (RecordRoom(worker, sizeof(Record) + ListingRoom())) Record{
        node.release(), parent, child.m_pName, 0, nullptr, 0, slot, {0}, {Holders()}, nullptr};
    mark->m_pListing = new (mark + 1) Listing{};
    mark->m_pListing->m_bUnwalked = true;
    mark->m_pListing->m_nReason = reason;
    mark->m_pListing->m_nFilesAllocated = device;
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
        Record* parent = record->m_pParent;
        if (parent != nullptr && m_Settings.m_pSink == nullptr)
            Retire(record);
        record = parent;
    }
}

// Without a sink nothing reads a complete record but its parent's
// completion: its node waits in the parent's slot, and the record goes.
void CParallelWalk::Retire(Record* record) {
    Record::Child& slot = record->m_pParent->m_pChildren[record->m_nSlot];
    slot.m_pDone.store(std::exchange(record->m_pNode, nullptr), std::memory_order_release);
    slot.m_pRecord.store(nullptr, std::memory_order_relaxed);
    Release(record);
}

// Links the nodes of the walked subfolders below the record's own, in
// listing order, and sums their figures into it (the sizes of files with
// several links aside: the link pass adds those). Their records go once
// the frontier, if any, has passed them too.
void CParallelWalk::Complete(Record* record) {
    CSortableTreeNode* node = record->m_pNode;
    const auto add = [this, node](CSortableTreeNode* child) {
        if (m_Settings.m_bKeepFolders)
            CTreeBuilder::AddSubfolder(*node, child);
        else
            CTreeBuilder::AddSubfolderTotals(*node, std::unique_ptr<CSortableTreeNode>(child));
    };
    for (std::uint32_t i = 0; i < record->m_nChildren; ++i) {
        Record::Child& slot = record->m_pChildren[i];
        if (CSortableTreeNode* done = slot.m_pDone.exchange(nullptr, std::memory_order_acquire)) {
            add(done);
            continue;
        }
        Record* child = slot.m_pRecord.load(std::memory_order_acquire);
        if (child == nullptr)
            continue;
        add(std::exchange(child->m_pNode, nullptr));
        record->m_nSubtreeBytes += child->m_nSubtreeBytes;
        Release(child);
    }
}

// What is left after the walk, once the frontier holds nothing (see
// ReleaseFrontier): the root and, below each record not complete, its
// children's records and the nodes of its complete children (a record with
// a sink lives until its parent completes, one without until it completes
// itself). A node not adopted by its parent's goes, with the subtree it has
// adopted.
void CParallelWalk::DropRecords(Record* root) {
    std::vector<CSortableTreeNode*> nodes;
    std::vector<Record*> pending{root};
    while (!pending.empty()) {
        Record* record = pending.back();
        pending.pop_back();
        if (record->m_nPending.load(std::memory_order_acquire) != 0)
            for (std::uint32_t i = 0; i < record->m_nChildren; ++i) {
                Record::Child& slot = record->m_pChildren[i];
                if (Record* child = slot.m_pRecord.load(std::memory_order_acquire))
                    pending.push_back(child);
                else if (CSortableTreeNode* done = slot.m_pDone.exchange(nullptr))
                    nodes.push_back(done);
            }
        if (record->m_pNode != nullptr)
            nodes.push_back(std::exchange(record->m_pNode, nullptr));
        Release(record);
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

std::size_t CParallelWalk::ListingRoom() const {
    static_assert(sizeof(Record) % alignof(Listing) == 0 &&
                  sizeof(Listing) % alignof(Record::Child) == 0);
    return m_Settings.m_pSink != nullptr ? sizeof(Listing) : 0;
}

// Room for a record of `size` bytes: with a sink in the worker's arena, which
// outlives every record (the workers go after the walk's last Release).
void* CParallelWalk::RecordRoom(Worker& worker, std::size_t size) {
    if (m_Settings.m_pSink != nullptr)
        return worker.m_Records.Allocate(size, alignof(Record));
    return ::operator new(size);
}

// One holder less; the last frees what the record keeps and, without a sink,
// the record itself.
void CParallelWalk::Release(Record* record) {
    if (record->m_nHolders.fetch_sub(1, std::memory_order_acq_rel) != 1)
        return;
    if (record->m_pListing != nullptr)
        std::destroy_at(record->m_pListing);
    std::destroy_at(record);
    if (m_Settings.m_pSink == nullptr)
        ::operator delete(static_cast<void*>(record));
}
