#include "scan/ParallelWalk.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <limits>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace {

// Bump allocation for the records of one worker, freed in one piece per block.
class CArena {
public:
    void* Allocate(std::size_t size, std::size_t align) {
        std::size_t at = (m_nUsed + align - 1) & ~(align - 1);
        if (m_pBlock == nullptr || at + size > m_nBlockSize) {
            const std::size_t block = std::max(kBlockSize, size + align);
            m_vBlocks.emplace_back(new std::byte[block]);
            m_pBlock = m_vBlocks.back().get();
            m_nBlockSize = block;
            at = 0;
        }
        m_nUsed = at + size;
        return m_pBlock + at;
    }

private:
    static constexpr std::size_t kBlockSize = 256 * 1024;
    std::vector<std::unique_ptr<std::byte[]>> m_vBlocks;
    std::byte* m_pBlock = nullptr;
    std::size_t m_nBlockSize = 0;
    std::size_t m_nUsed = 0;
};

// At most this many ".." components in one open, to stay within PATH_MAX.
constexpr std::size_t kMaxUpLevels = 1000;

std::uint64_t RoundUp(std::uint64_t size, std::uint64_t cluster) {
    return (size / cluster + (size % cluster != 0 ? 1 : 0)) * cluster;
}

std::uint64_t AddSaturating(std::uint64_t a, std::uint64_t b) {
    return b > std::numeric_limits<std::uint64_t>::max() - a
               ? std::numeric_limits<std::uint64_t>::max()
               : a + b;
}

} // namespace

struct CParallelWalk::Record {
    struct Child {
        const char* m_pName;
        Record* m_pRecord; // null until walked, and for a child that is not walked
    };

    CSortableTreeNode* m_pNode; // owned by the record until the tree adopts it
    Record* m_pParent;
    const char* m_pName; // in the parent's child names; null for the root
    FolderIdentity m_Identity;
    Child* m_pChildren;
    std::uint32_t m_nChildren;
};

// A listed folder whose subfolders one worker is walking: the range
// [m_nNext, m_nEnd) of its child slots is still to be opened.
struct CParallelWalk::Frame {
    Record* m_pRecord;
    int m_nFolder; // open descriptor, or NO_FOLDER once released
    std::uint32_t m_nNext;
    std::uint32_t m_nEnd;
};

struct CParallelWalk::Worker {
    std::mutex m_Lock;               // guards m_vFrames against thieves
    std::vector<Frame> m_vFrames;    // a path of folders, shallowest first
    std::size_t m_nOpen = 0;         // descriptors in m_vFrames (owner only)
    CArena m_Arena;                  // records, child slots and names
    std::vector<Record*> m_vRecords; // every record this worker listed
    std::vector<std::uint64_t> m_vFileSizes;
    std::string m_strNames;
    std::thread m_Thread;
};

CParallelWalk::CParallelWalk(CFileSystem& fileSystem, const std::atomic<bool>& cancel,
                             CWalkListener& listener, const WalkSettings& settings)
    : m_FileSystem(fileSystem), m_bCancel(cancel), m_Listener(listener), m_Settings(settings) {}

CParallelWalk::~CParallelWalk() {
    for (auto& worker : m_vWorkers)
        if (worker->m_Thread.joinable())
            worker->m_Thread.join();
}

const FolderInfo* CParallelWalk::Walk(int root, const FolderIdentity& identity, FolderInfo rootInfo,
                                      CSortableTree* tree, const CTreeIterator& parent) {
    m_nDevice = identity.m_nDevice;
    // Each worker needs its bottom and top folder, a child being opened and
    // one for the way back up; fewer workers when descriptors are scarce.
    constexpr std::size_t kLeastPerWorker = 4;
    std::size_t threads = std::max<std::size_t>(1, m_Settings.m_nThreads);
    threads =
        std::min(threads, std::max<std::size_t>(1, m_Settings.m_nDescriptors / kLeastPerWorker));
    m_nWindow = std::max<std::size_t>(3, m_Settings.m_nDescriptors / threads);
    m_vWorkers.clear();
    for (std::size_t i = 0; i < threads; ++i)
        m_vWorkers.push_back(std::make_unique<Worker>());

    Worker& first = *m_vWorkers[0];
    auto rootNode = std::make_unique<CSortableTreeNode>(rootInfo);
    Record* rootRecord = List(first, root, identity, nullptr, nullptr, std::move(rootNode));
    if (rootRecord == nullptr) {
        m_FileSystem.CloseFolder(root);
        return nullptr;
    }
    const FolderInfo* rootInTree = &rootRecord->m_pNode->m_Info;
    if (rootRecord->m_nChildren > 0) {
        first.m_vFrames.push_back({rootRecord, root, 0, rootRecord->m_nChildren});
        first.m_nOpen = 1;
        m_nActive = 1;
    } else {
        m_FileSystem.CloseFolder(root);
        m_nActive = 0;
    }

    m_nRunning = 1;
    for (std::size_t i = 1; i < threads && rootRecord->m_nChildren > 0; ++i) {
        try {
            Worker& worker = *m_vWorkers[i];
            worker.m_Thread = StartThread([this, &worker] { RunWorker(worker); });
            ++m_nRunning;
        } catch (const std::system_error&) {
            break; // the walk goes on with the threads it has
        }
    }
    m_nThreadsUsed = m_nRunning;
    RunWorker(first);
    for (auto& worker : m_vWorkers)
        if (worker->m_Thread.joinable())
            worker->m_Thread.join();

    bool linked = false;
    if (!IsCancelled())
        linked = Link(rootRecord, tree, parent);
    // Whatever the tree did not adopt goes now, in blocks.
    for (auto& worker : m_vWorkers)
        for (Record* record : worker->m_vRecords)
            delete record->m_pNode;
    m_vWorkers.clear();
    return linked ? rootInTree : nullptr;
}

