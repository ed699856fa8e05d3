/*
 * Checks that CSortableTree orders its child vectors and its flat list by one statistic, largest
 * first, and that equal entries end in the fixed order of a heap sort. Helpers build trees with
 * the tested field set and read the result back as paths, so an order can be compared as a list of
 * strings. Small trees have their expected order written out, while large ones are checked against
 * std::sort for their values and against ReferenceOrder for their ties. How ties end depends on
 * the order before the sort, so a tree's insertion order is part of what is expected.
 */
#include "model/Tree.h"

#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

// Reads the list of all folders, root included, in its present order. It stands in creation order
// until SortList changes it.
std::vector<std::string> FlatList(const CSortableTree& tree) {
    std::vector<std::string> paths;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it)
        paths.push_back(it.GetData()->GetPath());
    return paths;
}

std::vector<std::string> Children(const CSortableTree& tree, const CTreeIterator& parent) {
    std::vector<std::string> paths;
    for (CVectorIterator it = tree.ChildrenBegin(parent); it != tree.ChildrenEnd(parent); ++it)
        paths.push_back(it.GetData()->GetPath());
    return paths;
}

// Sets the path and the one field that belongs to the key, so that a sort by another key finds
// equal values. The two counts are cut to 32 bits, which the small values used with them survive.
FolderInfo WithField(const std::string& path, SortKey key, std::uint64_t value) {
    FolderInfo info;
    info.SetPath(path);
    switch (key) {
    case SORT_SUBFOLDERS:
        info.m_nFolderCount = static_cast<std::uint32_t>(value);
        break;
    case SORT_FILES:
        info.m_nFileCount = static_cast<std::uint32_t>(value);
        break;
    case SORT_SIZE:
        info.m_nSize = value;
        break;
    case SORT_USED_SIZE:
        info.m_nUsedSize = value;
        break;
    case SORT_FILES_SIZE:
        info.m_nFilesSize = value;
        break;
    case SORT_FILES_USED_SIZE:
        info.m_nFilesUsedSize = value;
        break;
    // The values 10, 30, 20, 30, 0 become the times -5, 15, 5, 15, -15. Compared as unsigned, -5
    // and -15 would wrongly come first.
    case SORT_LAST_CHANGE:
        // Times before 1970 too: below zero sorts below zero's newer ones.
        info.m_nLastChange = static_cast<std::int64_t>(value) - 15;
        break;
    case SORT_NAME: // not a statistic
        break;
    }
    return info;
}

// A root (value 0) with children a..e valued 10, 30, 20, 30, 0 in the key's field.
std::unique_ptr<CSortableTree> FiveChildren(SortKey key) {
    // Inserting at Begin of the empty tree makes the root, and the iterator returned for it is
    // then the parent of the five children. b and d share the value 30, so each order expected
    // from this tree also fixes one tie.
    auto tree = std::make_unique<CSortableTree>();
    CTreeIterator root = tree->InsertChild(tree->Begin(), WithField("root", key, 0));
    const std::uint64_t values[] = {10, 30, 20, 30, 0};
    const char* names[] = {"a", "b", "c", "d", "e"};
    for (int i = 0; i < 5; ++i)
        tree->InsertChild(root, WithField(names[i], key, values[i]));
    return tree;
}

class EveryKey : public ::testing::TestWithParam<SortKey> {};

TEST_P(EveryKey, OrdersChildrenAndListLargestFirst) {
    auto owned = FiveChildren(GetParam());
    CSortableTree& tree = *owned;
    tree.SortChildren(GetParam());
    EXPECT_EQ(Children(tree, tree.Begin()), (std::vector<std::string>{"b", "d", "c", "a", "e"}));
    tree.SortList(GetParam(), false);
    // The root (0) ties with e (0): the heap's tie order puts e before root.
    const auto list = FlatList(tree);
    // Just the first four are compared, as the places of e and root rest on their tie alone.
    EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 4),
              (std::vector<std::string>{"b", "d", "c", "a"}));
}

TEST_P(EveryKey, OtherKeysDoNotReadThisField) {
    for (int other = SORT_SUBFOLDERS; other <= SORT_LAST_CHANGE; ++other) {
        if (other == GetParam())
            continue;
        // A fresh tree for each key: a sort leaves its own order behind, and the next sort's ties
        // would depend on it. Five equal entries a to e end as d e b a c in the sort that
        // ReferenceOrder writes out.
        auto tree = FiveChildren(GetParam());
        tree->SortChildren(static_cast<SortKey>(other));
        // Five equal entries: the heap sort's fixed tie order, never by this field.
        EXPECT_NE(Children(*tree, tree->Begin()),
                  (std::vector<std::string>{"b", "d", "c", "a", "e"}));
    }
}

