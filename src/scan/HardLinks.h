#pragma once

#include "model/FolderInfo.h"
#include "platform/fs/FileSystem.h"

#include <cstdint>
#include <functional>
#include <unordered_set>

// The files with several hard links that a walk has counted already. A file
// adds to the sizes once, at its first entry in the walk's order (folders in
// pre-order, a folder's files before its subfolders, entries in listing
// order); later entries of the same (device, inode) add nothing. Only files
// with more than one link are kept, so a tree without hard links costs nothing.
class CHardLinks {
public:
    // True the first time a (device, inode) is offered.
    bool FirstEntry(std::uint64_t device, std::uint64_t inode) {
        return m_setSeen.insert(Key{device, inode}).second;
    }
    void Clear() { m_setSeen = {}; }

private:
    struct Key {
        std::uint64_t m_nDevice;
        std::uint64_t m_nInode;
        bool operator==(const Key&) const = default;
    };
    struct KeyHash {
        std::size_t operator()(const Key& key) const {
            return std::hash<std::uint64_t>()(key.m_nInode * 0x9E3779B97F4A7C15ull ^ key.m_nDevice);
        }
    };
    std::unordered_set<Key, KeyHash> m_setSeen;
};

// Adds one file entry to a folder's own figures and its totals: the count
// always, the sizes only when `counted` (a later link of a file adds none).
// Sums stop at the largest value instead of wrapping.
void AddFile(FolderInfo& info, const FileFigures& file, bool counted);
// The sizes part of AddFile alone, for a walk that counts an entry's name when
// it lists it and decides later whether its sizes count.
void AddFileSizes(FolderInfo& info, const FileFigures& file);
