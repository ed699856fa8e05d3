#include "views/TextEscapes.h"

#include "model/PathSeparator.h"
#include "model/Utf8.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace {

struct Range {
    char32_t m_cFirst;
    char32_t m_cLast;
};

// Characters that take no column of their own: combining marks, the
// zero-width joiners and marks, variation selectors. The blocks a file name
// is likely to hold, not the whole of Unicode's tables.
constexpr Range kZeroWidth[] = {
    {0x0300, 0x036F},   {0x0483, 0x0489}, {0x0591, 0x05BD}, {0x05BF, 0x05BF}, {0x05C1, 0x05C2},
    {0x05C4, 0x05C5},   {0x05C7, 0x05C7}, {0x0610, 0x061A}, {0x064B, 0x065F}, {0x0670, 0x0670},
    {0x06D6, 0x06DC},   {0x06DF, 0x06E4}, {0x06E7, 0x06E8}, {0x06EA, 0x06ED}, {0x0900, 0x0902},
    {0x093A, 0x093A},   {0x093C, 0x093C}, {0x0941, 0x0948}, {0x094D, 0x094D}, {0x0951, 0x0957},
    {0x0E31, 0x0E31},   {0x0E34, 0x0E3A}, {0x0E47, 0x0E4E}, {0x1AB0, 0x1AFF}, {0x1DC0, 0x1DFF},
    {0x200B, 0x200F},   {0x202A, 0x202E}, {0x2060, 0x2064}, {0x20D0, 0x20FF}, {0x302A, 0x302D},
    {0x3099, 0x309A},   {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xFEFF, 0xFEFF}, {0x1F3FB, 0x1F3FF},
    {0xE0000, 0xE0FFF},
};

// Characters a terminal draws two columns wide.
constexpr Range kWide[] = {
    {0x1100, 0x115F},   {0x231A, 0x231B},   {0x2329, 0x232A},   {0x23E9, 0x23EC},
    {0x23F0, 0x23F0},   {0x23F3, 0x23F3},   {0x25FD, 0x25FE},   {0x2614, 0x2615},
    {0x2648, 0x2653},   {0x267F, 0x267F},   {0x2693, 0x2693},   {0x26A1, 0x26A1},
    {0x26AA, 0x26AB},   {0x26BD, 0x26BE},   {0x26C4, 0x26C5},   {0x26CE, 0x26CE},
    {0x26D4, 0x26D4},   {0x26EA, 0x26EA},   {0x26F2, 0x26F3},   {0x26F5, 0x26F5},
    {0x26FA, 0x26FA},   {0x26FD, 0x26FD},   {0x2705, 0x2705},   {0x270A, 0x270B},
    {0x2728, 0x2728},   {0x274C, 0x274C},   {0x274E, 0x274E},   {0x2753, 0x2755},
    {0x2757, 0x2757},   {0x2795, 0x2797},   {0x27B0, 0x27B0},   {0x27BF, 0x27BF},
    {0x2B1B, 0x2B1C},   {0x2B50, 0x2B50},   {0x2B55, 0x2B55},   {0x2E80, 0x303E},
    {0x3041, 0x3247},   {0x3250, 0x4DBF},   {0x4E00, 0xA4CF},   {0xA960, 0xA97F},
    {0xAC00, 0xD7A3},   {0xF900, 0xFAFF},   {0xFE10, 0xFE19},   {0xFE30, 0xFE6F},
    {0xFF00, 0xFF60},   {0xFFE0, 0xFFE6},   {0x16FE0, 0x16FE4}, {0x17000, 0x18CFF},
    {0x1B000, 0x1B2FF}, {0x1F004, 0x1F004}, {0x1F0CF, 0x1F0CF}, {0x1F18E, 0x1F18E},
    {0x1F191, 0x1F19A}, {0x1F200, 0x1F202}, {0x1F210, 0x1F23B}, {0x1F240, 0x1F248},
    {0x1F250, 0x1F251}, {0x1F260, 0x1F265}, {0x1F300, 0x1F320}, {0x1F32D, 0x1F335},
    {0x1F337, 0x1F37C}, {0x1F37E, 0x1F393}, {0x1F3A0, 0x1F3CA}, {0x1F3CF, 0x1F3D3},
    {0x1F3E0, 0x1F3F0}, {0x1F3F4, 0x1F3F4}, {0x1F3F8, 0x1F3FA}, {0x1F400, 0x1F43E},
    {0x1F440, 0x1F440}, {0x1F442, 0x1F4FC}, {0x1F4FF, 0x1F53D}, {0x1F54B, 0x1F54E},
    {0x1F550, 0x1F567}, {0x1F57A, 0x1F57A}, {0x1F595, 0x1F596}, {0x1F5A4, 0x1F5A4},
    {0x1F5FB, 0x1F64F}, {0x1F680, 0x1F6C5}, {0x1F6CC, 0x1F6CC}, {0x1F6D0, 0x1F6D2},
    {0x1F6D5, 0x1F6D7}, {0x1F6EB, 0x1F6EC}, {0x1F6F4, 0x1F6FC}, {0x1F7E0, 0x1F7EB},
    {0x1F90C, 0x1F93A}, {0x1F93C, 0x1F945}, {0x1F947, 0x1F9FF}, {0x1FA70, 0x1FAFF},
    {0x20000, 0x2FFFD}, {0x30000, 0x3FFFD},
};

