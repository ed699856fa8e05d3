/*
 * Checks the extension and kind derived from a name, and that no two kinds share a name or colour.
 * The first test is driven by a table, the second by counting through the kind values.
 */
#include "views/FileKinds.h"

#include <gtest/gtest.h>
#include <set>

namespace {

// The unnamed namespace keeps this type apart from the NameCase of the group tests, whose last
// member has another type.
struct NameCase {
    const char* m_szName;
    const char* m_szExtension;
    FileKind m_nKind;
};

TEST(FileKindsTest, ExtensionAndKindOfNames) {
    // A dot counts only with text on both sides: "trailing." and ".bashrc" have no extension, but
    // ".config.json" has "json", as its last dot is not the leading one.
    const NameCase cases[] = {
        {"photo.JPG", "jpg", KIND_IMAGES},
        {"movie.final.MkV", "mkv", KIND_VIDEO},
        {"song.flac", "flac", KIND_AUDIO},
        {"backup.tar.gz", "gz", KIND_ARCHIVES},
        {"report.pdf", "pdf", KIND_DOCUMENTS},
        {"main.cpp", "cpp", KIND_CODE},
        {"libfoo.so", "so", KIND_PROGRAMS},
        {"libz.so.1.3.1", "1", KIND_PROGRAMS},
        {"libz.so.1.x", "x", KIND_OTHER},
        {"setup.exe", "exe", KIND_PROGRAMS},
        {"Makefile", "", KIND_OTHER},
        {".bashrc", "", KIND_OTHER},
        {".config.json", "json", KIND_CODE},
        {"trailing.", "", KIND_OTHER},
        {"..", "", KIND_OTHER},
        {"data.unknownext", "unknownext", KIND_OTHER},
        {"a.verylongextension", "verylongextension", KIND_OTHER},
        {"caf\xc3\xa9.\xc3\x89XT", "\xc3\x89xt", KIND_OTHER}, // only ASCII letters fold
        {"x.h", "h", KIND_CODE},
        {"x.ts", "ts", KIND_CODE},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(FileExtension(c.m_szName), c.m_szExtension) << c.m_szName;
        EXPECT_EQ(KindOfName(c.m_szName), c.m_nKind) << c.m_szName;
    }
}

TEST(FileKindsTest, EveryKindHasItsOwnNameAndColour) {
    std::set<std::string_view> names;
    std::set<std::uint32_t> colours{kRemainderColour};
    // insert returns false in `second` for a value already held, so a repeat is reported with the
    // number of the later kind.
    for (int kind = 0; kind < FILE_KIND_COUNT; ++kind) {
        EXPECT_TRUE(names.insert(FileKindName(FileKind(kind))).second) << kind;
        EXPECT_TRUE(colours.insert(FileKindColour(FileKind(kind))).second) << kind;
    }
}

} // namespace
