#pragma once

#include <cstdint>
#include <string>

// Text of a size cell: "N bytes" below 1 KB, else KB, MB or GB with two
// decimals, by steps of 1024; the unit is chosen before rounding.
std::string FormatSize(std::uint64_t bytes);

// Text of a count cell: the number right-aligned in at least `width` characters.
std::string FormatCount(std::int32_t value, int width);
