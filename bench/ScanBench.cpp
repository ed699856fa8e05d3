// In-process figures of the walk: CDriveScan::Run on a generated tree (made
// once under $TMPDIR by spacewarden-make-tree, removed at the end).
#include "RunProgram.h"
#include "scan/DriveScan.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

// Set by main before the benchmarks run, since a registered benchmark function takes only its
// state.
std::string& TreeRoot() {
    static std::string root;
    return root;
}

void BM_ScanGeneratedTree(benchmark::State& state) {
    std::size_t folders = 0;
    for (auto _ : state) {
        // Tree and scan live inside the loop body, so their construction and destruction count in
        // the time along with the walk.
        CSortableTree tree;
        CDriveScan scan(TreeRoot(), &tree);
        scan.Run();
        folders = tree.GetNodeCount();
        benchmark::DoNotOptimize(tree.Begin().GetData()->m_nSize);
    }
    state.counters["folders"] = static_cast<double>(folders);
    // Makes the report give folders per second: 10 iterations over 5,000 folders count as 50,000
    // items.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(folders));
}
BENCHMARK(BM_ScanGeneratedTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && base[0] ? base : "/tmp") + "/spacewarden-bench-XXXXXX";
    // Replaces the X's in place, so from here on the string holds the real folder's path.
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    TreeRoot() = pattern + "/tree";
    if (!RunProgram({SPACEWARDEN_MAKE_TREE, TreeRoot(), "5000", "50000", "7"}))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    RunProgram({"rm", "-rf", pattern});
    return 0;
}