template <std::size_t N> bool InRanges(const Range (&ranges)[N], char32_t c) {
    const auto* found =
        std::upper_bound(std::begin(ranges), std::end(ranges), c,
                         [](char32_t value, const Range& range) { return value < range.m_cFirst; });
    return found != std::begin(ranges) && c <= std::prev(found)->m_cLast;
}

// Where the backslash is the path separator (Windows) no name holds one, so
// it needs no escape and paths read as the system writes them.
constexpr bool kEscapeBackslash = kPathSeparator != '\\';

void AppendHex(std::string& out, unsigned char byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    out += "\\x";
    out += kDigits[byte >> 4];
    out += kDigits[byte & 0x0F];
}

// Appends the escape of an ASCII byte; false when it needs none.
bool AppendAsciiEscape(std::string& out, unsigned char byte) {
    switch (byte) {
    case '\t':
        out += "\\t";
        return true;
    case '\n':
        out += "\\n";
        return true;
    case '\\':
        if (!kEscapeBackslash)
            return false;
        out += "\\\\";
        return true;
    default:
        if (byte < 0x20 || byte == 0x7F) {
            AppendHex(out, byte);
            return true;
        }
        return false;
    }
}

// Bytes that every form keeps as they are: printable ASCII but backslash.
bool IsPlain(unsigned char byte) {
    return byte >= 0x20 && byte < 0x7F && (byte != '\\' || !kEscapeBackslash);
}

// Whether any of the eight bytes of `word` is not plain: from 0x80 up, below
// 0x20, DEL or an escaped backslash. Each test is exact for "any byte", so a
// word without a flag is plain throughout.
bool HasSpecialByte(std::uint64_t word) {
    constexpr std::uint64_t kOnes = 0x0101010101010101;
    constexpr std::uint64_t kHigh = 0x8080808080808080;
    const auto hasZero = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
    const std::uint64_t below = (word - kOnes * 0x20) & ~word & kHigh;
    const std::uint64_t backslash = kEscapeBackslash ? hasZero(word ^ (kOnes * '\\')) : 0;
    return ((word & kHigh) | below | hasZero(word ^ (kOnes * 0x7F)) | backslash) != 0;
}

// Length of the leading run of plain bytes; most names are plain throughout,
// so they are looked at eight bytes at a time (a report writes every path).
std::size_t PlainPrefix(std::string_view text) {
    std::size_t at = 0;
    for (std::uint64_t word = 0; at + sizeof word <= text.size(); at += sizeof word) {
        std::memcpy(&word, text.data() + at, sizeof word);
        if (HasSpecialByte(word))
            break;
    }
    while (at < text.size() && IsPlain(static_cast<unsigned char>(text[at])))
        ++at;
    return at;
}

} // namespace

std::string EscapeField(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    AppendEscapedField(escaped, text);
    return escaped;
}

