// The descriptor budget: each worker keeps a window of open folders, gives
// descriptors back when the process runs short, and opens a folder again
// (checked to be the same one) when its walk comes back up to it.

#include "scan/walk/WalkState.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <span>
#include <thread>
#include <utility>

namespace {

// How long a worker waits for descriptors that other workers hold before the
// walk gives up with EMFILE; its owner may then walk with one thread, which
// needs fewer. A lack of descriptors never passes for a folder without entries.
constexpr auto kDescriptorPatience = std::chrono::milliseconds(100);

} // namespace

// Runs `open`; when the process is out of descriptors, gives up those this
// worker can spare and tries again, then waits for the other workers to give
// theirs back. When none comes for a while, the walk fails with EMFILE.
int CParallelWalk::Open(Worker& worker, const std::function<int()>& open) {
    auto giveUp = std::chrono::steady_clock::time_point::max();
    for (;;) {
        const int folder = open();
        if (folder != CFileSystem::NO_DESCRIPTOR)
            return folder;
        if (ReleaseOne(worker))
            continue;
        const auto now = std::chrono::steady_clock::now();
        if (giveUp == std::chrono::steady_clock::time_point::max())
            giveUp = now + kDescriptorPatience;
        if (ShouldStop())
            return CFileSystem::NO_FOLDER;
        // Alone, nobody else will give one back.
        if (now >= giveUp || m_nWalking.load() <= 1) {
            Fail(EMFILE);
            return CFileSystem::NO_FOLDER;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// Gives up the descriptor of the deepest folder between the bottom and the
// top; false when there is none.
bool CParallelWalk::ReleaseOne(Worker& worker) {
    int folder = CFileSystem::NO_FOLDER;
    {
        std::lock_guard guard(worker.m_Lock);
        for (std::size_t k = worker.m_vFrames.size(); k-- > 1;) {
            if (k + 1 == worker.m_vFrames.size())
                continue;
            if (worker.m_vFrames[k].m_nFolder != CFileSystem::NO_FOLDER) {
                folder = std::exchange(worker.m_vFrames[k].m_nFolder, CFileSystem::NO_FOLDER);
                break;
            }
        }
    }
    if (folder == CFileSystem::NO_FOLDER)
        return false;
    m_FileSystem.CloseFolder(folder);
    --worker.m_nOpen;
    return true;
}

// Leaves the deepest folders that have no subfolder left. When the folder
// that is then deepest still has subfolders but gave its descriptor up, it is
// opened again by going up from the folder just left, checked to be the same
// folder, so a deep tree costs one reopen per level it comes back up.
void CParallelWalk::Resume(Worker& worker) {
    std::vector<int>& done = worker.m_vDone;
    done.clear();
    std::size_t levels = 0;
    std::unique_lock lock(worker.m_Lock);
    const int from = worker.m_vFrames.back().m_nFolder;
    while (!worker.m_vFrames.empty() &&
           worker.m_vFrames.back().m_nNext == worker.m_vFrames.back().m_nEnd) {
        if (worker.m_vFrames.back().m_nFolder != CFileSystem::NO_FOLDER)
            done.push_back(worker.m_vFrames.back().m_nFolder);
        worker.m_vFrames.pop_back();
        ++levels;
    }
    worker.m_nStealFrom = std::min(worker.m_nStealFrom, worker.m_vFrames.size());
    const bool empty = worker.m_vFrames.empty();
    const bool reopen = !empty && worker.m_vFrames.back().m_nFolder == CFileSystem::NO_FOLDER;
    const std::size_t index = worker.m_vFrames.size() - 1;
    lock.unlock();

    // What was left goes before the way back up is opened, all but the folder
    // the climb starts from, which the climb closes: a reopen needs no more
    // descriptors than a step down.
    int climbFrom = CFileSystem::NO_FOLDER;
    for (const int folder : done) {
        if (reopen && folder == from)
            climbFrom = folder;
        else
            m_FileSystem.CloseFolder(folder);
    }
    worker.m_nOpen -= done.size();
    // Nobody steals from a frame without a descriptor, so it stays as it is.
    const int reopened = reopen ? Reopen(worker, index, climbFrom, levels) : CFileSystem::NO_FOLDER;
    if (empty) {
        m_nActive.fetch_sub(1);
        return;
    }
    if (!reopen)
        return;
    std::lock_guard guard(worker.m_Lock);
    Frame& frame = worker.m_vFrames[index];
    if (reopened == CFileSystem::NO_FOLDER) {
        // The folder went away: its remaining subfolders stay counted, unwalked.
        for (std::uint32_t slot = frame.m_nNext; slot < frame.m_nEnd; ++slot)
            MarkUnwalked(worker, frame.m_pRecord, slot, UnwalkedReason::Changed, 0);
        frame.m_nNext = frame.m_nEnd;
    } else {
        frame.m_nFolder = reopened;
        ++worker.m_nOpen;
        worker.m_nStealFrom = std::min(worker.m_nStealFrom, index);
    }
}

// Frame `index` again, from `from` (a folder `levels` below it, or none; it is
// closed here) with "..", else by name down from the nearest frame that holds
// its descriptor;
// each folder reached is checked to be the one that was listed.
int CParallelWalk::Reopen(Worker& worker, std::size_t index, int from, std::size_t levels) {
    const Record* target = worker.m_vFrames[index].m_pRecord;
    FolderIdentity identity;
    int at = from;
    if (levels == 0) {
        m_FileSystem.CloseFolder(from);
        at = CFileSystem::NO_FOLDER;
    }
    for (std::size_t left = levels; left > 0 && at != CFileSystem::NO_FOLDER; --left) {
        const int above = at;
        const int next = Open(worker, [&] { return m_FileSystem.OpenParent(above); });
        m_FileSystem.CloseFolder(above);
        at = next;
    }
    if (at != CFileSystem::NO_FOLDER) {
        if (m_FileSystem.GetIdentity(at, identity) && IsFolder(target, identity))
            return at;
        m_FileSystem.CloseFolder(at);
    }
    // Moved or swapped meanwhile: down again by name.
    std::size_t base = index;
    while (worker.m_vFrames[base].m_nFolder == CFileSystem::NO_FOLDER)
        --base; // the bottom frame always holds one
    std::vector<const Record*>& path = worker.m_vPath;
    path.clear();
    for (std::size_t k = base + 1; k <= index; ++k)
        path.push_back(worker.m_vFrames[k].m_pRecord);
    return OpenDown(worker, worker.m_vFrames[base].m_nFolder, path);
}

// Down from `from`, which stays open, by the names of `path` (from the top),
// each folder reached checked to be the one listed there: the last one's
// descriptor, or NO_FOLDER when one is not (or `path` is empty).
int CParallelWalk::OpenDown(Worker& worker, int from, std::span<const Record* const> path) {
    int at = from;
    for (const Record* record : path) {
        const int above = at;
        at = Open(worker, [&] { return m_FileSystem.OpenSubfolder(above, record->m_pName); });
        if (above != from)
            m_FileSystem.CloseFolder(above);
        FolderIdentity identity;
        if (at != CFileSystem::NO_FOLDER &&
            (!m_FileSystem.GetIdentity(at, identity) || !IsFolder(record, identity))) {
            m_FileSystem.CloseFolder(at);
            at = CFileSystem::NO_FOLDER;
        }
        if (at == CFileSystem::NO_FOLDER)
            break;
    }
    return at == from ? CFileSystem::NO_FOLDER : at;
}

// The folder of `target` for a thief with a table of its own: down from the
// shared root by the names of the records above it, each level checked to be
// the folder that was listed there. NO_FOLDER when one is not.
int CParallelWalk::OpenFromRoot(Worker& worker, const Record* target) {
    std::vector<const Record*>& path = worker.m_vPath;
    path.clear();
    for (const Record* record = target; record->m_pParent != nullptr; record = record->m_pParent)
        path.push_back(record);
    if (path.empty())
        return Open(worker, [&] { return m_FileSystem.OpenSubfolder(m_nSharedRoot, "."); });
    std::reverse(path.begin(), path.end());
    return OpenDown(worker, m_nSharedRoot, path);
}