// SORT_NAME is left out because WithField sets no field for it, so the children would all tie.
INSTANTIATE_TEST_SUITE_P(SortKeys, EveryKey,
                         ::testing::Values(SORT_SUBFOLDERS, SORT_FILES, SORT_SIZE, SORT_USED_SIZE,
                                           SORT_FILES_SIZE, SORT_FILES_USED_SIZE,
                                           SORT_LAST_CHANGE));

// A number of equal children, named from a onwards, and the order they must end in. The test has
// four names, so count may not exceed 4.
struct TieCase {
    int count;
    std::vector<std::string> expected;
};

// Test names carry the printed parameter: print the count, not raw bytes.
void PrintTo(const TieCase& c, std::ostream* out) {
    *out << c.count << " equal";
}

class TieOrder : public ::testing::TestWithParam<TieCase> {};

TEST_P(TieOrder, EqualEntriesEndInTheHeapSortsOrder) {
    CSortableTree tree;
    CTreeIterator root = tree.InsertChild(tree.Begin(), FolderInfo{});
    const char* names[] = {"a", "b", "c", "d"};
    for (int i = 0; i < GetParam().count; ++i)
        tree.InsertChild(root, WithField(names[i], SORT_SIZE, 7));
    tree.SortChildren(SORT_SIZE);
    EXPECT_EQ(Children(tree, root), GetParam().expected);
}

// Up to three equal entries come out as they went in. Four is the smallest count at which the
// heap's moves show.
INSTANTIATE_TEST_SUITE_P(Counts, TieOrder,
                         ::testing::Values(TieCase{0, {}}, TieCase{1, {"a"}},
                                           TieCase{2, {"a", "b"}}, TieCase{3, {"a", "b", "c"}},
                                           TieCase{4, {"b", "d", "a", "c"}}),
                         [](const auto& info) {
                             // GoogleTest accepts only letters, digits and underscores in a
                             // parameter's name, hence a form such as 4Equal.
                             return std::to_string(info.param.count) + "Equal";
                         });

