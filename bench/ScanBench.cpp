// In-process figures of the walk: CDriveScan::Run on a generated tree (made
// once under $TMPDIR by spacewarden-make-tree, removed at the end).
#include "scan/DriveScan.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

bool Run(std::vector<std::string> arguments) {
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (posix_spawnp(&child, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

std::string& TreeRoot() {
    static std::string root;
    return root;
}

void BM_ScanGeneratedTree(benchmark::State& state) {
    std::size_t folders = 0;
    for (auto _ : state) {
        CSortableTree tree;
        CDriveScan scan(TreeRoot(), &tree);
        scan.Run();
        folders = tree.GetNodeCount();
        benchmark::DoNotOptimize(tree.Begin().GetData()->m_nSize);
    }
    state.counters["folders"] = static_cast<double>(folders);
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(folders));
}
BENCHMARK(BM_ScanGeneratedTree)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    const char* base = std::getenv("TMPDIR");
    std::string pattern =
        std::string(base && base[0] ? base : "/tmp") + "/spacewarden-bench-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr)
        return 1;
    TreeRoot() = pattern + "/tree";
    if (!Run({SPACEWARDEN_MAKE_TREE, TreeRoot(), "5000", "50000", "7"}))
        return 1;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Run({"rm", "-rf", pattern});
    return 0;
}
