// The folder view on large trees: the three fills on a million folders,
// expanding a folder of 100,000 children, "*" on a 100,000-folder subtree,
// and the tree list's bytes per folder. Each timed step includes the event
// processing that lays out and paints the rows it changed.
#include "SyntheticTree.h"
#include "app/CommandIds.h"
#include "app/SpacewardenApp.h"
#include "views/FolderView.h"

#include <QApplication>
#include <QTest>
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <malloc.h>

namespace {

constexpr std::size_t MILLION = 1'000'000;
constexpr std::size_t HUNDRED_THOUSAND = 100'000;

// Bytes in malloc's allocations in use across the process, so only the difference between two
// calls says anything about one structure.
std::size_t HeapInUse() {
    return mallinfo2().uordblks;
}

// A top folder with one folder of `children` direct subfolders.
std::unique_ptr<CSortableTree> BuildWideTree(std::size_t children) {
    auto tree = std::make_unique<CSortableTree>();
    FolderInfo info;
    info.SetPath("/wide");
    const CTreeIterator root = tree->InsertChild(CTreeIterator(), info);
    info.SetPath("/wide/big");
    const CTreeIterator big = tree->InsertChild(root, info);
    for (std::size_t i = 0; i < children; ++i) {
        info.SetPath("/wide/big/folder" + std::to_string(i));
        // Scatters the sizes so that insertion order is not size order: 0, 7919, 15838, and after
        // a wrap at i = 13, 2944. As 100,003 is prime, sizes repeat only from 100,003 children on.
        info.m_nSize = (i * 7919) % 100'003;
        tree->InsertChild(big, info);
    }
    return tree;
}

// Handles the events that are pending, so that work a view has posted is charged to the step that
// caused it and does not spill into the next one.
void Settle() {
    QCoreApplication::processEvents();
}

// Puts `tree` in the view and leaves it in `mode`, sorted by the view's key.
void Install(CFolderView& view, std::unique_ptr<CSortableTree> tree, unsigned mode) {
    // The tree goes in first, so that the mode command works on the new folders and not on those
    // of the previous benchmark.
    theApp.ReplaceTree(std::move(tree));
    view.OnCmdMsg(mode);
    Settle();
}

// Installing happens before the loop and is not timed. The library may call this function several
// times while it looks for an iteration count, and each call builds the million folders again.
void BM_FillSortedList(benchmark::State& state, CFolderView* view) {
    Install(*view, BuildSyntheticTree(MILLION), ID_VIEW_SORTED_LIST);
    for (auto _ : state) {
        view->FillSortedList();
        Settle();
    }
    state.counters["folders"] = static_cast<double>(view->GetListModel().rowCount());
}

// `sorted` picks both the installed mode and the fill, which have to agree for the loop to repeat
// what the view already shows.
void BM_FillTree(benchmark::State& state, CFolderView* view, bool sorted) {
    Install(*view, BuildSyntheticTree(MILLION), sorted ? ID_VIEW_SORTED_TREE : ID_VIEW_TREE);
    for (auto _ : state) {
        if (sorted)
            view->FillSortedTree();
        else
            view->FillTree();
        Settle();
    }
    state.counters["folders"] = view->GetTreeList().GetItemCount();
}

void BM_TreeListMemory(benchmark::State& state, CFolderView* view) {
    Install(*view, BuildSyntheticTree(MILLION), ID_VIEW_SORTED_TREE);
    CFolderTreeList& list = view->GetTreeList();
    double heapBytes = 0;
    double ownBytes = 0;
    for (auto _ : state) {
        list.RemoveAllItems();
        // Read after the old rows are gone and before the fill, so that the difference holds the
        // new rows without the folder tree itself. The subtraction is unsigned and relies on the
        // heap having grown in between.
        const std::size_t before = HeapInUse();
        view->FillSortedTree();
        list.ExpandRow(0, false);
        Settle();
        heapBytes = static_cast<double>(HeapInUse() - before);
        ownBytes = static_cast<double>(list.GetMemoryUsage());
    }
    // The loop overwrites its two figures, so the counters describe the last iteration.
    // 200,000,000 bytes over 1,000,000 folders would show as 200.
    const double folders = list.GetItemCount();
    state.counters["heap_bytes_per_folder"] = heapBytes / folders;
    state.counters["own_bytes_per_folder"] = ownBytes / folders;
}

void BM_ExpandWideFolder(benchmark::State& state, CFolderView* view) {
    Install(*view, BuildWideTree(HUNDRED_THOUSAND), ID_VIEW_TREE);
    CFolderTreeList& list = view->GetTreeList();
    for (auto _ : state) {
        // Refilling closes what the previous iteration opened. It stays off the clock together
        // with its events, which is why Settle comes before timing resumes.
        state.PauseTiming();
        view->FillTree();
        list.ExpandRow(0, false);
        Settle();
        state.ResumeTiming();
        // With the top folder open, row 0 is /wide and row 1 is /wide/big, the one with the
        // 100,000 children.
        list.ExpandRow(1, false);
        Settle();
    }
    state.counters["rows"] = list.GetRowCount();
}

void BM_ExpandSubtreeRecursively(benchmark::State& state, CFolderView* view) {
    Install(*view, BuildSyntheticTree(HUNDRED_THOUSAND), ID_VIEW_SORTED_TREE);
    CFolderTreeList& list = view->GetTreeList();
    for (auto _ : state) {
        state.PauseTiming();
        view->FillSortedTree();
        // The key press below acts on the current row, so the top folder is selected first and the
        // whole tree opens.
        list.selectRow(0);
        Settle();
        state.ResumeTiming();
        QTest::keyClick(&list, '*');
        Settle();
    }
    state.counters["rows"] = list.GetRowCount();
}

} // namespace

int main(int argc, char** argv) {
    // QApplication chooses its platform when constructed, so this has to come before it. A value
    // already set is kept, which allows a run on a real display.
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    {
        // The block ends the view's life before the application object's, as a widget must not
        // outlive it. The benchmarks hold a plain pointer to the view, so they also have to run
        // inside the block.
        CFolderView view;
        view.resize(1200, 800);
        view.show();
        Settle();
        using benchmark::RegisterBenchmark;
        const auto ms = benchmark::kMillisecond;
        RegisterBenchmark("FillSortedList/1M", BM_FillSortedList, &view)->Unit(ms);
        RegisterBenchmark("FillTree/1M", BM_FillTree, &view, false)->Unit(ms);
        RegisterBenchmark("FillSortedTree/1M", BM_FillTree, &view, true)->Unit(ms);
        RegisterBenchmark("TreeListMemory/1M", BM_TreeListMemory, &view)->Unit(ms)->Iterations(1);
        RegisterBenchmark("ExpandWideFolder/100k", BM_ExpandWideFolder, &view)->Unit(ms);
        RegisterBenchmark("ExpandSubtreeRecursively/100k", BM_ExpandSubtreeRecursively, &view)
            ->Unit(ms);
        benchmark::RunSpecifiedBenchmarks();
        // Lets go of the last tree while the view and the application still exist, and does not
        // leave it to the global `theApp` at exit.
        theApp.ReplaceTree(nullptr);
    }
    benchmark::Shutdown();
    return 0;
}