std::thread CParallelWalk::StartThread(std::function<void()> body) {
    return std::thread(std::move(body));
}

void CParallelWalk::RunWorker(Worker& worker) {
    unsigned idle = 0;
    while (!IsCancelled()) {
        if (Step(worker) || Steal(worker)) {
            idle = 0;
            continue;
        }
        if (m_nActive.load() == 0)
            break;
        // Nothing to take yet: another worker is listing; look again soon.
        if (++idle < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(50));
    }
    std::lock_guard guard(worker.m_Lock);
    for (const Frame& frame : worker.m_vFrames)
        m_FileSystem.CloseFolder(frame.m_nFolder);
    worker.m_vFrames.clear();
    worker.m_nOpen = 0;
}

// One step of the worker's own walk: opens and lists the next subfolder of
// its deepest folder, or leaves the folders that have none left. False when
// the worker holds no folder.
bool CParallelWalk::Step(Worker& worker) {
    std::unique_lock lock(worker.m_Lock);
    if (worker.m_vFrames.empty())
        return false;
    Frame& top = worker.m_vFrames.back();
    if (top.m_nNext == top.m_nEnd) {
        lock.unlock();
        Resume(worker);
        return true;
    }
    const std::uint32_t slot = top.m_nNext++;
    auto* parent = top.m_pRecord;
    const int parentFolder = top.m_nFolder; // the top frame always holds its descriptor
    lock.unlock();

    Record::Child& child = parent->m_pChildren[slot];
    const int folder = OpenChild(worker, parentFolder, child.m_pName);
    if (folder == CFileSystem::NO_FOLDER)
        return true;
    FolderIdentity identity;
    if (!m_FileSystem.GetIdentity(folder, identity) || identity.m_nDevice != m_nDevice ||
        IsAncestor(parent, identity)) {
        m_FileSystem.CloseFolder(folder);
        return true;
    }

    FolderInfo info;
    const std::string& parentPath = parent->m_pNode->m_Info.GetPath();
    info.m_strPath.reserve(parentPath.size() + 1 + std::strlen(child.m_pName));
    info.m_strPath.assign(parentPath);
    if (info.m_strPath.empty() || info.m_strPath.back() != '/')
        info.m_strPath += '/';
    info.m_strPath += child.m_pName;
    const IconKind icon = m_Settings.m_bHasHome && identity.SameFolder(m_Settings.m_HomeIdentity)
                              ? ICON_HOME_FOLDER
                              : ICON_FOLDER;
    info.m_nIconIndex = icon;
    Record* record = List(worker, folder, identity, parent, child.m_pName,
                          std::make_unique<CSortableTreeNode>(info));
    if (record == nullptr || record->m_nChildren == 0) {
        m_FileSystem.CloseFolder(folder);
    } else {
        std::lock_guard guard(worker.m_Lock);
        worker.m_vFrames.push_back({record, folder, 0, record->m_nChildren});
        ++worker.m_nOpen;
    }
    child.m_pRecord = record;
    if (worker.m_nOpen > m_nWindow)
        ReleaseOne(worker);
    return true;
}

