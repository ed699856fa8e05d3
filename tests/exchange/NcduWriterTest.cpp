/*
 * Checks the text CNcduWriter produces, from the escaping of one name to a whole export and a
 * failed write. A walk reaches the writer as calls in order: BeginFolder, the folder's entries,
 * EndFolder, and at the end Finish, which tells whether the writing succeeded.
 */
#include "exchange/NcduWriter.h"

#include "Version.h"
#include "support/MemoryStream.h"

#include <cstdio>
#include <gtest/gtest.h>
#include <string>

namespace {

TEST(NcduWriterTest, NamesKeepTheirBytesWithOnlyWhatJsonNeedsEscaped) {
    // Bytes from 0x80 up pass through raw, valid UTF-8 or not. The name with a NUL is built with
    // its length, since the literal alone would end there.
    const struct {
        std::string m_strName;
        std::string m_strWritten;
    } cases[] = {
        {"plain", "plain"},
        {"q\"b\\", "q\\\"b\\\\"},
        {"\n\t\r", "\\n\\t\\r"},
        {std::string("\x01\x1b\x1f\x00", 4), "\\u0001\\u001b\\u001f\\u0000"},
        {"\x7f \xc3\xa9 \xff\xfe", "\\u007f \xc3\xa9 \xff\xfe"}, // ncdu refuses a raw DEL
        // Longer than the room an entry's text is made in on the stack.
        {std::string(400, '\x01') + "end",
         [] {
             // Each control byte grows to six characters, so 400 become 2400.
             std::string escaped;
             for (int i = 0; i < 400; ++i)
                 escaped += "\\u0001";
             return escaped + "end";
         }()},
    };
    for (const auto& c : cases) {
        std::string out;
        CNcduWriter::AppendEscaped(out, c.m_strName);
        EXPECT_EQ(out, c.m_strWritten);
    }
}

FileFigures File(std::uint64_t size, std::uint64_t allocated) {
    FileFigures file;
    file.m_nSize = size;
    file.m_nAllocated = allocated;
    return file;
}

TEST(NcduWriterTest, AWalkBecomesNestedArraysWithTheMarksOfTheFormat) {
    testfs::CWritingStream out;
    {
        // The writer lives in an inner scope, so it is gone before the text is taken from the
        // stream.
        CNcduWriter writer(out.Stream(), 1700000000);
        writer.BeginFolder("/root", {4096, 4096, 42, false});
        writer.AddFile("f", File(10, 4096));
        FileFigures linked = File(5, 0);
        linked.m_bLinked = true;
        linked.m_nDevice = 42;
        linked.m_nInode = 8;
        linked.m_nLinks = 3;
        writer.AddFile("l", linked);
        FileFigures special = File(2, 0);
        special.m_bSpecial = true;
        writer.AddFile("s", special);
        FileFigures gone;
        gone.m_bUnreadable = true;
        gone.m_bSpecial = true;
        writer.AddFile("gone", gone);
        // The last figure, true, marks a listing that failed part-way: the folder gets
        // "read_error" and still holds its entries.
        writer.BeginFolder("partly", {4096, 4096, 42, true});
        writer.AddFile("read", File(1, 4096));
        writer.EndFolder();
        writer.AddUnwalkedFolder("locked", UnwalkedReason::Unreadable, 0);
        writer.AddUnwalkedFolder("mnt", UnwalkedReason::OtherVolume, 43);
        writer.AddUnwalkedFolder("loop", UnwalkedReason::Loop, 0);
        writer.EndFolder();
        ASSERT_TRUE(writer.Finish());
    }
    // Zero figures are left out, so s has no "dsize". So is a device equal to the root's: "partly"
    // on 42 has no "dev", but "mnt" on 43 does. An unreadable folder stays an array, while the
    // other unwalked ones become plain entries.
    EXPECT_EQ(out.Text(),
              "[1,2,{\"progname\":\"spacewarden\",\"progver\":\"" SPACEWARDEN_VERSION
              "\",\"timestamp\":1700000000},\n"
              "[{\"name\":\"/root\",\"asize\":4096,\"dsize\":4096,\"dev\":42},\n"
              "{\"name\":\"f\",\"asize\":10,\"dsize\":4096},\n"
              "{\"name\":\"l\",\"asize\":5,\"ino\":8,\"hlnkc\":true,\"nlink\":3},\n"
              "{\"name\":\"s\",\"asize\":2,\"notreg\":true},\n"
              "{\"name\":\"gone\",\"read_error\":true,\"notreg\":true},\n"
              "[{\"name\":\"partly\",\"asize\":4096,\"dsize\":4096,\"read_error\":true},\n"
              "{\"name\":\"read\",\"asize\":1,\"dsize\":4096}],\n"
              "[{\"name\":\"locked\",\"read_error\":true}],\n"
              "{\"name\":\"mnt\",\"dev\":43,\"excluded\":\"otherfs\"},\n"
              "{\"name\":\"loop\",\"excluded\":\"otherfs\"}]]\n");
}

TEST(NcduWriterTest, AWriteErrorIsReported) {
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full == nullptr)
        GTEST_SKIP() << "no /dev/full, a device whose every write fails (Linux has it)";
    CNcduWriter writer(full, 0);
    writer.BeginFolder("/r", {});
    // So little text may still sit in a buffer, so Finish has to push it out to learn that the
    // device refuses it.
    EXPECT_FALSE(writer.Finish());
    std::fclose(full);
}

} // namespace
