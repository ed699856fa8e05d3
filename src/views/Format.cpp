#include "views/Format.h"

#include <cstdio>

std::string FormatSize(std::uint64_t bytes) {
    char text[64];
    if (bytes < 1024) {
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
    std::snprintf(text, sizeof text, "%.2f %s", value, unit);
    return text;
}

std::string FormatCount(std::int32_t value, int width) {
    const int length = std::snprintf(nullptr, 0, "%*d", width, static_cast<int>(value));
    std::string text(static_cast<std::size_t>(length), ' ');
    std::snprintf(text.data(), text.size() + 1, "%*d", width, static_cast<int>(value));
    return text;
}
