// The treemap's layout and cushion painting of a tree of a million folders
// and about three million files at 1600 × 1000, on one thread and on every
// thread the machine has (the figure after the slash).
#include "SyntheticTree.h"
#include "views/TreemapJob.h"
#include "views/TreemapLayout.h"
#include "views/TreemapPaint.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr int kWidth = 1600;
constexpr int kHeight = 1000;

std::uint64_t Mix(std::uint64_t x) {
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

// The synthetic folder tree with files of its own: 0 to 6 per folder, of
// sizes from bytes to gigabytes (most small, as on a real disk), and folder
// sizes that are what they hold.
class CSyntheticFiles : public CTreemapInput {
    static constexpr std::string_view kNames[] = {"a.jpg",  "b.mkv", "c.flac",  "d.tar.gz",
                                                  "e.pdf",  "f.cpp", "libg.so", "Makefile",
                                                  "h.json", "i.JPEG"};

public:
    explicit CSyntheticFiles(std::size_t folders) : m_pTree(BuildSyntheticTree(folders)) {
        std::vector<CTreeNode*> nodes;
        for (CVectorIterator it = m_pTree->ListBegin(); it != m_pTree->ListEnd(); ++it)
            nodes.push_back(it.GetNode());
        for (CTreeNode* node : nodes) {
            node->m_Info.m_nFileCount = std::uint32_t(Mix(Key(*node)) % 7);
            node->m_Info.m_nUsedSize = 0;
            m_nFiles += node->m_Info.m_nFileCount;
        }
        // Pre-order: children come after their parent, so a backward pass sums them.
        for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
            CTreeNode* node = *it;
            for (std::uint32_t i = 0; i < node->m_Info.m_nFileCount; ++i)
                node->m_Info.m_nUsedSize += FileSize(*node, i);
            if (node->m_pParent != nullptr)
                node->m_pParent->m_Info.m_nUsedSize += node->m_Info.m_nUsedSize;
        }
    }

    const CTreeNode& Root() const { return *m_pTree->Begin().GetNode(); }
    std::size_t Files() const { return m_nFiles; }
    std::size_t Folders() const { return m_pTree->GetNodeCount(); }

    void AppendItems(const CTreeNode& folder, std::vector<TreemapItem>& out) const override {
        for (const CTreeNode* child : folder.m_lstChildren)
            out.push_back({child->m_Info.m_nUsedSize, child, 0});
        for (std::uint32_t i = 0; i < folder.m_Info.m_nFileCount; ++i)
            out.push_back({FileSize(folder, i), nullptr, i});
    }
    FileGroup GroupOfFile(const CTreeNode& folder, std::uint32_t index) const override {
        return GroupOfName(FileName(folder, index));
    }
    std::string_view FileName(const CTreeNode& folder, std::uint32_t index) const override {
        return kNames[Mix(Key(folder) + index) % std::size(kNames)];
    }

private:
    static std::uint64_t Key(const CTreeNode& node) {
        return reinterpret_cast<std::uintptr_t>(&node);
    }
    static std::uint64_t FileSize(const CTreeNode& folder, std::uint32_t index) {
        const std::uint64_t bits = Mix(Key(folder) * 31 + index);
        return (bits & 0xfff) << ((bits >> 12) % 19);
    }

    std::unique_ptr<CSortableTree> m_pTree;
    std::size_t m_nFiles = 0;
};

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
        layout.Build(tree.Root(), tree, kWidth, kHeight, Threads(state));
    Count(state, layout);
}

void BM_TreemapPaint(benchmark::State& state) {
    CSyntheticFiles& tree = Tree();
    CTreemapLayout layout;
    layout.Build(tree.Root(), tree, kWidth, kHeight, Threads(state));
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
        layout.Build(tree.Root(), tree, kWidth, kHeight, Threads(state));
        PaintTreemap(layout, canvas, 0, Threads(state));
    }
    Count(state, layout);
    state.counters["tree_folders"] = double(tree.Folders());
    state.counters["tree_files"] = double(tree.Files());
}

// What a restart costs the window: stopping a picture under way, at a
// different moment each time. The time is the stop's; max_stop_ms the worst.
void BM_TreemapJobStop(benchmark::State& state) {
    CSyntheticFiles& tree = Tree();
    CTreemapJob job;
    double worst = 0;
    int round = 0;
    for (auto _ : state) {
        job.Start(tree.Root(), tree, kWidth, kHeight, Threads(state), 0, [](auto) {});
        std::this_thread::sleep_for(std::chrono::milliseconds(round++ * 7 % 45));
        const auto start = std::chrono::steady_clock::now();
        job.Stop();
        const std::chrono::duration<double, std::milli> stop =
            std::chrono::steady_clock::now() - start;
        state.SetIterationTime(stop.count() / 1000);
        worst = std::max(worst, stop.count());
    }
    state.counters["max_stop_ms"] = worst;
}

// 0 stands for every thread of the machine.
BENCHMARK(BM_TreemapLayout)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreemapPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreemapLayoutAndPaint)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TreemapJobStop)
    ->Arg(1)
    ->Arg(0)
    ->Iterations(40)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime();

} // namespace

BENCHMARK_MAIN();
