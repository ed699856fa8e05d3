#pragma once

#include <cstdint>
#include <string>

// Text of a size cell: "N bytes" below 1 KB, else KB, MB or GB with two
// decimals, by steps of 1024; the unit is chosen before rounding.
std::string FormatSize(std::uint64_t bytes);

// Text of a count cell: the number right-aligned in at least `width`
// characters. Counts are unsigned: one that stopped at its largest value
// reads as that value, never as a negative number.
std::string FormatCount(std::uint32_t value, int width);
