/*
 * Sorts file names into groups by extension and gives each group its label and colour. The word
 * lists are turned into a sorted table of packed numbers while compiling, and GroupOfExtension
 * searches that table by halves. GroupOfName cuts the extension out of a name, asks
 * GroupOfExtension, and tries the versioned library pattern only when that finds nothing. To add
 * an extension, edit the word lists alone; the table's size and order follow from them.
 */
#include "views/FileGroups.h"

#include <algorithm>
#include <array>
#include <cstddef>

namespace {

// An extension of up to eight bytes packed into one number, lower-cased,
// so the table is searched without building a string.
constexpr std::uint64_t Pack(std::string_view extension) {
    // The first character ends up in the highest byte used: "gz" packs to 0x677A. A ninth byte
    // would push the first one out, so callers must keep to eight, and so must the listed words;
    // "markdown" fills them exactly.
    std::uint64_t packed = 0;
    for (char c : extension) {
        unsigned char byte = static_cast<unsigned char>(c);
        if (byte >= 'A' && byte <= 'Z')
            byte = static_cast<unsigned char>(byte - 'A' + 'a');
        packed = (packed << 8) | byte;
    }
    return packed;
}

// One row of the search table: a packed extension and its group.
struct GroupEntry {
    std::uint64_t m_nPacked;
    FileGroup m_nKind;
};

// The form in which the words are written down, one list per group, before MakeGroupTable splits
// them.
struct GroupList {
    FileGroup m_nKind;
    std::string_view m_strExtensions; // separated by blanks
};

// The string pieces of a list are joined as they stand, so each piece but the last needs its
// trailing blank, or two words would merge into one. The order of words and lists is free, as the
// table is sorted later. GROUP_OTHER has no list because it is the answer when the search fails.
constexpr std::array<GroupList, 7> kGroupLists{{
    {GROUP_IMAGES, "jpg jpeg jpe jfif png gif bmp tif tiff webp svg svgz ico icns heic heif "
                   "avif jxl raw cr2 cr3 nef arw orf rw2 dng psd xcf xpm xbm ppm pgm pbm pnm "
                   "tga exr hdr kra"},
    {GROUP_VIDEO, "mp4 m4v mkv avi mov wmv flv webm mpg mpeg mpe m2ts mts vob 3gp 3g2 ogv "
                  "divx rm rmvb asf"},
    {GROUP_AUDIO, "mp3 wav flac ogg oga opus m4a m4b aac wma aif aiff aifc mid midi ape wv "
                  "au snd mka ac3 dts amr"},
    {GROUP_ARCHIVES, "zip tar gz tgz bz2 tbz tbz2 xz txz zst tzst lz lzma lz4 lzo 7z rar cab "
                     "iso img dmg deb rpm apk jar war ear whl snap squashfs cpio zpaq arj ace "
                     "z xpi crx vdi vmdk qcow2 vhd vhdx"},
    {GROUP_DOCUMENTS, "pdf doc docx docm dot dotx odt ods odp odg odf ott xls xlsx xlsm ppt "
                      "pptx pps rtf txt text md markdown rst tex bib epub mobi azw3 djvu djv "
                      "csv tsv log ps eps chm pages key numbers xps oxps"},
    {GROUP_CODE, "c h cc cpp cxx c++ hh hpp hxx h++ inl ipp tcc m mm py pyi pyx pxd js mjs "
                 "cjs jsx ts tsx java kt kts scala groovy go rs rb pl pm php sh bash zsh fish "
                 "ksh csh lua swift cs fs vb dart hs lhs ml mli el lisp scm clj cljs ex exs "
                 "erl hrl jl r f f90 f95 for asm s v sv vhdl tcl awk sed sql css scss "
                 "sass less html htm xhtml xml xsl xsd json jsonl yaml yml toml ini cfg conf "
                 "cmake mk make am ac in m4 patch diff qml ui pro pri proto gradle vue svelte "
                 "ipynb nix bzl"},
    {GROUP_PROGRAMS, "exe dll so a o obj ko lib bin elf dylib msi com class pyc pyo wasm "
                     "appimage node sys out efi"},
}};

// Counts the places where a word starts, so doubled blanks add nothing: "mp3  wav" counts 2. The
// result sizes the table, so it must split words just as MakeGroupTable does.
constexpr std::size_t CountExtensions() {
    std::size_t count = 0;
    for (const GroupList& list : kGroupLists) {
        bool inWord = false;
        for (char c : list.m_strExtensions) {
            if (c != ' ' && !inWord)
                ++count;
            inWord = c != ' ';
        }
    }
    return count;
}

constexpr std::size_t kExtensionCount = CountExtensions();

constexpr std::array<GroupEntry, kExtensionCount> MakeGroupTable() {
    std::array<GroupEntry, kExtensionCount> table{};
    std::size_t next = 0;
    for (const GroupList& list : kGroupLists) {
        std::string_view rest = list.m_strExtensions;
        while (!rest.empty()) {
            const std::size_t blank = rest.find(' ');
            const std::string_view word = rest.substr(0, blank);
            // Doubled blanks leave an empty word, which CountExtensions did not count either.
            if (!word.empty())
                table[next++] = {Pack(word), list.m_nKind};
            // The last word has no blank after it. Without the npos test, blank + 1 would wrap to
            // 0 and the loop would go over the same word forever.
            rest = blank == std::string_view::npos ? std::string_view() : rest.substr(blank + 1);
        }
    }
    // Both the binary search in GroupOfExtension and the neighbour check in AllDistinct depend on
    // this order.
    std::sort(table.begin(), table.end(),
              [](const GroupEntry& a, const GroupEntry& b) { return a.m_nPacked < b.m_nPacked; });
    return table;
}

constexpr std::array<GroupEntry, kExtensionCount> kGroupTable = MakeGroupTable();

// Each extension is listed under one kind only.
constexpr bool AllDistinct() {
    // In a sorted table equal entries are neighbours, so one pass finds them.
    for (std::size_t i = 1; i < kGroupTable.size(); ++i) {
        if (kGroupTable[i - 1].m_nPacked == kGroupTable[i].m_nPacked)
            return false;
    }
    return true;
}
// A word repeated within one list stops the build as well.
static_assert(AllDistinct(), "an extension is listed under two kinds");

// Where the extension of `name` starts, or npos when it has none.
std::size_t ExtensionStart(std::string_view name) {
    // In "a.tar.gz" the last dot is at 5, so the extension starts at 6 and is "gz". For "notes."
    // the start equals the length, which gives an empty extension rather than npos.
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::string_view::npos;
    return dot + 1;
}

// "libz.so.1.3": ".so." followed by digits and dots only.
bool IsVersionedLibrary(std::string_view name) {
    // In "libz.so.1.3" the match is at 4 and the version starts at 8. A match at 0 is a hidden
    // name with no library name before it.
    const std::size_t so = name.rfind(".so.");
    if (so == std::string_view::npos || so == 0)
        return false;
    const std::string_view version = name.substr(so + 4);
    // all_of holds for an empty text, so "libz.so." has to be turned away separately.
    return !version.empty() && std::all_of(version.begin(), version.end(), [](char c) {
        return (c >= '0' && c <= '9') || c == '.';
    });
}

} // namespace

