#include "platform/SpillFile.h"

#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <dirent.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

using testfs::TempFolder;

// A string of its own for each (writer, index), of sizes around the read-ahead.
std::string Payload(int writer, int index) {
    const std::size_t size = static_cast<std::size_t>((index * 7919 + writer * 131) % 3000) + 1;
    std::string text(size, static_cast<char>('a' + writer));
    text += std::to_string(index);
    return text;
}

std::size_t EntriesIn(const std::string& folder) {
    std::size_t count = 0;
    DIR* dir = opendir(folder.c_str());
    while (const dirent* entry = readdir(dir))
        count += std::string(entry->d_name) != "." && std::string(entry->d_name) != ".." ? 1 : 0;
    closedir(dir);
    return count;
}

// Several writers at once; the reader takes each string back in an order of
// its own, part of it while the writers still write, so that its reads
// ahead meet runs not written to the end yet.
TEST(SpillFileTest, WritersAtOnceAndAReaderInAnyOrderGetTheSameBytes) {
    TempFolder folder;
    CSpillFile spill(folder.Path());
    constexpr int kWriters = 4;
    constexpr int kEach = 2000;
    std::vector<CSpillFile::Extent> extents(kWriters * kEach);
    std::vector<std::atomic<bool>> written(kWriters * kEach);
    std::vector<std::jthread> writers; // joined also when a check fails
    for (int w = 0; w < kWriters; ++w)
        writers.emplace_back([&, w] {
            CSpillFile::Cursor cursor;
            for (int i = 0; i < kEach; ++i) {
                EXPECT_TRUE(spill.Write(cursor, Payload(w, i), extents[w * kEach + i]));
                written[w * kEach + i].store(true, std::memory_order_release);
            }
        });
    // While they write: each writer's strings in its order, as soon as there.
    std::vector<int> next(kWriters, 0);
    int read = 0;
    while (read < kWriters * kEach / 2) {
        for (int w = 0; w < kWriters; ++w) {
            const int at = w * kEach + next[w];
            if (next[w] == kEach || !written[at].load(std::memory_order_acquire))
                continue;
            std::string_view bytes;
            ASSERT_TRUE(spill.Read(extents[at], bytes));
            ASSERT_EQ(bytes, Payload(w, next[w])) << w << " " << next[w];
            ++next[w];
            ++read;
        }
    }
    for (std::jthread& writer : writers)
        writer.join();
    // Then the rest, shuffled.
    std::vector<int> rest;
    for (int w = 0; w < kWriters; ++w)
        for (int i = next[w]; i < kEach; ++i)
            rest.push_back(w * kEach + i);
    std::shuffle(rest.begin(), rest.end(), std::mt19937(7));
    for (const int at : rest) {
        std::string_view bytes;
        ASSERT_TRUE(spill.Read(extents[at], bytes));
        ASSERT_EQ(bytes, Payload(at / kEach, at % kEach));
    }
    // The file has no name: nothing is left behind, whatever happens.
    EXPECT_EQ(EntriesIn(folder.Path()), 0u);
}

TEST(SpillFileTest, AStringLargerThanARunComesBackWhole) {
    TempFolder folder;
    CSpillFile spill(folder.Path());
    CSpillFile::Cursor cursor;
    const std::string large(3 << 20, 'L');
    CSpillFile::Extent small{}, big{};
    ASSERT_TRUE(spill.Write(cursor, "before", small));
    ASSERT_TRUE(spill.Write(cursor, large, big));
    std::string_view bytes;
    ASSERT_TRUE(spill.Read(big, bytes));
    EXPECT_EQ(bytes, large);
    ASSERT_TRUE(spill.Read(small, bytes));
    EXPECT_EQ(bytes, "before");
}

// The caller keeps its bytes itself then.
TEST(SpillFileTest, AFolderThatCannotTakeTheFileRefusesEveryWrite) {
    TempFolder folder;
    CSpillFile spill(folder / "missing");
    CSpillFile::Cursor cursor;
    CSpillFile::Extent extent;
    EXPECT_FALSE(spill.Write(cursor, "bytes", extent));
    EXPECT_FALSE(spill.Write(cursor, "more", extent));
    EXPECT_EQ(spill.GetBytesWritten(), 0u);
}

TEST(SpillFileTest, TheFolderOfAFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"scan.json", "."}, {"/scan.json", "/"}, {"/a/b/scan.json", "/a/b"}, {"a/scan.json", "a"}};
    for (const auto& [file, folder] : cases)
        EXPECT_EQ(CSpillFile::FolderOf(file), folder) << file;
}

} // namespace
