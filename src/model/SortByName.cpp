/*
 * Sorts nodes by text through integer ranks: each node's text is built once, the collation orders
 * the texts as indexes, and the final sort compares only ranks and branch counts.
 */
#include "model/SortByName.h"

#include <algorithm>
#include <numeric>

std::vector<std::size_t> CNameCollation::Order(const std::vector<std::string>& texts) const {
    std::vector<std::size_t> order(texts.size());
    std::iota(order.begin(), order.end(), std::size_t{0});
    // Stable, so equal texts keep their input order.
    std::stable_sort(order.begin(), order.end(),
                     [&texts](std::size_t a, std::size_t b) { return texts[a] < texts[b]; });
    return order;
}

void SortByName(std::span<CTreeNode*> nodes, const CNameCollation& collation, bool byPath,
                bool descending, bool lowerFirst) {
    if (nodes.size() < 2)
        return;
    std::vector<std::string> texts;
    texts.reserve(nodes.size());
    for (const CTreeNode* node : nodes)
        texts.push_back(byPath ? node->m_Info.GetPath() : std::string(node->m_Info.GetName()));
    const std::vector<std::size_t> order = collation.Order(texts);
    // The collation's rank of each node; ranks are distinct, so the order
    // below is total.
    struct Ranked {
        std::size_t rank;
        CTreeNode* node;
    };
    std::vector<Ranked> ranked(nodes.size());
    // Inverts the order: texts b, c, a give 2, 0, 1, so their nodes get ranks 1, 2, 0. An index
    // missing from the order would leave its entry's node null.
    for (std::size_t rank = 0; rank < order.size(); ++rank)
        ranked[order[rank]] = {rank, nodes[order[rank]]};
    std::sort(ranked.begin(), ranked.end(), [=](const Ranked& a, const Ranked& b) {
        if (lowerFirst && a.node->m_nBranchCount != b.node->m_nBranchCount)
            return a.node->m_nBranchCount < b.node->m_nBranchCount;
        // Descending flips the ranks alone: equal texts come out reversed too, while branch counts
        // still ascend.
        return descending ? a.rank > b.rank : a.rank < b.rank;
    });
    for (std::size_t i = 0; i < nodes.size(); ++i)
        nodes[i] = ranked[i].node;
}
