/*
 * A Bloom filter over inode numbers: Add sets two bits for a folder and MayHold looks for both.
 * Bits are never cleared, so an added inode is always found again.
 */
#include "scan/ListedFolders.h"

namespace {

// Two bit positions of the filter from one mixed value.
struct Positions {
    std::uint64_t m_nFirst;
    std::uint64_t m_nSecond;
};

template <unsigned kBits> Positions PositionsOf(std::uint64_t inode) {
    const std::uint64_t mixed = (inode ^ (inode >> 31)) * 0x9E3779B97F4A7C15ull;
    // The top bits and a range from bit 7 up do not overlap at the size used here.
    return {mixed >> (64 - kBits), (mixed >> 7) & ((std::uint64_t{1} << kBits) - 1)};
}

} // namespace

CListedFolders::CListedFolders() : m_pWords(new std::atomic<std::uint64_t>[kWords]()) {}

void CListedFolders::Add(std::uint64_t inode) {
    const Positions at = PositionsOf<kBitsLog2>(inode);
    // Bit 130 is bit 2 of word 2; fetch_or keeps what other workers set in that word.
    for (const std::uint64_t bit : {at.m_nFirst, at.m_nSecond})
        m_pWords[bit / 64].fetch_or(std::uint64_t{1} << (bit % 64), std::memory_order_relaxed);
}

bool CListedFolders::MayHold(std::uint64_t inode) const {
    const Positions at = PositionsOf<kBitsLog2>(inode);
    for (const std::uint64_t bit : {at.m_nFirst, at.m_nSecond})
        if ((m_pWords[bit / 64].load(std::memory_order_relaxed) &
             (std::uint64_t{1} << (bit % 64))) == 0)
            return false;
    return true;
}
