#pragma once

#include "model/FolderInfo.h"
#include "platform/fs/posix/OwnedDescriptor.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

// One thing picked for removal: a scanned folder, or a file of one (the
// files pane). The records are borrowed from a tree that does not change
// while a remover works on them.
struct RemovalItem {
    const FolderInfo* m_pFolder = nullptr; // the folder itself, or the file's folder
    std::string m_strFileName;             // empty for a folder
    // A file's length and allocated space, as its listing gave them.
    std::uint64_t m_nFileSize = 0;
    std::uint64_t m_nFileUsedSize = 0;
};

// What became of one item.
enum class RemovalOutcome {
    Removed, // gone (to the trash or for good)
    Refused, // nothing of it was touched
    Partial, // some of its contents went, some failed or the work was cancelled
};

struct RemovalError {
    std::string m_strPath;
    std::string m_strReason;
};

// Removes picked items, to the trash or for good, the safe way: each item is
// reached by WalkDownTo and checked to be what the scan saw; a folder goes
// only as a whole volume-local tree (one with a mount point inside is
// refused before anything is touched); everything below it is removed by
// unlinkat relative to descriptors opened with O_NOFOLLOW, depth first, and a
// symbolic link is removed as a link, never followed. Moving to the trash is
// one rename(2) on the item's own volume; where that volume has no trash the
// item is refused and the caller may offer removing it for good.
//
// Threads: Remove runs on one (worker) thread; the counters, Cancel and
// TakeErrors may be used from any other meanwhile.
class CRemover {
public:
    enum class Mode { Trash, Delete };

    // `homeTrash` is the trash folder of the home volume ($XDG_DATA_HOME/Trash);
    // `cancel`, when given, is a flag of the caller's that cancels as Cancel does.
    CRemover(Mode mode, std::string homeTrash, const std::atomic<bool>* cancel = nullptr);

    // Removes one item; errors are kept for TakeErrors.
    RemovalOutcome Remove(const RemovalItem& item);

    void Cancel() { m_bCancel = true; }
    bool WasCancelled() const { return m_bCancel || (m_pCancel != nullptr && *m_pCancel); }

    std::uint64_t GetFilesRemoved() const { return m_nFilesRemoved; }
    std::uint64_t GetFoldersRemoved() const { return m_nFoldersRemoved; }
    // Space given back: the used size of files whose last name went.
    std::uint64_t GetBytesFreed() const { return m_nBytesFreed; }
    // Files removed that kept other hard links, so freed no space.
    std::uint64_t GetLinkedKept() const { return m_nLinkedKept; }
    // True when the last refusal was for want of a trash on the item's volume.
    bool LastRefusalWasNoTrash() const { return m_bNoTrash; }
    std::vector<RemovalError> TakeErrors();

    // For tests: called with the path of every folder just before it is
    // opened (the item's own walk-down, the check for mount points and the
    // deletion), to change the disk at the moment a race would.
    std::function<void(const std::string& path)> m_fnBeforeOpen;

private:
    RemovalOutcome RemoveFolder(int parent, const std::string& name, const FolderInfo& folder,
                                const std::string& path);
    RemovalOutcome RemoveFile(int parent, const std::string& name, const std::string& path);
    // Moves `name` of `parent` to the trash; `folder`, when given, is the
    // record the entry must still be (its device and inode).
    RemovalOutcome Trash(int parent, const std::string& name, const std::string& path,
                         const FolderInfo* folder);
    // Empties and removes `folder` (open, named `name` in `parent`).
    bool DeleteTree(int parent, const std::string& name, COwnedDescriptor folder,
                    const std::string& path);
    // False (with an error) when a folder below `folder` is another volume's.
    bool CheckOneVolume(int folder, const std::string& path);
    void Fail(const std::string& path, const std::string& reason);
    void Fail(const std::string& path, int error);

    Mode m_Mode;
    std::string m_strHomeTrash;
    std::atomic<bool> m_bCancel{false};
    const std::atomic<bool>* m_pCancel; // borrowed
    std::atomic<std::uint64_t> m_nFilesRemoved{0};
    std::atomic<std::uint64_t> m_nFoldersRemoved{0};
    std::atomic<std::uint64_t> m_nBytesFreed{0};
    std::atomic<std::uint64_t> m_nLinkedKept{0};
    bool m_bNoTrash = false;
    bool m_bTouched = false; // the current item lost something already
    std::mutex m_mtxErrors;
    std::vector<RemovalError> m_vErrors;
};
