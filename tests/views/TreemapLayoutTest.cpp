/*
 * Checks the treemap layout mostly by properties, not by fixed coordinates. A layout is built from
 * a generated tree or from a small input class written in the test, and its folders and tiles are
 * compared with what the sizes demand: area in proportion to bytes, nesting, cover without
 * overlap, and a remainder for what is too small to draw. Further tests cover tile shape, equal
 * results for different thread counts, cancelling and very deep trees.
 */
#include "views/TreemapLayout.h"

#include "TreemapTestTree.h"
#include "views/TreemapPaint.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <map>
#include <set>

namespace {

// Slack for rounding in the edges, in pixels; areas are compared with a wider slack of one square
// pixel.
constexpr double kTolerance = 1e-6;

bool Inside(const TreemapRect& inner, const TreemapRect& outer) {
    return inner.m_dLeft >= outer.m_dLeft - kTolerance &&
           inner.m_dTop >= outer.m_dTop - kTolerance &&
           inner.m_dRight <= outer.m_dRight + kTolerance &&
           inner.m_dBottom <= outer.m_dBottom + kTolerance;
}

// The shared extent must be positive on both axes. Tiles that only touch, such as 0 to 10 and 10
// to 20, share min(10, 20) - max(0, 10) = 0 and do not overlap.
bool Overlap(const TreemapRect& a, const TreemapRect& b) {
    return std::min(a.m_dRight, b.m_dRight) - std::max(a.m_dLeft, b.m_dLeft) > kTolerance &&
           std::min(a.m_dBottom, b.m_dBottom) - std::max(a.m_dTop, b.m_dTop) > kTolerance;
}

// The first three values shape the generated tree, and a fixed seed lets two cases lay out the
// same one; the rest go to Build.
struct LayoutCase {
    std::size_t m_nFolders;
    std::uint32_t m_nMaxFiles;
    std::uint32_t m_nSeed;
    int m_nWidth;
    int m_nHeight;
    unsigned m_nThreads;
};

class TreemapLayoutProperties : public testing::TestWithParam<LayoutCase> {};

// Every file and folder gets its share of the map, or falls into its
// folder's remainder when that share is under the minimum area or would be
// thinner than the minimum side; the tiles cover the map once, and each lies
// in its folder, each folder in its parent.
TEST_P(TreemapLayoutProperties, AreasNestingAndCover) {
    const LayoutCase& c = GetParam();
    CTreemapTestTree tree(c.m_nFolders, c.m_nMaxFiles, c.m_nSeed);
    CTreemapLayout layout;
    ASSERT_TRUE(layout.Build(tree.Root(), tree, c.m_nWidth, c.m_nHeight, c.m_nThreads));

    const double map = double(c.m_nWidth) * c.m_nHeight;
    // Square pixels per byte. The root's size stands for the whole map, so any item's fair area is
    // its size times this.
    const double perByte = map / double(tree.SizeOf(tree.Root()));
    std::map<const CTreeNode*, const TreemapFolder*> folders;
    for (const TreemapFolder& folder : layout.Folders()) {
        ASSERT_TRUE(folders.emplace(folder.m_pNode, &folder).second) << "a folder laid out twice";
        EXPECT_NEAR(folder.m_rc.Area(), double(tree.SizeOf(*folder.m_pNode)) * perByte, 1.0);
        // The root is exempt from the minimum side because it fills the map, which may itself be
        // as small as 1 by 1.
        if (folder.m_pNode != &tree.Root()) {
            EXPECT_GE(std::min(folder.m_rc.Width(), folder.m_rc.Height()),
                      CTreemapLayout::kMinTileSide - kTolerance);
            // The map is filled in this same loop, so this also requires Folders() to list a
            // parent before its children.
            ASSERT_TRUE(folders.count(folder.m_pNode->m_pParent)) << "a folder outside its parent";
            EXPECT_TRUE(Inside(folder.m_rc, folders.at(folder.m_pNode->m_pParent)->m_rc));
        }
    }

    // What each folder's remainder must hold: its items too small to draw.
    std::map<const CTreeNode*, double> merged;
    std::map<const CTreeNode*, std::uint64_t> mergedBytes;
    std::set<std::pair<const CTreeNode*, std::uint32_t>> drawnFiles;
    double covered = 0;
    for (const TreemapTile& tile : layout.Tiles()) {
        ASSERT_TRUE(folders.count(tile.m_pFolder));
        EXPECT_TRUE(Inside(tile.m_rc, folders.at(tile.m_pFolder)->m_rc));
        // Remainder tiles count towards the cover too. The sum alone could hide a gap behind an
        // overlap; the pairwise check at the end rules that out.
        covered += tile.m_rc.Area();
        if (tile.m_nFile == kRemainderTile) {
            merged[tile.m_pFolder] += tile.m_rc.Area();
            mergedBytes[tile.m_pFolder] += tile.m_nSize;
            EXPECT_EQ(tile.m_nColour, kRemainderColour);
            continue;
        }
        drawnFiles.emplace(tile.m_pFolder, tile.m_nFile);
        EXPECT_EQ(tile.m_nSize, tree.SizeOf(*tile.m_pFolder, tile.m_nFile));
        const double expected = double(tree.SizeOf(*tile.m_pFolder, tile.m_nFile)) * perByte;
        EXPECT_NEAR(tile.m_rc.Area(), expected, 1.0);
        // The share is tested, not just the drawn area: a file whose fair area is under the
        // minimum must not get a tile of its own.
        EXPECT_GE(expected, CTreemapLayout::kMinTileArea - kTolerance);
        EXPECT_GE(std::min(tile.m_rc.Width(), tile.m_rc.Height()),
                  CTreemapLayout::kMinTileSide - kTolerance);
        EXPECT_EQ(tile.m_nColour, FileGroupColour(GroupOfName(
                                      tree.FilesOf(*tile.m_pFolder)[tile.m_nFile].m_strName)));
    }
    EXPECT_NEAR(covered, map, 1.0);

    // Works out each remainder from the tree, independently of the tiles: whatever was not drawn
    // must be in it, the area within rounding and the bytes exactly.
    for (const auto& [node, folder] : folders) {
        double small = 0;
        std::uint64_t smallBytes = 0;
        for (const CTreeNode* child : node->m_lstChildren) {
            const double area = double(tree.SizeOf(*child)) * perByte;
            // This holds in one direction only. A child with enough area may still be missing,
            // because its rectangle would have been too thin.
            if (area < CTreemapLayout::kMinTileArea) {
                EXPECT_EQ(folders.count(child), 0u) << "area " << area;
            }
            // A missing child counts with its whole subtree, since nothing below it is laid out
            // either.
            if (!folders.count(child)) {
                small += area;
                smallBytes += tree.SizeOf(*child);
            }
        }
        const auto& files = tree.FilesOf(*node);
        for (std::uint32_t i = 0; i < files.size(); ++i) {
            const double area = double(files[i].m_nSize) * perByte;
            if (drawnFiles.count({node, i}) == 0) {
                small += area;
                smallBytes += files[i].m_nSize;
            } else {
                EXPECT_GE(area, CTreemapLayout::kMinTileArea - kTolerance);
            }
        }
        // A folder without a remainder tile has no entry, and the lookup then yields zero, so
        // everything in it must have been drawn.
        EXPECT_NEAR(merged[node], small, 1.0) << "remainder of " << node->m_Info.GetPath();
        EXPECT_EQ(mergedBytes[node], smallBytes) << "remainder of " << node->m_Info.GetPath();
    }

    const std::vector<TreemapTile>& tiles = layout.Tiles();
    // Compares all pairs, so the time grows with the square of the tile count; keep the trees in
    // the cases small.
    for (std::size_t i = 0; i < tiles.size(); ++i) {
        for (std::size_t j = i + 1; j < tiles.size(); ++j)
            ASSERT_FALSE(Overlap(tiles[i].m_rc, tiles[j].m_rc)) << "tiles " << i << " and " << j;
    }
}

// The first two cases differ only in their thread count. The last two are the extremes: a strip 2
// pixels high and a map of a single pixel.
INSTANTIATE_TEST_SUITE_P(
    RandomTrees, TreemapLayoutProperties,
    testing::Values(LayoutCase{300, 6, 1, 1600, 1000, 1}, LayoutCase{300, 6, 1, 1600, 1000, 8},
                    LayoutCase{500, 3, 2, 640, 480, 3}, LayoutCase{40, 40, 3, 300, 900, 1},
                    LayoutCase{200, 4, 4, 1600, 2, 4}, LayoutCase{2, 1, 5, 1, 1, 1}));

// The squarified layout keeps tiles near square on a random tree. Sizes of
// one order of magnitude: a folder of two files a thousandfold apart has a
// sliver whatever the layout does.
TEST(TreemapLayoutTest, MeanAspectRatioOfARandomTreeIsAtMostTwo) {
    CTreemapTestTree tree(2000, 50, 11, true);
    CTreemapLayout layout;
    ASSERT_TRUE(layout.Build(tree.Root(), tree, 1600, 1000));
    // Guards the mean below: with few tiles it would say little, and with none it would divide by
    // zero.
    ASSERT_GT(layout.Tiles().size(), 1000u);
    double sum = 0;
    for (const TreemapTile& tile : layout.Tiles()) {
        const double w = tile.m_rc.Width();
        const double h = tile.m_rc.Height();
        // The longer side over the shorter, whichever way the tile lies: 4 by 2 and 2 by 4 both
        // give 2, and a square gives the least value, 1.
        sum += std::max(w / h, h / w);
    }
    EXPECT_LE(sum / double(layout.Tiles().size()), 2.0);
}

// The helpers share out subtrees, but the picture is the one-thread picture.
TEST(TreemapLayoutTest, ThreadsGiveTheSameTiles) {
    CTreemapTestTree tree(3000, 5, 7);
    const auto tiles = [&](unsigned threads) {
        CTreemapLayout layout;
        EXPECT_TRUE(layout.Build(tree.Root(), tree, 1200, 800, threads));
        std::vector<std::tuple<double, double, double, double, const CTreeNode*, std::uint32_t>>
            all;
        for (const TreemapTile& t : layout.Tiles())
            all.emplace_back(t.m_rc.m_dLeft, t.m_rc.m_dTop, t.m_rc.m_dRight, t.m_rc.m_dBottom,
                             t.m_pFolder, t.m_nFile);
        // Sorting leaves the order of the tiles out of the comparison. The coordinates are
        // compared without tolerance, so threads must not change even the rounding.
        std::sort(all.begin(), all.end());
        return all;
    };
    const auto one = tiles(1);
    EXPECT_EQ(tiles(4), one);
    EXPECT_EQ(tiles(16), one);
}

TEST(TreemapLayoutTest, CancelledLayoutIsEmpty) {
    CTreemapTestTree tree(3000, 5, 7);
    // The flag is set before Build starts, so both the one-thread and the shared run must notice
    // it and leave no partial result.
    const std::atomic<bool> cancel(true);
    for (unsigned threads : {1u, 4u}) {
        CTreemapLayout layout;
        EXPECT_FALSE(layout.Build(tree.Root(), tree, 1600, 1000, threads, &cancel));
        EXPECT_TRUE(layout.Tiles().empty());
        EXPECT_TRUE(layout.Folders().empty());
    }
}

// A chain far deeper than any stack of calls would take, and an empty tree.
TEST(TreemapLayoutTest, DeepChainAndEmptyTree) {
    CSortableTree chain;
    chain.DeferBranchCounts();
    FolderInfo info;
    info.SetPath("/deep");
    CTreeIterator at = chain.InsertChild(CTreeIterator(), info);
    // Each new folder goes under the one before, which with the root makes 100001 levels.
    for (int i = 0; i < 100000; ++i)
        at = chain.InsertChild(at, FolderInfo{});
    struct : CTreemapInput {
        const CTreeNode* m_pLast = nullptr;
        // A folder offers its only child at the full 100 bytes, so every level fills its parent's
        // rectangle. Only the last one offers a file, hence a single tile of 64 by 64.
        void AppendItems(const CTreeNode& folder, std::vector<TreemapItem>& out) const override {
            if (folder.m_lstChildren.empty())
                out.push_back({100, nullptr, 0});
            else
                out.push_back({100, folder.m_lstChildren.front(), 0});
        }
        FileGroup GroupOfFile(const CTreeNode&, std::uint32_t) const override {
            return GROUP_VIDEO;
        }
        std::string_view FileName(const CTreeNode&, std::uint32_t) const override { return "f"; }
    } input;
    CTreemapLayout layout;
    ASSERT_TRUE(layout.Build(*chain.Begin().GetNode(), input, 64, 64));
    ASSERT_EQ(layout.Tiles().size(), 1u);
    EXPECT_EQ(layout.Folders().size(), 100001u);
    EXPECT_DOUBLE_EQ(layout.Tiles()[0].m_rc.Area(), 64.0 * 64.0);
    EXPECT_EQ(layout.Tiles()[0].m_nColour, FileGroupColour(GROUP_VIDEO));

    // Nothing at all to show: the whole map is the grey remainder.
    CTreemapTestTree empty(1, 0, 1);
    // The layout object is used again: a new Build must replace the tile and folders of the chain,
    // not add to them.
    ASSERT_TRUE(layout.Build(empty.Root(), empty, 50, 20));
    ASSERT_EQ(layout.Tiles().size(), 1u);
    EXPECT_EQ(layout.Tiles()[0].m_nFile, kRemainderTile);
    EXPECT_DOUBLE_EQ(layout.Tiles()[0].m_rc.Area(), 1000.0);
}

} // namespace

