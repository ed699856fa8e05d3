/*
 * Checks how a name yields its extension and its group, and that the groups can be told apart by
 * name and colour. Each table row goes through both lookups, so the two answers for a name are
 * fixed side by side.
 */
#include "views/FileGroups.h"

#include <gtest/gtest.h>
#include <set>

namespace {

struct NameCase {
    const char* m_szName;
    const char* m_szExtension;
    FileGroup m_nKind;
};

TEST(FileGroupsTest, ExtensionAndKindOfNames) {
    // The libz rows belong together: numbers after ".so" leave the file a program although its
    // extension is "1", while a last part of "x" puts it under other.
    const NameCase cases[] = {
        {"photo.JPG", "jpg", GROUP_IMAGES},
        {"movie.final.MkV", "mkv", GROUP_VIDEO},
        {"song.flac", "flac", GROUP_AUDIO},
        {"backup.tar.gz", "gz", GROUP_ARCHIVES},
        {"report.pdf", "pdf", GROUP_DOCUMENTS},
        {"main.cpp", "cpp", GROUP_CODE},
        {"libfoo.so", "so", GROUP_PROGRAMS},
        {"libz.so.1.3.1", "1", GROUP_PROGRAMS},
        {"libz.so.1.x", "x", GROUP_OTHER},
        {"setup.exe", "exe", GROUP_PROGRAMS},
        {"Makefile", "", GROUP_OTHER},
        {".bashrc", "", GROUP_OTHER},
        {".config.json", "json", GROUP_CODE},
        {"trailing.", "", GROUP_OTHER},
        {"..", "", GROUP_OTHER},
        {"data.unknownext", "unknownext", GROUP_OTHER},
        {"a.verylongextension", "verylongextension", GROUP_OTHER},
        {"caf\xc3\xa9.\xc3\x89XT", "\xc3\x89xt", GROUP_OTHER}, // only ASCII letters fold
        {"x.h", "h", GROUP_CODE},
        {"x.ts", "ts", GROUP_CODE},
    };
    for (const NameCase& c : cases) {
        EXPECT_EQ(FileExtension(c.m_szName), c.m_szExtension) << c.m_szName;
        EXPECT_EQ(GroupOfName(c.m_szName), c.m_nKind) << c.m_szName;
    }
}

TEST(FileGroupsTest, EveryKindHasItsOwnNameAndColour) {
    std::set<std::string_view> names;
    // Seeded with the remainder colour, so a group that reuses it fails like one that repeats
    // another group's.
    std::set<std::uint32_t> colours{kRemainderColour};
    // Relies on the values running from 0 to the count without gaps.
    for (int kind = 0; kind < FILE_GROUP_COUNT; ++kind) {
        EXPECT_TRUE(names.insert(FileGroupName(FileGroup(kind))).second) << kind;
        EXPECT_TRUE(colours.insert(FileGroupColour(FileGroup(kind))).second) << kind;
    }
}

} // namespace
