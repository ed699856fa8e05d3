#include "model/Arena.h"

#include <algorithm>
#include <iterator>

void* CArena::Allocate(std::size_t size, std::size_t align) {
    std::size_t at = (m_nUsed + align - 1) & ~(align - 1);
    if (m_pBlock == nullptr || at + size > m_nBlockSize) {
        // A record larger than a block gets a block of its own size.
        const std::size_t block = std::max(kBlockSize, size + align);
        m_vBlocks.emplace_back(new std::byte[block]);
        m_pBlock = m_vBlocks.back().get();
        m_nBlockSize = block;
        m_nReserved += block;
        at = 0;
    }
    m_nUsed = at + size;
    return m_pBlock + at;
}

void CArena::Adopt(CArena&& other) {
    if (m_vBlocks.empty()) {
        *this = std::move(other);
        other.Clear();
        return;
    }
    // The block being filled stays the last one, so that it goes on filling.
    m_vBlocks.insert(m_vBlocks.end() - 1, std::make_move_iterator(other.m_vBlocks.begin()),
                     std::make_move_iterator(other.m_vBlocks.end()));
    m_nReserved += other.m_nReserved;
    other.Clear();
}

void CArena::Clear() {
    m_vBlocks.clear();
    m_pBlock = nullptr;
    m_nBlockSize = m_nUsed = m_nReserved = 0;
}
