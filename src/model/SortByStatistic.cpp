#include "model/SortByStatistic.h"

#include <cstddef>
#include <cstdint>
#include <type_traits>
#include <vector>

namespace {

using Nodes = std::span<CTreeNode*>;

// How many levels below the hole Sift asks for the entries it compares
// there. A keyed copy of a large list is far larger than the caches, and
// the way down to a leaf would otherwise wait for memory at every level;
// the eight entries three levels down take two or three cache lines.
constexpr std::size_t kLevelsAhead = 3;

// v[top..len) is a heap except at `hole`: move the hole down to a leaf along
// the preceding children, then push `value` back up from there.
template <typename Entry, typename Precedes>
void Sift(std::span<Entry> v, std::size_t hole, std::size_t len, Entry value, Precedes precedes) {
    const std::size_t top = hole;
    std::size_t child = 2 * hole + 2;
    while (child < len) {
        // Keyed entries only: pointers to nodes wait for the nodes instead.
        if constexpr (!std::is_pointer_v<Entry>) {
            const std::size_t ahead = ((hole + 1) << (kLevelsAhead + 1)) - 1;
            if (ahead < len) {
                const char* const first = reinterpret_cast<const char*>(&v[ahead]);
                for (std::size_t at = 0; at < sizeof(Entry) << (kLevelsAhead + 1); at += 64)
                    __builtin_prefetch(first + at);
            }
        }
        // Which child, as a number rather than a branch: either is as
        // likely, and a mispredicted branch per level cost more than the
        // comparison.
        child -= static_cast<std::size_t>(precedes(v[child], v[child - 1]));
        v[hole] = v[child];
        hole = child;
        child = 2 * child + 2;
    }
    if (child == len) {
        v[hole] = v[child - 1];
        hole = child - 1;
    }
    while (hole > top && precedes(v[(hole - 1) / 2], value)) {
        v[hole] = v[(hole - 1) / 2];
        hole = (hole - 1) / 2;
    }
    v[hole] = value;
}

template <typename Entry, typename Precedes> void HeapSort(std::span<Entry> v, Precedes precedes) {
    const std::size_t n = v.size();
    if (n < 2)
        return;
    for (std::size_t h = n / 2; h-- > 0;)
        Sift(v, h, n, v[h], precedes);
    for (std::size_t m = n; m >= 2; --m) {
        Entry value = v[m - 1];
        v[m - 1] = v[0];
        Sift(v, 0, m - 1, value, precedes);
    }
}

// A node's sort fields copied next to its pointer. Each comparison of a large
// vector would otherwise read two nodes scattered over the heap; on the flat
// list of a million folders that cache-missing dominates the sort. The
// branch count is copied only for the order that reads it: this copy of the
// whole flat list is the largest thing a sort holds, 16 bytes a folder
// without it and 24 with it.
struct Keyed {
    std::uint64_t value;
    CTreeNode* node;
};
struct KeyedWithBranches {
    std::uint64_t value;
    std::int32_t branchCount;
    CTreeNode* node;
};

// A field's value in an order-keeping unsigned form: a signed one (a time
// before 1970) has its sign bit flipped.
template <typename Value> std::uint64_t Unsigned(Value value) {
    if constexpr (std::is_signed_v<Value>)
        return static_cast<std::uint64_t>(static_cast<std::int64_t>(value)) ^ (1ULL << 63);
    else
        return value;
}

// Beyond this size a vector is sorted through Keyed copies. The comparisons,
// and so the resulting order, are the same either way.
constexpr std::size_t kKeyedFrom = 4096;

template <auto Field> void SortKeyed(Nodes v, bool lowerFirst) {
    if (lowerFirst) {
        std::vector<KeyedWithBranches> keyed;
        keyed.reserve(v.size());
        for (CTreeNode* node : v)
            keyed.push_back({Unsigned(node->m_Info.*Field), node->m_nBranchCount, node});
        HeapSort(std::span(keyed), [](const KeyedWithBranches& a, const KeyedWithBranches& b) {
            if (a.branchCount != b.branchCount)
                return a.branchCount < b.branchCount;
            return a.value > b.value;
        });
        for (std::size_t i = 0; i < v.size(); ++i)
            v[i] = keyed[i].node;
        return;
    }
    std::vector<Keyed> keyed;
    keyed.reserve(v.size());
    for (CTreeNode* node : v)
        keyed.push_back({Unsigned(node->m_Info.*Field), node});
    HeapSort(std::span(keyed), [](const Keyed& a, const Keyed& b) { return a.value > b.value; });
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = keyed[i].node;
}

template <auto Field> void SortBy(Nodes v, bool lowerFirst) {
    if (v.size() >= kKeyedFrom)
        return SortKeyed<Field>(v, lowerFirst);
    if (lowerFirst) {
        HeapSort(v, [](const CTreeNode* a, const CTreeNode* b) {
            if (a->m_nBranchCount != b->m_nBranchCount)
                return a->m_nBranchCount < b->m_nBranchCount;
            return a->m_Info.*Field > b->m_Info.*Field;
        });
    } else {
        HeapSort(v, [](const CTreeNode* a, const CTreeNode* b) {
            return a->m_Info.*Field > b->m_Info.*Field;
        });
    }
}

} // namespace

void SortByStatistic(Nodes nodes, SortKey key, bool lowerFirst) {
    switch (key) {
    case SORT_SUBFOLDERS:
        return SortBy<&FolderInfo::m_nFolderCount>(nodes, lowerFirst);
    case SORT_FILES:
        return SortBy<&FolderInfo::m_nFileCount>(nodes, lowerFirst);
    case SORT_SIZE:
        return SortBy<&FolderInfo::m_nSize>(nodes, lowerFirst);
    case SORT_USED_SIZE:
        return SortBy<&FolderInfo::m_nUsedSize>(nodes, lowerFirst);
    case SORT_FILES_SIZE:
        return SortBy<&FolderInfo::m_nFilesSize>(nodes, lowerFirst);
    case SORT_FILES_USED_SIZE:
        return SortBy<&FolderInfo::m_nFilesUsedSize>(nodes, lowerFirst);
    case SORT_LAST_CHANGE:
        return SortBy<&FolderInfo::m_nLastChange>(nodes, lowerFirst);
    case SORT_NAME: // no statistic: SortByName orders by name
        return;
    }
}
