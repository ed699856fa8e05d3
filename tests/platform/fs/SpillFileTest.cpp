#include "platform/fs/SpillFile.h"

#include "support/ScratchMount.h"
#include "support/TempFolder.h"

#include <algorithm>
#include <atomic>
#include <csignal>
#include <dirent.h>
#include <gtest/gtest.h>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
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
                if (i % 97 == 0)
                    spill.Flush(cursor); // as an idle writer does, now and then
            }
            spill.Flush(cursor);
        });
    // While they write: each writer's strings in its order, as soon as they
    // are written out.
    std::vector<int> next(kWriters, 0);
    int read = 0;
    while (read < kWriters * kEach / 2) {
        for (int w = 0; w < kWriters; ++w) {
            const int at = w * kEach + next[w];
            if (next[w] == kEach || !written[at].load(std::memory_order_acquire))
                continue;
            std::string_view bytes;
            const CSpillFile::ReadResult result = spill.Read(extents[at], bytes);
            if (result == CSpillFile::ReadResult::NotWritten)
                continue; // still gathered by its writer
            ASSERT_EQ(result, CSpillFile::ReadResult::Done);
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
        ASSERT_EQ(spill.Read(extents[at], bytes), CSpillFile::ReadResult::Done);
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
    std::string_view bytes;
    EXPECT_EQ(spill.Read(small, bytes), CSpillFile::ReadResult::NotWritten);
    ASSERT_TRUE(spill.Write(cursor, large, big));
    spill.Flush(cursor);
    ASSERT_EQ(spill.Read(big, bytes), CSpillFile::ReadResult::Done);
    EXPECT_EQ(bytes, large);
    ASSERT_EQ(spill.Read(small, bytes), CSpillFile::ReadResult::Done);
    EXPECT_EQ(bytes, "before");
}

// A disk that fills up (here: a file size limit) while strings wait to be
// written: those stay in memory and read back whole; later writes are
// refused, so their callers keep their bytes themselves.
TEST(SpillFileTest, BytesThatCannotBeWrittenOutStayReadable) {
    TempFolder folder;
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{200 << 10, 200 << 10};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0)
            _exit(3);
        CSpillFile spill(folder.Path());
        CSpillFile::Cursor cursor;
        std::vector<CSpillFile::Extent> extents;
        int refused = 0;
        for (int i = 0; i < 400; ++i) {
            CSpillFile::Extent extent;
            if (spill.Write(cursor, Payload(1, i), extent))
                extents.push_back(extent);
            else
                ++refused;
        }
        spill.Flush(cursor);
        bool same = refused > 0 && !extents.empty();
        for (std::size_t i = 0; i < extents.size(); ++i) {
            std::string_view bytes;
            same = same && spill.Read(extents[i], bytes) == CSpillFile::ReadResult::Done &&
                   bytes == Payload(1, static_cast<int>(i));
        }
        _exit(same ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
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

// While the disk has room to spare, what was read back keeps its space; once
// it has less, the file gives all of it back, and each block after as it is
// read: the disk ends as it began, but for a batch and a block or two.
TEST(SpillFileTest, WhatWasReadBackKeepsItsSpaceOnlyWhileTheDiskIsRoomy) {
    TempFolder folder;
    const CScratchMount disk(folder.Path()); // 16 MB
    if (!disk)
        GTEST_SKIP() << "needs a tmpfs mount";
    const auto freeBytes = [&] {
        struct statvfs volume {};
        EXPECT_EQ(statvfs(folder.Path().c_str(), &volume), 0);
        return static_cast<std::uint64_t>(volume.f_bavail) * volume.f_frsize;
    };
    const std::uint64_t empty = freeBytes();
    CSpillFile spill(folder.Path(), 12 << 20);
    CSpillFile::Cursor cursor;
    std::vector<CSpillFile::Extent> extents;
    const auto payload = [](std::size_t index) {
        return std::to_string(index) + std::string(3000, 'p');
    };
    const auto writeMegabytes = [&](int megabytes) {
        for (int i = 0; i < megabytes * 350; ++i) {
            CSpillFile::Extent extent;
            ASSERT_TRUE(spill.Write(cursor, payload(extents.size()), extent));
            extents.push_back(extent);
        }
        spill.Flush(cursor);
    };
    std::size_t read = 0;
    const auto readAll = [&] {
        for (; read < extents.size(); ++read) {
            std::string_view bytes;
            ASSERT_EQ(spill.Read(extents[read], bytes), CSpillFile::ReadResult::Done);
            ASSERT_EQ(bytes, payload(read));
        }
    };
    writeMegabytes(2);
    readAll();
    EXPECT_LT(freeBytes(), empty - (1 << 20)) << "what was read back did not keep its space";
    writeMegabytes(4);
    // The reader tells of what it wrote to its own file: the file looks at
    // the room left, now less than it keeps what was read in.
    spill.Passed(16 << 20);
    readAll();
    spill.Finish(cursor);
    EXPECT_GE(freeBytes() + (128 << 10), empty) << "what was read back kept its space";
}

TEST(SpillFileTest, TheFolderOfAFile) {
    const std::pair<const char*, const char*> cases[] = {
        {"scan.json", "."}, {"/scan.json", "/"}, {"/a/b/scan.json", "/a/b"}, {"a/scan.json", "a"}};
    for (const auto& [file, folder] : cases)
        EXPECT_EQ(CSpillFile::FolderOf(file), folder) << file;
}

} // namespace