void AppendEscapedField(std::string& out, std::string_view text) {
    while (!text.empty()) {
        const std::size_t plain = PlainPrefix(text);
        out.append(text.substr(0, plain));
        if (plain == text.size())
            return;
        const auto byte = static_cast<unsigned char>(text[plain]);
        if (!AppendAsciiEscape(out, byte))
            out += static_cast<char>(byte);
        text.remove_prefix(plain + 1);
    }
}

std::string EscapeForTerminal(std::string_view text) {
    std::size_t at = PlainPrefix(text);
    std::string escaped(text.substr(0, at));
    if (at == text.size())
        return escaped;
    escaped.reserve(text.size() + 8);
    while (at < text.size()) {
        const auto byte = static_cast<unsigned char>(text[at]);
        if (byte < 0x80) {
            if (!AppendAsciiEscape(escaped, byte))
                escaped += static_cast<char>(byte);
            ++at;
            continue;
        }
        char32_t c = 0;
        const std::size_t length = DecodeUtf8(text.substr(at), c);
        if (length == 0) {
            AppendHex(escaped, byte);
            ++at;
        } else if (c <= 0x9F) { // C1 controls act on terminals as ESC sequences do
            AppendHex(escaped, byte);
            AppendHex(escaped, static_cast<unsigned char>(text[at + 1]));
            at += length;
        } else {
            escaped.append(text.substr(at, length));
            at += length;
        }
    }
    return escaped;
}

namespace {

// Columns of the character at text[at] and its length in bytes.
std::size_t CharacterWidth(std::string_view text, std::size_t at, std::size_t& length) {
    char32_t c = static_cast<unsigned char>(text[at]);
    length = 1;
    if (c < 0x80)
        return 1;
    length = DecodeUtf8(text.substr(at), c);
    if (length == 0) { // not expected here; a stray byte takes a column
        length = 1;
        return 1;
    }
    return InRanges(kZeroWidth, c) ? 0 : InRanges(kWide, c) ? 2 : 1;
}

} // namespace

std::string CutInTheMiddle(std::string_view text, std::size_t width) {
    if (DisplayWidth(text) <= width)
        return std::string(text);
    constexpr std::string_view kGap = "...";
    if (width <= kGap.size())
        return std::string(kGap.substr(0, width));
    const std::size_t room = width - kGap.size();
    // Halves, unless the last name of a path fits in two thirds: it is what
    // tells the rows apart.
    std::size_t headRoom = (room + 1) / 2;
    const std::size_t slash = text.find_last_of(kPathSeparators, text.size() - 2);
    if (slash != std::string_view::npos && slash > 0) {
        const std::size_t last = DisplayWidth(text.substr(slash));
        if (last > room - headRoom && last <= room * 2 / 3)
            headRoom = room - last;
    }
    std::size_t head = 0, used = 0, length = 0;
    while (head < text.size()) {
        const std::size_t columns = CharacterWidth(text, head, length);
        if (used + columns > headRoom)
            break;
        used += columns;
        head += length;
    }
    // The tail: whole characters from the end, in the columns left.
    std::size_t tailRoom = room - used;
    std::size_t tail = text.size();
    while (tail > head) {
        std::size_t start = tail - 1;
        while (start > head && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        const std::size_t columns = CharacterWidth(text, start, length);
        if (columns > tailRoom)
            break;
        tailRoom -= columns;
        tail = start;
    }
    std::string cut(text.substr(0, head));
    cut += kGap;
    cut += text.substr(tail);
    return cut;
}

std::size_t DisplayWidth(std::string_view text) {
    std::size_t at = 0;
    while (at < text.size() && static_cast<unsigned char>(text[at]) < 0x80)
        ++at;
    std::size_t width = at; // ASCII: a column each
    while (at < text.size()) {
        char32_t c = static_cast<unsigned char>(text[at]);
        std::size_t length = 1;
        if (c >= 0x80) {
            length = DecodeUtf8(text.substr(at), c);
            if (length == 0) { // not expected here; a stray byte takes a column
                ++width;
                ++at;
                continue;
            }
        }
        at += length;
        width += InRanges(kZeroWidth, c) ? 0 : InRanges(kWide, c) ? 2 : 1;
    }
    return width;
}
