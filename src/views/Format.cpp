/*
 * Turns sizes, counts and times into the text of table cells. Sizes from 1024 bytes up are scaled
 * and then written by FixedTwoDecimals; counts get their separators from GroupDigits before
 * FormatCount pads them. No function keeps state between calls.
 */
#include "views/Format.h"

#include <charconv>
#include <cstdio>
#include <ctime>

namespace {

// Two decimals with a point whatever the process's locale: the GUI library
// takes the user's locale at start-up, and printf would follow its separator.
std::string FixedTwoDecimals(double value, const char* unit) {
    char text[64];
    // to_chars writes no terminating null, so the string is built from the end pointer it returns.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, 2);
    std::string out(text, result.ptr);
    out += ' ';
    out += unit;
    return out;
}

} // namespace

std::string FormatSize(std::uint64_t bytes) {
    if (bytes < 1024) {
        char text[32];
        std::snprintf(text, sizeof text, "%d bytes", static_cast<int>(bytes));
        return text;
    }
    // The step is a power of two, so scaling loses no digits: 1536 bytes becomes exactly 1.5 and
    // reads "1.50 KB".
    constexpr double kStep = 1.0 / 1024;
    double value = static_cast<double>(bytes) * kStep;
    const char* unit = "KB";
    // Compared unrounded, so 1048575 bytes stays in KB and reads "1024.00 KB". GB is the last
    // step, whatever the size.
    if (value >= 1024.0) {
        value *= kStep;
        unit = "MB";
        if (value >= 1024.0) {
            value *= kStep;
            unit = "GB";
        }
    }
    return FixedTwoDecimals(value, unit);
}

std::string GroupDigits(std::uint64_t value, std::string_view separator) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const std::size_t count = static_cast<std::size_t>(end - digits);
    std::string text;
    text.reserve(count + count / 3 * separator.size());
    for (std::size_t at = 0; at < count; ++at) {
        // A separator goes in where a multiple of three digits is left: 1574001 has seven, so
        // before the digits at 1 and 4.
        if (at != 0 && (count - at) % 3 == 0)
            text += separator;
        text += digits[at];
    }
    return text;
}

std::string FormatCount(std::uint32_t value, int width, std::string_view separator) {
    const std::string number = GroupDigits(value, separator);
    // Padded by characters, not bytes: a separator may take several (U+202F).
    std::size_t characters = 0;
    // UTF-8 continuation bytes have the form 10xxxxxx and are skipped, so the three bytes of
    // U+202F count as one.
    for (const char c : number)
        characters += (static_cast<unsigned char>(c) & 0xC0) != 0x80 ? 1 : 0;
    // A negative width must become 0 before the cast, or it would turn into a huge padding.
    const std::size_t wanted = width > 0 ? static_cast<std::size_t>(width) : 0;
    return characters < wanted ? std::string(wanted - characters, ' ') + number : number;
}

std::string FormatLastChange(std::int64_t seconds) {
    if (seconds == 0)
        return {};
    const std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local{};
    // Fails when the year does not fit the tm fields; the cell is then empty, as for 0.
    if (localtime_r(&when, &local) == nullptr)
        return {};
    char text[64];
    const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%d %H:%M", &local);
    return std::string(text, length);
}