// Leaves the deepest folders that have no subfolder left. When the folder
// that is then deepest still has subfolders but gave its descriptor up, it is
// opened again by going up from the folder just left (one open, checked to be
// the same folder), so a deep tree costs one reopen per folder at most.
void CParallelWalk::Resume(Worker& worker) {
    std::vector<int> done;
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
    const bool empty = worker.m_vFrames.empty();
    const bool reopen = !empty && worker.m_vFrames.back().m_nFolder == CFileSystem::NO_FOLDER;
    const std::size_t index = worker.m_vFrames.size() - 1;
    lock.unlock();

    int reopened = CFileSystem::NO_FOLDER;
    if (reopen) {
        // Nobody steals from a frame without a descriptor, so it stays as it is.
        const Record* target = worker.m_vFrames[index].m_pRecord;
        int at = from;
        std::string up;
        for (std::size_t left = levels; left > 0 && at != CFileSystem::NO_FOLDER;) {
            const std::size_t step = std::min(left, kMaxUpLevels);
            up.clear();
            for (std::size_t i = 0; i < step; ++i)
                up += i == 0 ? ".." : "/..";
            const int next = OpenChild(worker, at, up.c_str());
            if (at != from)
                m_FileSystem.CloseFolder(at);
            at = next;
            left -= step;
        }
        FolderIdentity identity;
        if (at != CFileSystem::NO_FOLDER && m_FileSystem.GetIdentity(at, identity) &&
            identity.SameFolder(target->m_Identity)) {
            reopened = at;
        } else {
            if (at != CFileSystem::NO_FOLDER && at != from)
                m_FileSystem.CloseFolder(at);
            // Moved or swapped meanwhile: down again by name from the nearest
            // frame that holds its descriptor, checking each folder on the way.
            std::size_t base = index;
            while (worker.m_vFrames[base].m_nFolder == CFileSystem::NO_FOLDER)
                --base; // the bottom frame always holds one
            int folder = worker.m_vFrames[base].m_nFolder;
            for (std::size_t k = base + 1; k <= index && folder != CFileSystem::NO_FOLDER; ++k) {
                const Record* record = worker.m_vFrames[k].m_pRecord;
                const int next = OpenChild(worker, folder, record->m_pName);
                if (k > base + 1)
                    m_FileSystem.CloseFolder(folder);
                folder = next;
                if (folder != CFileSystem::NO_FOLDER &&
                    (!m_FileSystem.GetIdentity(folder, identity) ||
                     !identity.SameFolder(record->m_Identity))) {
                    m_FileSystem.CloseFolder(folder);
                    folder = CFileSystem::NO_FOLDER;
                }
            }
            reopened = folder;
        }
    }

    for (const int folder : done)
        m_FileSystem.CloseFolder(folder);
    worker.m_nOpen -= done.size();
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
        frame.m_nNext = frame.m_nEnd;
    } else {
        frame.m_nFolder = reopened;
        ++worker.m_nOpen;
    }
}

// Takes half of the remaining subfolders of the shallowest folder another
// worker holds open, with a descriptor of its own for that folder.
bool CParallelWalk::Steal(Worker& thief) {
    const std::size_t count = m_vWorkers.size();
    std::size_t self = 0;
    while (m_vWorkers[self].get() != &thief)
        ++self;
    for (std::size_t k = 1; k < count; ++k) {
        Worker& victim = *m_vWorkers[(self + k) % count];
        std::unique_lock lock(victim.m_Lock);
        for (Frame& frame : victim.m_vFrames) {
            if (frame.m_nFolder == CFileSystem::NO_FOLDER || frame.m_nNext == frame.m_nEnd)
                continue;
            const int folder = m_FileSystem.OpenSubfolder(frame.m_nFolder, ".");
            if (folder == CFileSystem::NO_FOLDER)
                return false;
            const std::uint32_t take = (frame.m_nEnd - frame.m_nNext + 1) / 2;
            const Frame stolen{frame.m_pRecord, folder, frame.m_nEnd - take, frame.m_nEnd};
            frame.m_nEnd -= take;
            m_nActive.fetch_add(1); // before the victim can count itself out
            lock.unlock();
            std::lock_guard guard(thief.m_Lock);
            thief.m_vFrames.push_back(stolen);
            thief.m_nOpen = 1;
            return true;
        }
    }
    return false;
}

// Gives up the descriptor of the deepest folder between the bottom and the top.
void CParallelWalk::ReleaseOne(Worker& worker) {
    int folder = CFileSystem::NO_FOLDER;
    {
        std::lock_guard guard(worker.m_Lock);
        for (std::size_t k = worker.m_vFrames.size(); k-- > 1;) {
            if (k + 1 == worker.m_vFrames.size())
                continue;
            if (worker.m_vFrames[k].m_nFolder != CFileSystem::NO_FOLDER) {
                folder = worker.m_vFrames[k].m_nFolder;
                worker.m_vFrames[k].m_nFolder = CFileSystem::NO_FOLDER;
                break;
            }
        }
    }
    if (folder != CFileSystem::NO_FOLDER) {
        m_FileSystem.CloseFolder(folder);
        --worker.m_nOpen;
    }
}