std::string FileExtension(std::string_view name) {
    std::string extension;
    AppendFileExtension(name, extension);
    return extension;
}

void AppendFileExtension(std::string_view name, std::string& out) {
    // Cleared before the early return, so a reused buffer cannot keep the previous name's
    // extension. For the same reason `name` must not view the text of `out`.
    out.clear();
    const std::size_t start = ExtensionStart(name);
    if (start == std::string_view::npos)
        return;
    out.assign(name.substr(start));
    // Only A to Z change, as in Pack; the bytes of other UTF-8 characters stay whole.
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
}

FileGroup GroupOfExtension(std::string_view extension) {
    // A longer extension would lose its first bytes in Pack and could match a listed word:
    // "xmarkdown" would pack like "markdown".
    if (extension.empty() || extension.size() > sizeof(std::uint64_t))
        return GROUP_OTHER;
    const std::uint64_t packed = Pack(extension);
    const auto found = std::lower_bound(
        kGroupTable.begin(), kGroupTable.end(), packed,
        [](const GroupEntry& entry, std::uint64_t key) { return entry.m_nPacked < key; });
    // lower_bound gives the first entry not below the key, which may be the end or a different
    // extension, so both are checked.
    return found != kGroupTable.end() && found->m_nPacked == packed ? found->m_nKind : GROUP_OTHER;
}

FileGroup GroupOfName(std::string_view name) {
    const std::size_t start = ExtensionStart(name);
    if (start == std::string_view::npos)
        return GROUP_OTHER;
    const FileGroup kind = GroupOfExtension(name.substr(start));
    // Runs last, so a listed extension wins: "libz.so.1.gz" is an archive, while "libz.so.1.3"
    // ends in the unlisted "3" and gets here.
    if (kind == GROUP_OTHER && IsVersionedLibrary(name))
        return GROUP_PROGRAMS;
    return kind;
}

std::string_view FileGroupName(FileGroup kind) {
    // Without a default label, compilers can warn when a new group is not handled here.
    switch (kind) {
    case GROUP_IMAGES:
        return "Images";
    case GROUP_VIDEO:
        return "Video";
    case GROUP_AUDIO:
        return "Audio";
    case GROUP_ARCHIVES:
        return "Archives";
    case GROUP_DOCUMENTS:
        return "Documents";
    case GROUP_CODE:
        return "Code";
    case GROUP_PROGRAMS:
        return "Programs and libraries";
    case GROUP_OTHER:
    case FILE_GROUP_COUNT:
        break;
    }
    return "Other";
}

std::uint32_t FileGroupColour(FileGroup kind) {
    switch (kind) {
    case GROUP_IMAGES:
        return 0xe8a33a;
    case GROUP_VIDEO:
        return 0xd9524a;
    case GROUP_AUDIO:
        return 0xb36ad6;
    case GROUP_ARCHIVES:
        return 0xc28552;
    case GROUP_DOCUMENTS:
        return 0x4f93e3;
    case GROUP_CODE:
        return 0x5cb85c;
    case GROUP_PROGRAMS:
        return 0x3fc4c4;
    case GROUP_OTHER:
    case FILE_GROUP_COUNT:
        break;
    }
    // Also the colour for FILE_GROUP_COUNT, which is a count and not a group.
    return 0xd6cf8a;
}
