#pragma once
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
