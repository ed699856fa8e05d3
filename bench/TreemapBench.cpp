// The treemap's layout and cushion painting of a tree of a million folders
// and about three million files at 1600 × 1000, on one thread and on every
// thread the machine has (the figure after the slash).
#include "SyntheticFiles.h"
#include "views/ModelTreemapInput.h"
#include "views/TreemapJob.h"
#include "views/TreemapLayout.h"
#include "views/TreemapPaint.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

CSyntheticFiles& Tree() {
    static CSyntheticFiles tree(1'000'000);
    return tree;
}

unsigned Threads(const benchmark::State& state) {
    return state.range(0) == 0 ? std::max(1u, std::thread::hardware_concurrency())
                               : unsigned(state.range(0));
}

void Count(benchmark::State& state, const CTreemapLayout& layout) {
    state.counters["tiles"] = double(layout.Tiles().size());
    state.counters["folders"] = double(layout.Folders().size());
    state.counters["threads"] = Threads(state);
}

void BM_TreemapLayout(benchmark::State& state) {
    CSyntheticFiles& tree = Tree();
    CTreemapLayout layout;
    for (auto _ : state)
        layout.Build(tree.Root(), tree.Input(), kWidth, kHeight, Threads(state));
    Count(state, layout);
}

void BM_TreemapPaint(benchmark::State& state) {
    CSyntheticFiles& tree = Tree();
    CTreemapLayout layout;
    layout.Build(tree.Root(), tree.Input(), kWidth, kHeight, Threads(state));
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    std::vector<std::uint32_t> owners(pixels.size());
    const TreemapCanvas canvas{pixels.data(), kWidth, owners.data(), kWidth};
    for (auto _ : state)
        PaintTreemap(layout, canvas, 0, Threads(state));
    Count(state, layout);
}

// What the pane waits for after a resize or a new tree.
void BM_TreemapLayoutAndPaint(benchmark::State& state) {
    CSyntheticFiles& tree = Tree();
    std::vector<std::uint32_t> pixels(std::size_t(kWidth) * kHeight);
    std::vector<std::uint32_t> owners(pixels.size());
    const TreemapCanvas canvas{pixels.data(), kWidth, owners.data(), kWidth};
    CTreemapLayout layout;
    for (auto _ : state) {
        layout.Build(tree.Root(), tree.Input(), kWidth, kHeight, Threads(state));
        PaintTreemap(layout, canvas, 0, Threads(state));
    }
    Count(state, layout);
    state.counters["tree_folders"] = double(tree.Folders());
    state.counters["tree_files"] = double(tree.Files());
}

// What the window pays for a picture under way: starting another over it
// (a resize, a zoom: max_restart_ms) and stopping it before the tree
// changes (max_stop_ms), each at a different moment of the picture.
void BM_TreemapJobRestartAndStop(benchmark::State& state) {
    CSyntheticFiles& tree = Tree();
    CTreemapJob job;
    double worstRestart = 0;
    double worstStop = 0;
    int round = 0;
    using Clock = std::chrono::steady_clock;
    using Milliseconds = std::chrono::duration<double, std::milli>;
    for (auto _ : state) {
        job.Start(tree.Root(), tree.Input(), kWidth, kHeight, Threads(state), 0, [](auto) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(round++ * 7 % 45));
        auto start = Clock::now();
        job.Start(tree.Root(), tree.Input(), kWidth, kHeight, Threads(state), 0, [](auto) {});
        const Milliseconds restart = Clock::now() - start;
        std::this_thread::sleep_for(std::chrono::milliseconds(round * 5 % 40));
        start = Clock::now();
        job.Stop();
        const Milliseconds stop = Clock::now() - start;
        state.SetIterationTime((restart + stop).count() / 1000);
        worstRestart = std::max(worstRestart, restart.count());
        worstStop = std::max(worstStop, stop.count());
    }
    state.counters["max_restart_ms"] = worstRestart;
    state.counters["max_stop_ms"] = worstStop;
}

// 0 stands for every thread of the machine.
BENCHMARK(BM_TreemapLayout)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreemapPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreemapLayoutAndPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreemapJobRestartAndStop)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