// Each size catches one kind of narrowing. As a signed 32-bit number 3,000,000,000 turns negative
// and would sort last; cut to 32 bits, 5,000,000,000 becomes 705,032,704 and would fall below 2G.
// The sizes go in ascending, so the sort has to reverse them.
TEST(SortByStatisticTest, ComparesUnsignedAndBeyondThirtyTwoBits) {
    CSortableTree tree;
    CTreeIterator root = tree.InsertChild(tree.Begin(), FolderInfo{});
    tree.InsertChild(root, WithField("2G", SORT_SIZE, 2'000'000'000ull));
    tree.InsertChild(root, WithField("3G", SORT_SIZE, 3'000'000'000ull));
    tree.InsertChild(root, WithField("5G", SORT_SIZE, 5'000'000'000ull));
    tree.SortChildren(SORT_SIZE);
    EXPECT_EQ(Children(tree, root), (std::vector<std::string>{"5G", "3G", "2G"}));
}

// Size order and insertion order both put big first, so only a sort that reads m_nUsedSize can
// pass.
TEST(SortByStatisticTest, UsedSizeCanOrderAgainstSize) {
    CSortableTree tree;
    CTreeIterator root = tree.InsertChild(tree.Begin(), FolderInfo{});
    FolderInfo big = WithField("big", SORT_SIZE, 100'000);
    big.m_nUsedSize = 102'400;
    FolderInfo manySmall = WithField("many-small", SORT_SIZE, 1'000);
    manySmall.m_nUsedSize = 409'600;
    tree.InsertChild(root, big);
    tree.InsertChild(root, manySmall);
    tree.SortChildren(SORT_USED_SIZE);
    EXPECT_EQ(Children(tree, root), (std::vector<std::string>{"many-small", "big"}));
}

// R (100) with A (60) and B (40), and C (50) under A.
std::unique_ptr<CSortableTree> SmallTree() {
    auto tree = std::make_unique<CSortableTree>();
    CTreeIterator r = tree->InsertChild(tree->Begin(), WithField("R", SORT_SIZE, 100));
    CTreeIterator a = tree->InsertChild(r, WithField("A", SORT_SIZE, 60));
    tree->InsertChild(a, WithField("C", SORT_SIZE, 50));
    tree->InsertChild(r, WithField("B", SORT_SIZE, 40));
    return tree;
}

// With true, folders with the lower branch count come first, and size decides within a count. C
// and B have count 0, A has 1 and R has 2, which gives C (50), B (40), A, R. With false, size
// alone decides.
TEST(SortByStatisticTest, LowerFirstGroupsByBranchCount) {
    auto owned = SmallTree();
    CSortableTree& tree = *owned;
    tree.SortList(SORT_SIZE, true);
    EXPECT_EQ(FlatList(tree), (std::vector<std::string>{"C", "B", "A", "R"}));
    tree.SortList(SORT_SIZE, false);
    EXPECT_EQ(FlatList(tree), (std::vector<std::string>{"R", "A", "C", "B"}));
}

// The list is sorted lower-first before the children are. If that choice carried over, B with
// branch count 0 would come before A with count 1.
TEST(SortByStatisticTest, ChildVectorsNeverUseLowerFirst) {
    auto owned = SmallTree();
    CSortableTree& tree = *owned;
    tree.SortList(SORT_SIZE, true);
    tree.SortChildren(SORT_SIZE);
    EXPECT_EQ(Children(tree, tree.Begin()), (std::vector<std::string>{"A", "B"}));
}

TEST(SortByStatisticTest, KeysOutOfRangeChangeNothing) {
    for (int bad : {-1, 7}) {
        auto owned = SmallTree();
        CSortableTree& tree = *owned;
        CPreorderIterator r = tree.Begin();
        CVectorIterator first = tree.ChildrenBegin(r);
        // Written through the iterator into the tree's own record, so any sort by size that did
        // run would give B, A and be noticed.
        first.GetData()->m_nSize = 1; // A would now sort after B
        tree.SortChildren(static_cast<SortKey>(bad));
        tree.SortList(static_cast<SortKey>(bad), true);
        EXPECT_EQ(Children(tree, r), (std::vector<std::string>{"A", "B"}));
        EXPECT_EQ(FlatList(tree), (std::vector<std::string>{"R", "A", "C", "B"}));
    }
}

} // namespace

namespace {

// Large vectors with many ties: the result holds every entry once, largest
// first; with distinct values it is the one descending order, also when they
// differ only above 32 bits (the copies large vectors are sorted through
// must keep the whole value).
TEST(SortByStatisticTest, LargeVectorsEndSortedAndComplete) {
    struct Values {
        std::uint64_t m_nModulus;
        int m_nShift;
    };
    for (std::size_t n : {100u, 4095u, 4096u, 10000u}) {
        // Modulus 13 gives many ties. With 10007, which is above every n, the values are all
        // distinct. Shifted by 32 they have nothing but zeros in their low half, so a sort that
        // dropped the high half would see only ties.
        for (const Values shape : {Values{13, 0}, Values{10007, 0}, Values{10007, 32}}) {
            std::vector<std::uint64_t> values(n);
            for (std::size_t i = 0; i < n; ++i) // 10007 is prime
                values[i] = ((i * 7919) % shape.m_nModulus) << shape.m_nShift;
            CSortableTree tree;
            // The root has the largest 64-bit value, so it must lead the flat list whatever the
            // children hold.
            CTreeIterator root =
                tree.InsertChild(tree.Begin(), WithField("root", SORT_SIZE, ~0ull));
            for (std::size_t i = 0; i < n; ++i)
                tree.InsertChild(root, WithField(std::to_string(i), SORT_SIZE, values[i]));
            tree.SortChildren(SORT_SIZE);
            tree.SortList(SORT_SIZE, false);

            std::vector<std::uint64_t> sorted;
            std::vector<std::string> names;
            for (CVectorIterator it = tree.ChildrenBegin(root); it != tree.ChildrenEnd(root);
                 ++it) {
                sorted.push_back(it.GetData()->m_nSize);
                names.push_back(it.GetData()->GetPath());
            }
            std::vector<std::uint64_t> expected = values;
            std::sort(expected.begin(), expected.end(), std::greater<>());
            EXPECT_EQ(sorted, expected) << n;
            // Sorting by name brings duplicates side by side. No duplicates among n names means
            // that no child was lost or entered twice, which equal sizes alone could not show
            // where values tie.
            std::sort(names.begin(), names.end());
            EXPECT_EQ(std::adjacent_find(names.begin(), names.end()), names.end()) << n;
            EXPECT_EQ(names.size(), n);

            const std::vector<std::string> list = FlatList(tree);
            ASSERT_EQ(list.size(), n + 1);
            EXPECT_EQ(list.front(), "root");
        }
    }
}

// The documented tie orders: four equal entries a b c d end as b d a c after
// one sort and as d c b a after a second one, which is why a tree is sorted
// once only.
TEST(SortByStatisticTest, ASecondSortReordersTies) {
    CSortableTree tree;
    CTreeIterator root = tree.InsertChild(tree.Begin(), WithField("root", SORT_SIZE, 9));
    for (const char* name : {"a", "b", "c", "d"})
        tree.InsertChild(root, WithField(name, SORT_SIZE, 7));
    tree.SortChildren(SORT_SIZE);
    EXPECT_EQ(Children(tree, root), (std::vector<std::string>{"b", "d", "a", "c"}));
    // The same moves are applied to the new starting order. For four equal entries the sort takes
    // those at positions 1, 3, 0, 2, so a b c d gives b d a c, and that in turn gives d c b a.
    tree.SortChildren(SORT_SIZE);
    EXPECT_EQ(Children(tree, root), (std::vector<std::string>{"d", "c", "b", "a"}));
}

// The documented heap sort, written out plainly over values, as a reference
// for the order of ties in vectors of every size.
std::vector<int> ReferenceOrder(const std::vector<std::uint64_t>& values) {
    // Sorts indexes instead of values, so that equal values can still be told apart. The result
    // lists, from first place to last, the index each entry had in values.
    std::vector<int> v(values.size());
    for (std::size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<int>(i);
    auto precedes = [&](int a, int b) { return values[a] > values[b]; };
    // Fills the hole with value in two passes: down to the bottom without looking at value, then
    // up again to where value belongs. The entry that sorts last is kept on top, here the
    // smallest. Both passes decide where ties end, so a shortcut that stops on the way down could
    // still sort correctly but would give another tie order.
    auto sift = [&](long hole, long len, int value) {
        const long top = hole;
        long child = 2 * hole + 2;
        while (child < len) {
            // Starts from the right child and turns to the left one only if the right one is
            // strictly larger. Equal children therefore send up the right one.
            if (precedes(v[child], v[child - 1]))
                child = child - 1;
            v[hole] = v[child];
            hole = child;
            child = 2 * child + 2;
        }
        // The last parent has only a left child, at len - 1. With len 4 and the hole at 1, child
        // is 4 and the entry at 3 moves up.
        if (child == len) {
            v[hole] = v[child - 1];
            hole = child - 1;
        }
        // Climbs only past parents that are strictly larger, so value stays below an equal parent.
        while (hole > top && precedes(v[(hole - 1) / 2], value)) {
            v[hole] = v[(hole - 1) / 2];
            hole = (hole - 1) / 2;
        }
        v[hole] = value;
    };
    // Signed, because the loop below counts h down to -1 to end.
    const long n = static_cast<long>(v.size());
    if (n < 2)
        return v;
    // Builds the heap from the last parent back to the top: for n = 4, h is 1 and then 0. v[h] is
    // passed by value, since sift overwrites that place.
    for (long h = n / 2 - 1; h >= 0; --h)
        sift(h, n, v[h]);
    // Moves the top, the smallest entry left, to the end of the shrinking heap and sifts the entry
    // it displaced back in. The vector thus fills from the back and ends largest first.
    for (long m = n; m >= 2; --m) {
        const int value = v[m - 1];
        v[m - 1] = v[0];
        sift(0, m - 1, value);
    }
    return v;
}

TEST(SortByStatisticTest, TieOrderHoldsForLargeVectors) {
    for (std::size_t n : {100u, 4095u, 4096u, 10000u}) {
        std::vector<std::uint64_t> values(n);
        for (std::size_t i = 0; i < n; ++i)
            values[i] = (i * 7919) % 13; // many ties
        CSortableTree tree;
        CTreeIterator root = tree.InsertChild(tree.Begin(), WithField("root", SORT_SIZE, 99));
        for (std::size_t i = 0; i < n; ++i)
            tree.InsertChild(root, WithField(std::to_string(i), SORT_SIZE, values[i]));
        tree.SortChildren(SORT_SIZE);
        std::vector<std::string> expected;
        for (int index : ReferenceOrder(values))
            expected.push_back(std::to_string(index));
        EXPECT_EQ(Children(tree, root), expected) << n << " children";

        // The flat list holds the root first, then the children in creation order.
        std::vector<std::uint64_t> listValues{99};
        // The root takes index 0 and child i index i + 1, so index 5 stands for the child named 4.
        // SortChildren has run by now, but the list must still be in creation order for this to
        // hold.
        listValues.insert(listValues.end(), values.begin(), values.end());
        std::vector<std::string> expectedList;
        for (int index : ReferenceOrder(listValues))
            expectedList.push_back(index == 0 ? "root" : std::to_string(index - 1));
        tree.SortList(SORT_SIZE, false);
        EXPECT_EQ(FlatList(tree), expectedList) << n << " folders";
    }
}

} // namespace
