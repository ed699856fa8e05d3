#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>

// Which folders a walk has listed, as a filter that any worker adds to and
// asks without a lock: "not listed" is always right, "perhaps listed" now and
// then wrong. A folder can be one of its own ancestors only when it has been
// listed, so the walk's full ancestor check, which costs the folder's depth,
// runs only for the few folders the filter does not rule out: the check
// costs the same at any depth.
class CListedFolders {
public:
    CListedFolders();
    void Add(std::uint64_t inode);
    bool MayHold(std::uint64_t inode) const;

private:
    // 8 Mbit (1 MB): about one folder in 200 of a million-folder walk passes
    // for listed when it is not.
    static constexpr unsigned kBitsLog2 = 23;
    static constexpr std::size_t kWords = (std::size_t{1} << kBitsLog2) / 64;
    std::unique_ptr<std::atomic<std::uint64_t>[]> m_pWords;
};
