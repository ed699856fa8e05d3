#pragma once

// What two exports of the same folders share: everything but the moment
// each was made.
#include <string>

namespace testexport {

// `text` with the number after "timestamp": taken out.
inline std::string WithoutTimestamp(std::string text) {
    const std::size_t stamp = text.find("\"timestamp\":");
    if (stamp != std::string::npos) {
        const std::size_t digits = stamp + 12;
        text.erase(digits, text.find_first_not_of("0123456789", digits) - digits);
    }
    return text;
}

} // namespace testexport