// Opens a subfolder; when the process is out of descriptors, gives up those
// this worker can spare and tries again, since a folder is never to be taken
// for unlistable for want of descriptors.
int CParallelWalk::OpenChild(Worker& worker, int parent, const char* name) {
    for (int attempt = 0;; ++attempt) {
        errno = 0;
        const int folder = m_FileSystem.OpenSubfolder(parent, name);
        if (folder != CFileSystem::NO_FOLDER || (errno != EMFILE && errno != ENFILE))
            return folder;
        const std::size_t before = worker.m_nOpen;
        ReleaseOne(worker);
        if (worker.m_nOpen < before)
            continue;
        // Others hold the rest; they give them back as they go.
        if (IsCancelled() || attempt > 2000)
            return CFileSystem::NO_FOLDER;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

CParallelWalk::Record* CParallelWalk::List(Worker& worker, int folder,
                                           const FolderIdentity& identity, Record* parent,
                                           const char* name,
                                           std::unique_ptr<CSortableTreeNode> node) {
    FolderInfo& info = node->m_Info;
    m_Listener.FolderStarted(info);
    worker.m_vFileSizes.clear();
    worker.m_strNames.clear();
    const std::size_t entries =
        m_FileSystem.ReadFolder(folder, worker.m_vFileSizes, worker.m_strNames, m_bCancel);
    if (entries == 0)
        return nullptr;

    const std::uint64_t cluster = m_Settings.m_nClusterSize;
    for (const std::uint64_t size : worker.m_vFileSizes) {
        const std::uint64_t used = RoundUp(size, cluster);
        info.m_nFilesSize = AddSaturating(info.m_nFilesSize, size);
        info.m_nFilesUsedSize = AddSaturating(info.m_nFilesUsedSize, used);
        ++info.m_nFileCount;
    }
    info.m_nSize = info.m_nFilesSize;
    info.m_nUsedSize = info.m_nFilesUsedSize;

    const std::string& names = worker.m_strNames;
    const std::uint32_t children =
        static_cast<std::uint32_t>(std::count(names.begin(), names.end(), '\0'));
    info.m_nFolderCount = children;

    auto* record = static_cast<Record*>(worker.m_Arena.Allocate(sizeof(Record), alignof(Record)));
    record->m_pNode = node.release();
    record->m_pParent = parent;
    record->m_pName = name;
    record->m_Identity = identity;
    record->m_nChildren = children;
    record->m_pChildren = nullptr;
    if (children > 0) {
        auto* text = static_cast<char*>(worker.m_Arena.Allocate(names.size(), 1));
        std::memcpy(text, names.data(), names.size());
        record->m_pChildren = static_cast<Record::Child*>(
            worker.m_Arena.Allocate(sizeof(Record::Child) * children, alignof(Record::Child)));
        for (std::uint32_t i = 0; i < children; ++i) {
            record->m_pChildren[i] = {text, nullptr};
            text += std::strlen(text) + 1;
        }
    }
    worker.m_vRecords.push_back(record);
    m_Listener.FolderListed(record->m_pNode->m_Info);
    return record;
}

bool CParallelWalk::IsAncestor(const Record* parent, const FolderIdentity& identity) const {
    for (const Record* record = parent; record != nullptr; record = record->m_pParent)
        if (record->m_Identity.SameFolder(identity))
            return true;
    return false;
}

// The one pass that makes the tree: pre-order through the child slots, each
// node appended to its parent as the one-thread walk would insert it, and the
// totals summed on the way back up.
bool CParallelWalk::Link(Record* root, CSortableTree* tree, const CTreeIterator& parent) {
    struct Visit {
        Record* m_pRecord;
        CSortableTreeNode* m_pNode;
        std::uint32_t m_nNext;
    };
    std::vector<Visit> stack;
    const auto adopt = [&](Record* record, const CTreeIterator& under) {
        CSortableTreeNode* node = record->m_pNode;
        record->m_pNode = nullptr;
        tree->AdoptChild(under, std::unique_ptr<CSortableTreeNode>(node));
        stack.push_back({record, node, 0});
    };
    adopt(root, parent);
    std::size_t steps = 0;
    while (!stack.empty()) {
        if ((++steps & 0xFFF) == 0 && IsCancelled())
            return false;
        Visit& visit = stack.back();
        if (visit.m_nNext < visit.m_pRecord->m_nChildren) {
            Record* child = visit.m_pRecord->m_pChildren[visit.m_nNext++].m_pRecord;
            if (child != nullptr)
                adopt(child, CTreeIterator(visit.m_pNode));
            continue;
        }
        const FolderInfo& done = visit.m_pNode->m_Info;
        stack.pop_back();
        if (!stack.empty()) {
            FolderInfo& above = stack.back().m_pNode->m_Info;
            above.m_nSize = AddSaturating(above.m_nSize, done.m_nSize);
            above.m_nUsedSize = AddSaturating(above.m_nUsedSize, done.m_nUsedSize);
        }
    }
    return true;
}
