#pragma once

#include <cstdint>
#include <string>
#include <string_view>

// Text of a size cell: "N bytes" below 1 KB, else KB, MB or GB with two
// decimals, by steps of 1024; the unit is chosen before rounding.
std::string FormatSize(std::uint64_t bytes);

// `value` in decimal, its digits in groups of three joined by `separator`
// ("1,574,001"); an empty separator gives the plain digits.
std::string GroupDigits(std::uint64_t value, std::string_view separator);

// Text of a count cell: the number right-aligned in at least `width`
// characters, its digits grouped by `separator` (the desktop program passes
// its locale's; the tool's tables keep plain digits). Counts are unsigned:
// one that stopped at its largest value reads as that value, never as a
// negative number.
std::string FormatCount(std::uint32_t value, int width, std::string_view separator = {});

// Text of a last-change cell: `seconds` since 1970 (UTC) as local time,
// "yyyy-MM-dd HH:mm"; empty for 0, which stands for not known.
std::string FormatLastChange(std::int64_t seconds);