namespace {

// A tree whose files were not kept offers them as one item per folder: it
// is grey however large, beside the subfolders drawn one by one.
TEST(TreemapLayoutTest, FilesNotKeptAreTheFoldersRemainder) {
    CSortableTree tree;
    FolderInfo info;
    info.SetPath("/kept");
    const CTreeIterator root = tree.InsertChild(CTreeIterator(), info);
    tree.InsertChild(root, FolderInfo{});
    struct : CTreemapInput {
        // The leaf offers one file of 100 bytes; the root offers that leaf and 300 bytes of its
        // own files as a remainder. The total of 400 on a map of 40 by 10 makes one square pixel
        // per byte, so the remainder's area equals its size.
        void AppendItems(const CTreeNode& folder, std::vector<TreemapItem>& out) const override {
            if (folder.m_lstChildren.empty()) {
                out.push_back({100, nullptr, 0});
                return;
            }
            out.push_back({100, folder.m_lstChildren.front(), 0});
            out.push_back({300, nullptr, kRemainderTile});
        }
        FileGroup GroupOfFile(const CTreeNode&, std::uint32_t) const override { return GROUP_CODE; }
        std::string_view FileName(const CTreeNode&, std::uint32_t) const override { return "f"; }
    } input;
    CTreemapLayout layout;
    ASSERT_TRUE(layout.Build(*tree.Begin().GetNode(), input, 40, 10));
    ASSERT_EQ(layout.Tiles().size(), 2u);
    // Searched by its mark, since the order of the tiles is not part of what is tested.
    const auto remainder =
        std::find_if(layout.Tiles().begin(), layout.Tiles().end(),
                     [](const TreemapTile& t) { return t.m_nFile == kRemainderTile; });
    ASSERT_NE(remainder, layout.Tiles().end());
    EXPECT_DOUBLE_EQ(remainder->m_rc.Area(), 300.0);
    EXPECT_EQ(remainder->m_nSize, 300u);
    EXPECT_EQ(remainder->m_pFolder, tree.Begin().GetNode());
}

} // namespace
