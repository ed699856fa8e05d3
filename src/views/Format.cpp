#include "views/Format.h"

#include <charconv>
#include <cstdio>

namespace {

// Two decimals with a point whatever the process's locale: the GUI library
// takes the user's locale at start-up, and printf would follow its separator.
std::string FixedTwoDecimals(double value, const char* unit) {
    char text[64];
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
    constexpr double kStep = 1.0 / 1024;
    double value = static_cast<double>(bytes) * kStep;
    const char* unit = "KB";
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

std::string FormatCount(std::uint32_t value, int width) {
    char digits[16];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    const auto length = static_cast<std::size_t>(end - digits);
    std::string text(width > 0 && static_cast<std::size_t>(width) > length
                         ? static_cast<std::size_t>(width) - length
                         : 0,
                     ' ');
    text.append(digits, end);
    return text;
}
