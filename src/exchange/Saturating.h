#pragma once

#include <cstdint>
#include <limits>

// Sums that stop at the largest value instead of wrapping, as du's do: a
// total that wraps would show a small size for a huge folder.
namespace Saturating {

inline void Add(std::uint64_t& sum, std::uint64_t value) {
    sum = value > std::numeric_limits<std::uint64_t>::max() - sum
              ? std::numeric_limits<std::uint64_t>::max()
              : sum + value;
}

inline void Increment(std::uint32_t& count) {
    if (count != std::numeric_limits<std::uint32_t>::max())
        ++count;
}

} // namespace Saturating
