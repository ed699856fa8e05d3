#include "views/TreemapLayout.h"

#include "model/TreeNode.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <deque>
#include <limits>
#include <thread>

namespace {

// A folder waiting for its rectangle to be filled.
struct PendingFolder {
    const CTreeNode* m_pNode;
    TreemapRect m_rc;
    TreemapCushion m_cushion; // the ridges of its enclosing folders
    std::uint32_t m_nDepth;
};

// A child with the area it gets; m_bRemainder marks the merged small ones.
struct PlacedItem {
    double m_dArea;
    TreemapItem m_item;
    bool m_bRemainder;
};

double RidgeHeight(std::uint32_t depth) {
    return kCushionHeight * std::pow(kCushionFalloff, static_cast<double>(depth));
}

// Adds one parabolic ridge over `rc` of height scale `h` in each direction.
TreemapCushion AddRidges(TreemapCushion cushion, const TreemapRect& rc, double h) {
    const double width = rc.Width();
    const double height = rc.Height();
    if (width > 0) {
        cushion.m_dX1 += 4 * h * (rc.m_dRight + rc.m_dLeft) / width;
        cushion.m_dX2 -= 4 * h / width;
    }
    if (height > 0) {
        cushion.m_dY1 += 4 * h * (rc.m_dBottom + rc.m_dTop) / height;
        cushion.m_dY2 -= 4 * h / height;
    }
    return cushion;
}

// The worst aspect ratio of a row of total area `sum` along `side`, whose
// largest child has area `largest` and smallest `smallest`.
double WorstRatio(double sum, double largest, double smallest, double side) {
    const double side2 = side * side;
    const double sum2 = sum * sum;
    return std::max(side2 * largest / sum2, sum2 / (side2 * smallest));
}

// Places `items` (largest first, areas adding up to rc's) in rows inside `rc`
// and hands each with its rectangle to `place`.
template <typename Place>
void Squarify(const std::vector<PlacedItem>& items, TreemapRect rc, Place&& place) {
    std::size_t first = 0;
    while (first < items.size()) {
        const double width = rc.Width();
        const double height = rc.Height();
        // The row runs along the shorter side: a column at the left of a wide
        // rectangle, a row at the top of a tall one.
        const bool column = width >= height;
        const double side = column ? height : width;
        if (side <= 0)
            return;
        std::size_t end = first;
        double sum = 0;
        double worst = std::numeric_limits<double>::infinity();
        while (end < items.size()) {
            const double grown = sum + items[end].m_dArea;
            const double ratio = WorstRatio(grown, items[first].m_dArea, items[end].m_dArea, side);
            if (end > first && ratio > worst)
                break;
            worst = ratio;
            sum = grown;
            ++end;
        }
        // The last row takes what is left, so rounding never leaves a sliver.
        const bool last = end == items.size();
        const double thickness = last ? (column ? width : height) : sum / side;
        double along = column ? rc.m_dTop : rc.m_dLeft;
        const double stop = column ? rc.m_dBottom : rc.m_dRight;
        for (std::size_t i = first; i < end; ++i) {
            const double next = i + 1 == end ? stop : along + items[i].m_dArea / thickness;
            TreemapRect tile;
            if (column)
                tile = {rc.m_dLeft, along, rc.m_dLeft + thickness, next};
            else
                tile = {along, rc.m_dTop, next, rc.m_dTop + thickness};
            place(items[i], tile);
            along = next;
        }
        if (column)
            rc.m_dLeft += thickness;
        else
            rc.m_dTop += thickness;
        first = end;
    }
}

// Lays out folders one after the other into its own tiles and folders.
class CLayoutWorker {
public:
    explicit CLayoutWorker(const CTreemapInput& input) : m_input(input) {}

