#include "views/TreemapPaint.h"

#include "TreemapTestTree.h"
#include "views/TreemapLayout.h"

#include <gtest/gtest.h>

namespace {

struct Picture {
    int m_nWidth;
    int m_nHeight;
    std::vector<std::uint32_t> m_vPixels;
    std::vector<std::uint32_t> m_vOwners;

    std::uint32_t Pixel(int x, int y) const { return m_vPixels[std::size_t(y * m_nWidth + x)]; }
    std::uint32_t Owner(int x, int y) const { return m_vOwners[std::size_t(y * m_nWidth + x)]; }
};

Picture Paint(const CTreemapLayout& layout, unsigned threads) {
    Picture picture{layout.Width(), layout.Height(), {}, {}};
    const std::size_t pixels = std::size_t(picture.m_nWidth) * std::size_t(picture.m_nHeight);
    picture.m_vPixels.assign(pixels, 0);
    picture.m_vOwners.assign(pixels, 0);
    const TreemapCanvas canvas{picture.m_vPixels.data(), std::size_t(picture.m_nWidth),
                               picture.m_vOwners.data(), std::size_t(picture.m_nWidth)};
    EXPECT_TRUE(PaintTreemap(layout, canvas, 0x000000, threads));
    return picture;
}

int Brightness(std::uint32_t pixel) {
    return int((pixel >> 16) & 0xff) + int((pixel >> 8) & 0xff) + int(pixel & 0xff);
}

// Every pixel names the tile whose rectangle holds its centre: hit-testing
// a point gives the file drawn there. More threads paint the same picture.
TEST(TreemapPaintTest, OwnerOfEveryPixelIsTheTileDrawnThere) {
    CTreemapTestTree tree(400, 6, 21);
    CTreemapLayout layout;
    ASSERT_TRUE(layout.Build(tree.Root(), tree, 320, 200));
    const Picture picture = Paint(layout, 1);
    std::vector<bool> seen(layout.Tiles().size(), false);
    for (int y = 0; y < picture.m_nHeight; ++y) {
        for (int x = 0; x < picture.m_nWidth; ++x) {
            const std::uint32_t owner = picture.Owner(x, y);
            ASSERT_LT(owner, layout.Tiles().size()) << x << "," << y;
            ASSERT_TRUE(layout.Tiles()[owner].m_rc.Contains(x + 0.5, y + 0.5)) << x << "," << y;
            seen[owner] = true;
            EXPECT_EQ(picture.Pixel(x, y) >> 24, 0xffu);
        }
    }
    // A tile of at least 3 × 3 pixels has pixels of its own.
    for (std::size_t i = 0; i < seen.size(); ++i) {
        const TreemapRect& rc = layout.Tiles()[i].m_rc;
        if (rc.Width() >= 1 && rc.Height() >= 1) {
            EXPECT_TRUE(seen[i]) << i;
        }
    }

    const Picture threaded = Paint(layout, 7);
    EXPECT_EQ(threaded.m_vPixels, picture.m_vPixels);
    EXPECT_EQ(threaded.m_vOwners, picture.m_vOwners);
}

// One file over the whole map: a cushion lit from the upper left, in the
// colour of the file's kind at its flat middle.
TEST(TreemapPaintTest, CushionIsLitFromTheUpperLeft) {
    struct : CTreemapInput {
        void AppendItems(const CTreeNode&, std::vector<TreemapItem>& out) const override {
            out.push_back({1, nullptr, 0});
        }
        FileGroup GroupOfFile(const CTreeNode&, std::uint32_t) const override {
            return GROUP_DOCUMENTS;
        }
        std::string_view FileName(const CTreeNode&, std::uint32_t) const override { return "f"; }
    } input;
    CSortableTree tree;
    FolderInfo info;
    info.SetPath("/one");
    tree.InsertChild(CTreeIterator(), info);
    CTreemapLayout layout;
    ASSERT_TRUE(layout.Build(*tree.Begin().GetNode(), input, 101, 61));
    const Picture picture = Paint(layout, 1);

    EXPECT_GT(Brightness(picture.Pixel(2, 30)), Brightness(picture.Pixel(98, 30)));
    EXPECT_GT(Brightness(picture.Pixel(50, 2)), Brightness(picture.Pixel(50, 58)));
    // Where the surface is flat the light falls at its steepest: near full colour.
    const std::uint32_t middle = picture.Pixel(50, 30);
    const std::uint32_t colour = FileGroupColour(GROUP_DOCUMENTS);
    for (int shift : {0, 8, 16}) {
        const int expected = int((colour >> shift) & 0xff);
        const int got = int((middle >> shift) & 0xff);
        EXPECT_NEAR(got, expected, expected * 0.05 + 1) << shift;
    }
}

} // namespace
