/*
 * Plans a folder tree as a flat list drawn from a seeded generator, then builds the linked tree
 * from that list. The plan refers to a parent by its index, and since a parent precedes its
 * children there, the second step can look up an iterator it has already stored. All draws share
 * one generator, so adding, dropping or reordering a draw changes everything drawn after it.
 */
#include "SyntheticTree.h"

#include <algorithm>
#include <random>
#include <string>

namespace {

constexpr int kMaxDepth = 12;

// Out of 100 rolls, 55 give a leaf, 35 give 1 to 8 subfolders, 8 give 9 to 60 and 2 give 61 to
// 400, a mean of about 9.
std::size_t DrawFanOut(std::mt19937_64& random) {
    const auto roll = random() % 100;
    if (roll < 55)
        return 0;
    if (roll < 90)
        return 1 + random() % 8;
    if (roll < 98)
        return 9 + random() % 52;
    return 61 + random() % 340;
}

std::string DrawName(std::mt19937_64& random) {
    std::string name(4 + random() % 17, 'a');
    for (char& c : name)
        c = static_cast<char>('a' + random() % 26);
    return name;
}

} // namespace

std::vector<SyntheticFolder> PlanSyntheticTree(std::size_t folders, std::uint64_t seed) {
    std::mt19937_64 random(seed);
    struct Pending {
        std::ptrdiff_t parent;
        std::string name; // the top folder's is its path
        int depth;
    };
    std::vector<SyntheticFolder> plan;
    plan.reserve(folders);
    std::vector<Pending> stack{{-1, "/data", 0}};
    // Counts the folders in the plan plus those waiting on the stack. `folders` must be at least
    // 1, as the unsigned `folders - planned` below would wrap.
    std::size_t planned = 1;
    while (!stack.empty()) {
        Pending next = std::move(stack.back());
        stack.pop_back();
        FolderInfo info;
        info.m_strName = std::move(next.name);
        info.m_nFileCount = static_cast<std::uint32_t>(random() % 40);
        info.m_nFilesSize = random() % (std::uint64_t{1} << 30);
        info.m_nFilesUsedSize = info.m_nFilesSize + random() % 65536;
        // Drawn for this folder alone, not summed, so a subfolder can show more than its parent.
        info.m_nSize = info.m_nFilesSize + random() % (std::uint64_t{1} << 34);
        info.m_nUsedSize = info.m_nSize + random() % 65536;
        // The top folder always branches, so the tree cannot die out early;
        // real trees rarely go deeper than a dozen levels below a drive.
        std::size_t drawn = DrawFanOut(random);
        if (planned == 1)
            drawn += 20;
        else if (next.depth >= kMaxDepth)
            drawn = 0;
        // With 1000 folders wanted and 990 planned, a draw of 15 is cut to 10, and the folders
        // still on the stack become leaves.
        const std::size_t fanOut = std::min(drawn, folders - planned);
        info.m_nFolderCount = static_cast<std::uint32_t>(fanOut);
        const auto self = static_cast<std::ptrdiff_t>(plan.size());
        for (std::size_t i = 0; i < fanOut; ++i)
            stack.push_back({self, DrawName(random), next.depth + 1});
        // Reversed so that they come off the stack in listing order.
        std::reverse(stack.end() - static_cast<std::ptrdiff_t>(fanOut), stack.end());
        planned += fanOut;
        plan.push_back({std::move(info), next.parent});
    }
    return plan;
}

std::unique_ptr<CSortableTree> BuildTree(const std::vector<SyntheticFolder>& plan) {
    auto tree = std::make_unique<CSortableTree>();
    std::vector<CTreeIterator> nodes;
    nodes.reserve(plan.size());
    for (const SyntheticFolder& folder : plan) {
        const CTreeIterator parent =
            folder.parent < 0 ? CTreeIterator() : nodes[static_cast<std::size_t>(folder.parent)];
        FolderInfo info = folder.info;
        // The record in the tree, as the scan links it.
        info.m_pParent = folder.parent < 0 ? nullptr : parent.GetData();
        // One iterator per planned folder keeps `nodes` and `plan` on the same indices.
        nodes.push_back(tree->InsertChild(parent, info));
    }
    return tree;
}