    // Fills one folder's rectangle: its files and remainder become tiles, its
    // subfolders are handed to `later`.
    template <typename Later> void LayOut(const PendingFolder& folder, Later&& later) {
        m_vFolders.push_back({folder.m_rc, folder.m_pNode});
        const TreemapCushion cushion =
            AddRidges(folder.m_cushion, folder.m_rc, RidgeHeight(folder.m_nDepth));
        const double childHeight = RidgeHeight(folder.m_nDepth + 1);

        m_vItems.clear();
        m_input.AppendItems(*folder.m_pNode, m_vItems);
        double total = 0;
        for (const TreemapItem& item : m_vItems)
            total += static_cast<double>(item.m_nSize);
        const double area = folder.m_rc.Area();
        m_vPlaced.clear();
        if (total <= 0) {
            m_vPlaced.push_back({area, TreemapItem{}, true});
        } else {
            const double scale = area / total;
            PlacedItem remainder{0, TreemapItem{}, true};
            for (const TreemapItem& item : m_vItems) {
                const double itemArea = static_cast<double>(item.m_nSize) * scale;
                const bool single = item.m_pFolder != nullptr || item.m_nFile != kRemainderTile;
                if (single && itemArea >= CTreemapLayout::kMinTileArea)
                    m_vPlaced.push_back({itemArea, item, false});
                else
                    Merge(remainder, itemArea, item.m_nSize);
            }
            if (remainder.m_dArea > 0)
                m_vPlaced.push_back(remainder);
            SortLargestFirst();
            MergeThinItems(folder.m_rc);
        }

        Squarify(m_vPlaced, folder.m_rc, [&](const PlacedItem& placed, const TreemapRect& rc) {
            if (placed.m_bRemainder) {
                m_vTiles.push_back({rc, AddRidges(cushion, rc, childHeight), folder.m_pNode,
                                    placed.m_item.m_nSize, kRemainderTile, kRemainderColour});
            } else if (placed.m_item.m_pFolder != nullptr) {
                later(PendingFolder{placed.m_item.m_pFolder, rc, cushion, folder.m_nDepth + 1});
            } else {
                const FileGroup kind = m_input.GroupOfFile(*folder.m_pNode, placed.m_item.m_nFile);
                m_vTiles.push_back({rc, AddRidges(cushion, rc, childHeight), folder.m_pNode,
                                    placed.m_item.m_nSize, placed.m_item.m_nFile,
                                    FileGroupColour(kind)});
            }
        });
    }

    // Lays out the folders of `stack` and everything below them, depth
    // first; false when cancelled.
    bool LayOutAll(std::vector<PendingFolder> stack, const std::atomic<bool>* cancel) {
        std::size_t done = 0;
        while (!stack.empty()) {
            if (cancel != nullptr && (++done & 63) == 0 && cancel->load(std::memory_order_relaxed))
                return false;
            const PendingFolder folder = stack.back();
            stack.pop_back();
            LayOut(folder, [&](const PendingFolder& child) { stack.push_back(child); });
        }
        return true;
    }

    std::vector<TreemapTile> m_vTiles;
    std::vector<TreemapFolder> m_vFolders;

private:
    static void Merge(PlacedItem& remainder, double area, std::uint64_t size) {
        remainder.m_dArea += area;
        remainder.m_item.m_nSize += size;
    }

    void SortLargestFirst() {
        std::sort(m_vPlaced.begin(), m_vPlaced.end(),
                  [](const PlacedItem& a, const PlacedItem& b) { return a.m_dArea > b.m_dArea; });
    }

    // An item of enough area may still come out as a strip thinner than the
    // minimum side, which shows no pixel of its own: such items join the
    // remainder and the rest is laid out again. A few rounds settle it;
    // whatever is still thin then is drawn grey where it lies.
    void MergeThinItems(const TreemapRect& rc) {
        constexpr int kRounds = 4;
        for (int round = 0; round < kRounds; ++round) {
            m_vThin.assign(m_vPlaced.size(), 0);
            bool anyThin = false;
            Squarify(m_vPlaced, rc, [&](const PlacedItem& placed, const TreemapRect& tile) {
                if (!placed.m_bRemainder &&
                    std::min(tile.Width(), tile.Height()) < CTreemapLayout::kMinTileSide) {
                    m_vThin[std::size_t(&placed - m_vPlaced.data())] = 1;
                    anyThin = true;
                }
            });
            if (!anyThin)
                return;
            const bool last = round + 1 == kRounds;
            PlacedItem remainder{0, TreemapItem{}, true};
            std::size_t kept = 0;
            for (std::size_t i = 0; i < m_vPlaced.size(); ++i) {
                PlacedItem& placed = m_vPlaced[i];
                if (last && m_vThin[i] != 0) {
                    placed.m_bRemainder = true;
                    placed.m_item.m_pFolder = nullptr;
                    placed.m_item.m_nFile = kRemainderTile;
                }
                if (placed.m_bRemainder && !last)
                    Merge(remainder, placed.m_dArea, placed.m_item.m_nSize);
                else if (m_vThin[i] != 0 && !last)
                    Merge(remainder, placed.m_dArea, placed.m_item.m_nSize);
                else
                    m_vPlaced[kept++] = placed;
            }
            m_vPlaced.resize(kept);
            if (remainder.m_dArea > 0) {
                m_vPlaced.push_back(remainder);
                SortLargestFirst();
            }
        }
    }

