/*
 * Checks that a rename puts a fresh file in the place of the target, whether or not one is there,
 * and that a failed rename changes nothing.
 */
#include "platform/fs/RenameReplacing.h"

#include "support/TempFolder.h"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>

namespace {

// Reads in binary mode, so that line ends are compared as stored.
std::string Contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Saving settings a second time replaces the first file: the C library's
// rename refuses that on Windows.
TEST(RenameReplacingTest, TakesThePlaceOfAFileOrOfNothing) {
    const testfs::TempFolder folder;
    const std::string target = folder / "settings.conf";
    // The first round finds no target; the second must replace the file the first one left.
    for (const char* text : {"first", "second"}) {
        const std::string fresh = folder.Write("settings.conf.new", text);
        ASSERT_TRUE(RenameReplacing(fresh, target)) << text;
        EXPECT_EQ(Contents(target), text);
        EXPECT_FALSE(std::filesystem::exists(fresh));
    }
}

TEST(RenameReplacingTest, AMissingSourceLeavesTheTargetAlone) {
    const testfs::TempFolder folder;
    const std::string target = folder.Write("kept", "kept");
    EXPECT_FALSE(RenameReplacing(folder / "missing", target));
    EXPECT_EQ(Contents(target), "kept");
}

} // namespace
