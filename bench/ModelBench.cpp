// Times the folder tree on a million folders: building it in the scan's
// order, a whole pre-order walk, and the sorts; and reports its heap bytes
// per folder beyond the name texts.
#include "SyntheticTree.h"

#include <benchmark/benchmark.h>
#include <malloc.h>

namespace {

constexpr std::size_t kFolders = 1'000'000;

// Built on the first call and kept until the program ends. The callers fetch it ahead of their
// loops, so the build stays out of their timings, and the list order one benchmark leaves is what
// the next one finds.
CSortableTree& SharedTree() {
    static std::unique_ptr<CSortableTree> tree = BuildSyntheticTree(kFolders);
    return *tree;
}

// Sums what the names hold on the heap, by capacity and not by length, plus one byte for the
// closing zero: a capacity of 30 adds 31 bytes, one of 15 adds none.
std::size_t NameHeapBytes(const CSortableTree& tree) {
    std::size_t bytes = 0;
    for (CVectorIterator it = tree.ListBegin(); it != tree.ListEnd(); ++it) {
        const std::string& name = it.GetData()->m_strName;
        if (name.capacity() > 15) // longer texts leave the string's own buffer
            bytes += name.capacity() + 1;
    }
    return bytes;
}

void BM_InsertAll(benchmark::State& state) {
    const auto plan = PlanSyntheticTree(kFolders);
    for (auto _ : state) {
        auto tree = BuildTree(plan);
        benchmark::DoNotOptimize(tree.get());
        // Freed here with the clock stopped; left to the end of the loop body, the destruction of
        // a million folders would be timed as part of the insert.
        state.PauseTiming();
        tree.reset();
        state.ResumeTiming();
    }
    state.counters["folders"] = static_cast<double>(kFolders);
}

void BM_Memory(benchmark::State& state) {
    double perFolder = 0;
    double pathPerFolder = 0;
    const auto plan = PlanSyntheticTree(kFolders);
    for (auto _ : state) {
        // The plan was allocated before this reading, so it is in both readings and drops out of
        // the difference.
        const std::size_t before = mallinfo2().uordblks;
        auto tree = BuildTree(plan);
        const std::size_t total = mallinfo2().uordblks - before;
        const std::size_t paths = NameHeapBytes(*tree);
        // Whatever the name texts don't account for is charged to the tree itself, spread over its
        // nodes.
        perFolder = static_cast<double>(total - paths) / static_cast<double>(tree->GetNodeCount());
        pathPerFolder = static_cast<double>(paths) / static_cast<double>(tree->GetNodeCount());
    }
    state.counters["bytes_per_folder_beyond_name"] = perFolder;
    state.counters["name_heap_bytes_per_folder"] = pathPerFolder;
}

void BM_PreorderWalk(benchmark::State& state) {
    CSortableTree& tree = SharedTree();
    for (auto _ : state) {
        // The sum gives the walk a result to hand to DoNotOptimize, so the compiler can't drop the
        // loop.
        std::uint64_t depthSum = 0;
        for (CPreorderIterator it = tree.Begin(); it != tree.End(); ++it)
            depthSum += static_cast<std::uint64_t>(it.m_nDepth);
        benchmark::DoNotOptimize(depthSum);
    }
}

// Arguments: folders, and threads (0: as many as SortChildren takes).
void BM_SortChildren(benchmark::State& state) {
    const auto owned = BuildSyntheticTree(static_cast<std::size_t>(state.range(0)));
    CSortableTree& tree = *owned;
    const auto threads = static_cast<std::size_t>(state.range(1));
    const auto sort = [&](SortKey key) {
        if (threads == 0)
            tree.SortChildren(key);
        else
            tree.SortChildrenOn(key, threads);
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Puts the children in another order, untimed; otherwise every pass after the first would
        // sort what is already in size order.
        sort(SORT_FILES);
        state.ResumeTiming();
        sort(SORT_SIZE);
    }
}

void BM_SortList(benchmark::State& state) {
    CSortableTree& tree = SharedTree();
    const bool lowerFirst = state.range(0) != 0;
    for (auto _ : state) {
        state.PauseTiming();
        // As in BM_SortChildren, the untimed sort by another key keeps the timed one from starting
        // on its own result.
        tree.SortList(SORT_FILES, false);
        state.ResumeTiming();
        tree.SortList(SORT_SIZE, lowerFirst);
    }
}

} // namespace

BENCHMARK(BM_InsertAll)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Memory)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PreorderWalk)->Unit(benchmark::kMillisecond)->Iterations(5);
// Two sizes by five thread counts make ten runs, and each run builds a tree of its own before its
// loop.
BENCHMARK(BM_SortChildren)
    ->ArgsProduct({{200'000, 1'000'000}, {1, 2, 4, 8, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_SortList)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

BENCHMARK_MAIN();
