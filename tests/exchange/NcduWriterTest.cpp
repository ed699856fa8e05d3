#include "exchange/NcduWriter.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(NcduWriterTest, NamesKeepTheirBytesWithOnlyWhatJsonNeedsEscaped) {
    const struct {
        std::string m_strName;
        std::string m_strWritten;
    } cases[] = {
        {"plain", "plain"},
        {"q\"b\\", "q\\\"b\\\\"},
        {"\n\t\r", "\\n\\t\\r"},
        {std::string("\x01\x1b\x1f\x00", 4), "\\u0001\\u001b\\u001f\\u0000"},
        {"\x7f \xc3\xa9 \xff\xfe", "\x7f \xc3\xa9 \xff\xfe"},
    };
    for (const auto& c : cases) {
        std::string out;
        CNcduWriter::AppendEscaped(out, c.m_strName);
        EXPECT_EQ(out, c.m_strWritten);
    }
}

TEST(NcduWriterTest, AWalkBecomesNestedArraysWithTheMarksOfTheFormat) {
    char* text = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&text, &size);
    {
        CNcduWriter writer(out, 1700000000);
        EntryStatus folder{EntryStatus::Folder, 4096, 4096, 42, 2, 3};
        writer.BeginFolder("/root", folder, false);
        writer.AddFile("f", {EntryStatus::Regular, 10, 4096, 42, 7, 1}, true);
        writer.AddFile("l", {EntryStatus::Regular, 5, 0, 42, 8, 3}, true);
        writer.AddFile("s", {EntryStatus::Other, 2, 0, 42, 9, 1}, true);
        writer.AddFile("gone", {}, false);
        writer.BeginFolder("locked", folder, true);
        writer.EndFolder();
        writer.AddExcludedFolder("mnt", {EntryStatus::Folder, 0, 0, 43, 2, 1});
        writer.EndFolder();
        ASSERT_TRUE(writer.Finish());
    }
    std::fclose(out);
    EXPECT_EQ(
        std::string(text, size),
        "[1,2,{\"progname\":\"spacewarden\",\"progver\":\"1.0.0.1\",\"timestamp\":1700000000},\n"
        "[{\"name\":\"/root\",\"asize\":4096,\"dsize\":4096,\"dev\":42},\n"
        "{\"name\":\"f\",\"asize\":10,\"dsize\":4096},\n"
        "{\"name\":\"l\",\"asize\":5,\"ino\":8,\"hlnkc\":true,\"nlink\":3},\n"
        "{\"name\":\"s\",\"asize\":2,\"notreg\":true},\n"
        "{\"name\":\"gone\",\"read_error\":true,\"notreg\":true},\n"
        "[{\"name\":\"locked\",\"asize\":4096,\"dsize\":4096,\"read_error\":true}],\n"
        "{\"name\":\"mnt\",\"dev\":43,\"excluded\":\"otherfs\"}]]\n");
    std::free(text);
}

TEST(NcduWriterTest, AWriteErrorIsReported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full";
    CNcduWriter writer(full, 0);
    writer.BeginFolder("/r", {}, false);
    EXPECT_FALSE(writer.Finish());
    std::fclose(full);
}

} // namespace
