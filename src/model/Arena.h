#pragma once

#include <cstddef>
#include <memory>
#include <vector>

// Bump allocation in blocks of its own, freed all at once: for the many small
// records a tree keeps for its whole life (the files of its folders), which
// would otherwise cost an allocation and its overhead each. Used by one thread
// at a time; one arena may take over another's blocks, so that records made on
// several threads end up owned by one tree.
class CArena {
public:
    CArena() = default;
    CArena(CArena&&) noexcept = default;
    CArena& operator=(CArena&&) noexcept = default;
    CArena(const CArena&) = delete;
    CArena& operator=(const CArena&) = delete;

    // Uninitialised room for `size` bytes at a multiple of `align` (a power of
    // two); valid until Clear or the arena's end. Throws std::bad_alloc.
    void* Allocate(std::size_t size, std::size_t align);
    // Takes over every block of `other`, which is left empty; what was
    // allocated from either stays where it is.
    void Adopt(CArena&& other);
    void Clear();
    // Bytes held in blocks, used or not.
    std::size_t GetReserved() const { return m_nReserved; }

private:
    static constexpr std::size_t kBlockSize = 256 * 1024;
    std::vector<std::unique_ptr<std::byte[]>> m_vBlocks;
    std::byte* m_pBlock = nullptr; // the block being filled
    std::size_t m_nBlockSize = 0;
    std::size_t m_nUsed = 0;
    std::size_t m_nReserved = 0;
};
