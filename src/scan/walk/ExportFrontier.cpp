// The export frontier: with a sink, the walk hands it every folder in
// pre-order while the workers list ahead of that order; what they list ahead
// is held in memory up to a bound and in the spill file beyond it.

#include "model/Saturating.h"
#include "scan/walk/WalkState.h"

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <utility>

void CParallelWalk::RunEmitter() {
    try {
        unsigned idle = 0;
        while (!ShouldStop() && m_nWalking.load() != 0) {
            if (Emit()) {
                idle = 0;
                continue;
            }
            // The frontier waits for a folder being listed: as idle workers do.
            WaitAWhile(idle);
        }
    } catch (const std::bad_alloc&) {
        Fail(ENOMEM);
    } catch (const std::exception&) {
        Fail(EIO);
    }
}

// The sink's form of a folder listed ahead of the frontier: in memory while
// the held listings stay under their bound, else in the spill file (in
// memory again when that cannot take it).
void CParallelWalk::Prepare(Worker& worker, Listing& listing, const char* name,
                            const FolderEntry& folder) {
    std::string& prepared = worker.m_strPrepared;
    prepared.clear();
    m_Settings.m_pSink->PrepareFolder(prepared, name, folder, worker.m_vFiles,
                                      worker.m_Details.m_strFileNames);
    listing.m_nFiles = static_cast<std::uint32_t>(worker.m_vFiles.size());
    listing.m_Spilled.m_nSize = prepared.size();
    for (const FileFigures& file : worker.m_vFiles)
        listing.m_nFilesAllocated = SaturatingAdd(listing.m_nFilesAllocated, file.m_nAllocated);
    // Each worker has its share of the bound: the frontier soon takes what
    // the worker at the frontier lists, so that stays in memory, while what
    // workers far ahead list goes to the file first.
    const std::size_t share = m_Settings.m_nHeldBytes / m_vWorkers.size();
    if (worker.m_nHeld.load(std::memory_order_relaxed) + prepared.size() > share &&
        m_pSpill->Write(worker.m_SpillCursor, prepared, listing.m_Spilled))
        return;
    listing.m_pPrepared = std::make_unique_for_overwrite<char[]>(prepared.size());
    std::memcpy(listing.m_pPrepared.get(), prepared.data(), prepared.size());
    listing.m_pHeld = &worker.m_nHeld;
    worker.m_nHeld.fetch_add(prepared.size(), std::memory_order_relaxed);
}

// The root, just listed by `worker`, goes to the sink at once: it is where
// the frontier starts.
void CParallelWalk::BeginEmitting(Worker& worker, Record* root) {
    CEntrySink& sink = *m_Settings.m_pSink;
    const ListingDetails& details = worker.m_Details;
    sink.BeginFolder(root->m_pNode->m_Info.m_strName,
                     {details.m_nFolderSize, details.m_nFolderAllocated, m_nDevice,
                      details.m_bIncomplete});
    sink.AddFiles(worker.m_vFiles, details.m_strFileNames);
    m_vEmitting.push_back({root, 0});
}

// Hands the sink every entry up to the first slot not filled yet, while the
// workers walk: once they have listed everything, the rest goes faster on
// several threads (EmitRest). True when it handed anything on.
bool CParallelWalk::Emit() {
    CEntrySink& sink = *m_Settings.m_pSink;
    bool handed = false;
    for (unsigned step = 0; !m_vEmitting.empty(); ++step) {
        // After a stop, listings cut short by it may follow: the sink gets
        // nothing more.
        if (ShouldStop() || (step % 64 == 63 && m_nActive.load(std::memory_order_relaxed) == 0))
            return handed;
        Emitted& at = m_vEmitting.back();
        Record* const record = at.m_pRecord;
        if (at.m_nNext == record->m_nChildren) {
            sink.EndFolder();
            m_vEmitting.pop_back();
            Release(record); // passed, and all below it
            continue;
        }
        Record::Child& child = record->m_pChildren[at.m_nNext];
        Record* const next = child.m_pRecord.load(std::memory_order_acquire);
        if (next == nullptr)
            return handed; // not listed yet
        std::string_view prepared;
        if (!next->m_pListing->m_bUnwalked) {
            const CSpillFile::ReadResult read = PreparedOf(*next->m_pListing, prepared);
            if (read == CSpillFile::ReadResult::NotWritten)
                return handed; // its lister has not written it out yet
            if (read != CSpillFile::ReadResult::Done) {
                Fail(EIO); // a sink given a broken folder would write a wrong file
                return handed;
            }
        }
        ++at.m_nNext;
        handed = true;
        if (next->m_pListing->m_bUnwalked) {
            const Listing* mark = next->m_pListing;
            sink.AddUnwalkedFolder(child.m_pName, mark->m_nReason, mark->m_nFilesAllocated);
            std::destroy_at(std::exchange(next->m_pListing, nullptr));
            Release(next);
            continue;
        }
        EmitFolder(next, prepared);
        m_vEmitting.push_back({next, 0}); // `at` is not used after this
    }
    return handed;
}

// The bytes the sink prepared for a folder, from memory or the spill file.
CSpillFile::ReadResult CParallelWalk::PreparedOf(const Listing& listing,
                                                 std::string_view& prepared) {
    if (listing.m_pPrepared) {
        prepared = std::string_view(listing.m_pPrepared.get(), listing.m_Spilled.m_nSize);
        return CSpillFile::ReadResult::Done;
    }
    return m_pSpill->Read(listing.m_Spilled, prepared);
}

// A listed folder and its files to the sink; its listing goes.
void CParallelWalk::EmitFolder(Record* record, std::string_view prepared) {
    Listing* listing = record->m_pListing;
    m_Settings.m_pSink->AddPreparedFolder(
        {record->m_pName, prepared, listing->m_nFiles, listing->m_nFilesAllocated});
    if (listing->m_pHeld != nullptr)
        listing->m_pHeld->fetch_sub(listing->m_Spilled.m_nSize, std::memory_order_relaxed);
    m_pSpill->Passed(prepared.size()); // the sink's file grows on the spill file's disk
    std::destroy_at(std::exchange(record->m_pListing, nullptr));
}

// After a walk that stopped before the frontier passed everything: the
// frontier lets go of what it did not pass, the rest of each folder on its
// path and everything below, then of the path itself. The records it reaches
// are all still held by it, so each is read before it is let go.
void CParallelWalk::ReleaseFrontier() {
    std::vector<Record*> pending;
    const auto pushChildren = [&pending](const Record* record, std::uint32_t from) {
        for (std::uint32_t i = from; i < record->m_nChildren; ++i)
            if (Record* child = record->m_pChildren[i].m_pRecord.load(std::memory_order_acquire))
                pending.push_back(child);
    };
    for (const Emitted& at : m_vEmitting)
        pushChildren(at.m_pRecord, at.m_nNext);
    while (!pending.empty()) {
        Record* record = pending.back();
        pending.pop_back();
        pushChildren(record, 0);
        Release(record);
    }
    for (const Emitted& at : m_vEmitting)
        Release(at.m_pRecord);
    m_vEmitting.clear();
}