    const CTreemapInput& m_input;
    std::vector<TreemapItem> m_vItems;
    std::vector<PlacedItem> m_vPlaced;
    std::vector<char> m_vThin; // per placed item: laid out thinner than the minimum
};

template <typename T> void Append(std::vector<T>& to, const std::vector<T>& from) {
    to.insert(to.end(), from.begin(), from.end());
}

} // namespace

bool CTreemapLayout::Build(const CTreeNode& root, const CTreemapInput& input, int width, int height,
                           unsigned threads, const std::atomic<bool>* cancel) {
    m_vTiles.clear();
    m_vFolders.clear();
    m_nWidth = std::max(width, 0);
    m_nHeight = std::max(height, 0);
    if (m_nWidth == 0 || m_nHeight == 0)
        return true;
    threads = std::max(threads, 1u);

    // The top levels breadth first on this thread, until there are enough
    // folders to share out; then each helper lays out whole subtrees.
    CLayoutWorker top(input);
    std::deque<PendingFolder> queue;
    queue.push_back({&root, {0, 0, double(m_nWidth), double(m_nHeight)}, {}, 0});
    const std::size_t enough = threads == 1 ? 1 : 8 * std::size_t(threads);
    while (!queue.empty() && queue.size() < enough) {
        if (cancel != nullptr && cancel->load(std::memory_order_relaxed))
            return false;
        const PendingFolder folder = queue.front();
        queue.pop_front();
        top.LayOut(folder, [&](const PendingFolder& child) { queue.push_back(child); });
    }

    // Largest subtrees first to the least loaded helper, area standing in for work.
    std::vector<PendingFolder> pending(queue.begin(), queue.end());
    std::sort(pending.begin(), pending.end(), [](const PendingFolder& a, const PendingFolder& b) {
        return a.m_rc.Area() > b.m_rc.Area();
    });
    const std::size_t helpers =
        std::min<std::size_t>(threads, std::max<std::size_t>(pending.size(), 1));
    std::vector<std::vector<PendingFolder>> shares(helpers);
    std::vector<double> load(helpers, 0);
    for (const PendingFolder& folder : pending) {
        const std::size_t least = std::min_element(load.begin(), load.end()) - load.begin();
        shares[least].push_back(folder);
        load[least] += folder.m_rc.Area();
    }
    std::vector<CLayoutWorker> workers(helpers, CLayoutWorker(input));
    std::vector<char> finished(helpers, 0);
    {
        std::vector<std::jthread> running;
        for (std::size_t i = 1; i < helpers; ++i)
            running.emplace_back([&, i] { finished[i] = workers[i].LayOutAll(shares[i], cancel); });
        finished[0] = workers[0].LayOutAll(shares[0], cancel);
    }
    if (std::find(finished.begin(), finished.end(), 0) != finished.end()) {
        m_vTiles.clear();
        m_vFolders.clear();
        return false;
    }

    std::size_t tiles = top.m_vTiles.size();
    std::size_t folders = top.m_vFolders.size();
    for (const CLayoutWorker& worker : workers) {
        tiles += worker.m_vTiles.size();
        folders += worker.m_vFolders.size();
    }
    m_vTiles.reserve(tiles);
    m_vFolders.reserve(folders);
    Append(m_vTiles, top.m_vTiles);
    Append(m_vFolders, top.m_vFolders);
    for (const CLayoutWorker& worker : workers) {
        Append(m_vTiles, worker.m_vTiles);
        Append(m_vFolders, worker.m_vFolders);
    }
    return true;
}

const TreemapFolder* CTreemapLayout::FindFolder(const CTreeNode* node) const {
    for (const TreemapFolder& folder : m_vFolders) {
        if (folder.m_pNode == node)
            return &folder;
    }
    return nullptr;
}
