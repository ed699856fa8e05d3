#include "model/Arena.h"

#include <cstdint>
#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// What was written stays where it is through adopting and more allocations,
// in blocks of every size, and each piece keeps its alignment.
TEST(ArenaTest, PiecesStayPutAndAlignedThroughAdoption) {
    CArena mine, theirs;
    std::vector<std::pair<char*, std::string>> pieces;
    const auto fill = [&](CArena& arena, std::size_t size, char c, std::size_t align) {
        auto* at = static_cast<char*>(arena.Allocate(size, align));
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(at) % align, 0u);
        std::memset(at, c, size);
        pieces.emplace_back(at, std::string(size, c));
    };
    for (std::size_t i = 0; i < 2000; ++i)
        fill(i % 2 ? mine : theirs, 1 + i * 7 % 300, static_cast<char>('a' + i % 26),
             std::size_t{1} << (i % 4));
    fill(theirs, 600 * 1024, 'L', 8); // beyond a block
    const std::size_t reserved = mine.GetReserved() + theirs.GetReserved();
    mine.Adopt(std::move(theirs));
    EXPECT_EQ(theirs.GetReserved(), 0u);
    EXPECT_EQ(mine.GetReserved(), reserved);
    for (std::size_t i = 0; i < 500; ++i)
        fill(mine, 100, 'z', 8);
    CArena empty;
    empty.Adopt(std::move(mine)); // an empty arena takes all
    for (const auto& [at, text] : pieces)
        ASSERT_EQ(std::string(at, text.size()), text);
}

} // namespace
