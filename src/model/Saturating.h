#pragma once

#include <cstdint>
#include <limits>

// Sums of sizes stop at the largest value instead of wrapping, so a tree of
// huge sparse files still shows (and sorts by) the most it can hold.
inline std::uint64_t SaturatingAdd(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t sum = a + b;
    return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

// Counts stop at the largest 32-bit value the same way.
inline void SaturatingIncrement(std::uint32_t& count) {
    if (count != std::numeric_limits<std::uint32_t>::max())
        ++count;
}
