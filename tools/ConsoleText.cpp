#include "ConsoleText.h"

#include "platform/fs/Wtf8.h"

#include <cstddef>

namespace {

// The length of the sequence that `lead` starts; 1 for a byte that starts
// none (the converter turns it into U+FFFD).
std::size_t SequenceLength(unsigned char lead) {
    if (lead >= 0xC2 && lead <= 0xDF)
        return 2;
    if (lead >= 0xE0 && lead <= 0xEF)
        return 3;
    if (lead >= 0xF0 && lead <= 0xF4)
        return 4;
    return 1;
}

// Where the last sequence of `bytes` begins when it is cut short; the size
// of `bytes` when it ends whole.
std::size_t CutAt(std::string_view bytes) {
    const std::size_t size = bytes.size();
    for (std::size_t back = 1; back <= 3 && back <= size; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[size - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation: its lead is further back
        return SequenceLength(byte) > back ? size - back : size;
    }
    return size;
}

} // namespace

std::u16string CConsoleText::Take(std::string_view bytes) {
    m_strPending.append(bytes);
    const std::size_t whole = CutAt(m_strPending);
    std::u16string text = Utf16FromWtf8(std::string_view(m_strPending).substr(0, whole));
    m_strPending.erase(0, whole);
    return text;
}

std::u16string CConsoleText::Finish() {
    std::u16string text = Utf16FromWtf8(m_strPending);
    m_strPending.clear();
    return text;
}
