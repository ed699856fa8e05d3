#include "exchange/posix/WriteBehind.h"

#include "support/TempFolder.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

using testfs::TempFolder;

std::string ReadAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Pieces of every size from a byte to several buffers, through the stream
// and straight to its buffers, come out whole and in order.
TEST(WriteBehindTest, TheFileGetsEveryPieceInOrder) {
    TempFolder folder;
    const std::string path = folder / "out";
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    std::FILE* stream = CWriteBehind::OpenStream(fd);
    ASSERT_NE(stream, nullptr);
    std::string expected;
    for (const std::size_t size : {1u, 7u, 4096u, 100000u, 3u << 20, 5u, 1u << 20, 65537u}) {
        std::string piece(size, '\0');
        for (std::size_t i = 0; i < size; ++i)
            piece[i] = static_cast<char>('a' + (expected.size() + i) % 23);
        ASSERT_EQ(std::fwrite(piece.data(), 1, piece.size(), stream), piece.size());
        expected += piece;
    }
    EXPECT_EQ(std::fclose(stream), 0);
    close(fd);
    EXPECT_TRUE(ReadAll(path) == expected) << "the file differs";
}

// A write that fails on the thread fails the writes after it (the stream's
// error flag tells, as glibc's count does not), and the close, with its cause.
TEST(WriteBehindTest, AFailedWriteFailsTheStreamWithItsCause) {
    const int fd = open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        GTEST_SKIP() << "no /dev/full";
    std::FILE* stream = CWriteBehind::OpenStream(fd);
    ASSERT_NE(stream, nullptr);
    const std::string block(256 << 10, 'x');
    bool refused = false;
    for (int i = 0; i < 64 && !refused; ++i)
        refused = std::fwrite(block.data(), 1, block.size(), stream) != block.size() ||
                  std::ferror(stream);
    EXPECT_TRUE(refused) << "writes went on after the device refused them";
    errno = 0;
    EXPECT_NE(std::fclose(stream), 0);
    EXPECT_EQ(errno, ENOSPC);
    close(fd);
}

} // namespace
