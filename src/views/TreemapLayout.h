#pragma once

#include "views/FileGroups.h"

#include <atomic>
#include <cstdint>
#include <string_view>
#include <vector>

class CTreeNode;

// m_nFile of an item or tile that stands for files not drawn one by one:
// a folder's files too small to draw, or files the tree does not keep.
inline constexpr std::uint32_t kRemainderTile = 0xffffffffu;

// One thing a folder holds that the treemap may draw: a subfolder or a file,
// with its used size. A file item of index kRemainderTile always goes to the
// folder's grey remainder.
struct TreemapItem {
    std::uint64_t m_nSize = 0;
    const CTreeNode* m_pFolder = nullptr; // the subfolder; null for a file
    std::uint32_t m_nFile = 0;            // the file's index in its folder
};

// What the layout reads of a tree. Called on the layout's threads while the
// tree does not change (the view stops the layout before it does).
class CTreemapInput {
public:
    virtual ~CTreemapInput() = default;
    // Appends every subfolder and every file of `folder` to `out`.
    virtual void AppendItems(const CTreeNode& folder, std::vector<TreemapItem>& out) const = 0;
    // The group of file `index` of `folder`, for its colour.
    virtual FileGroup GroupOfFile(const CTreeNode& folder, std::uint32_t index) const = 0;
    // The name of file `index` of `folder` (raw bytes), for the pane's texts.
    virtual std::string_view FileName(const CTreeNode& folder, std::uint32_t index) const = 0;
};

struct TreemapRect {
    double m_dLeft = 0;
    double m_dTop = 0;
    double m_dRight = 0;
    double m_dBottom = 0;

    double Width() const { return m_dRight - m_dLeft; }
    double Height() const { return m_dBottom - m_dTop; }
    double Area() const { return Width() * Height(); }
    bool Contains(double x, double y) const {
        return x >= m_dLeft && x < m_dRight && y >= m_dTop && y < m_dBottom;
    }
};

// The surface of a cushion over a tile: z = m_dX2 x² + m_dX1 x + m_dY2 y² +
// m_dY1 y, the sum of one ridge per nesting level in each direction.
struct TreemapCushion {
    double m_dX1 = 0;
    double m_dX2 = 0;
    double m_dY1 = 0;
    double m_dY2 = 0;
};

// A rectangle that is drawn: a file, or a folder's remainder.
struct TreemapTile {
    TreemapRect m_rc;
    TreemapCushion m_cushion;
    const CTreeNode* m_pFolder = nullptr; // the folder the file lies in
    std::uint64_t m_nSize = 0;            // the file's used size, or the remainder's
    std::uint32_t m_nFile = kRemainderTile;
    std::uint32_t m_nColour = kRemainderColour; // 0xRRGGBB
};

// A folder that got a rectangle of its own; its tiles lie inside it.
struct TreemapFolder {
    TreemapRect m_rc;
    const CTreeNode* m_pNode = nullptr;
};

// A squarified treemap (Bruls, Huizing and van Wijk, 2000) of a folder over
// a rectangle of pixels: every file's area is its share of the folder's used
// size, nested in its folders without borders. Children are placed largest
// first in rows along the shorter side of what is left, each row as long as
// adding the next child makes its worst aspect ratio no worse.
//
// What would cover less than kMinTileArea pixels, or come out thinner than
// kMinTileSide, is merged into one remainder tile per folder, drawn grey, so
// the work is bounded by the pixels and not by the files (a million folders
// and three million files at 1600 × 1000 visit some 26,000 folders), and
// every file drawn has pixels of its own. A folder's area is shared out in proportion
// to what it holds, so a folder whose recorded size exceeds its contents
// is still covered.
class CTreemapLayout {
public:
    static constexpr double kMinTileArea = 9.0; // 3 × 3 pixels
    static constexpr double kMinTileSide = 3.0;

    // Lays out `root` over width × height pixels on up to `threads` threads.
    // Returns false, leaving the layout empty, when `cancel` became true.
    bool Build(const CTreeNode& root, const CTreemapInput& input, int width, int height,
               unsigned threads = 1, const std::atomic<bool>* cancel = nullptr);

    const std::vector<TreemapTile>& Tiles() const { return m_vTiles; }
    const std::vector<TreemapFolder>& Folders() const { return m_vFolders; }
    int Width() const { return m_nWidth; }
    int Height() const { return m_nHeight; }
    // The folder rectangle of `node`, or null when it has none of its own.
    const TreemapFolder* FindFolder(const CTreeNode* node) const;

private:
    std::vector<TreemapTile> m_vTiles;
    std::vector<TreemapFolder> m_vFolders;
    int m_nWidth = 0;
    int m_nHeight = 0;
};

// The cushion's height scale at the top, and its fall per level: each level's
// ridges are lower than its parent's, so that nesting reads as shading.
inline constexpr double kCushionHeight = 0.35;
inline constexpr double kCushionFalloff = 0.7;
