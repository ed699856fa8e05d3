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

std::string FormatCount(std::int32_t value, int width) {
    const int length = std::snprintf(nullptr, 0, "%*d", width, static_cast<int>(value));
    std::string text(static_cast<std::size_t>(length), ' ');
    std::snprintf(text.data(), text.size() + 1, "%*d", width, static_cast<int>(value));
    return text;
}
