// The scan behind the progress dialog on a large generated folder tree:
// how soon Cancel ends it, and what the dialog costs next to the same scan
// run headless. The tree is made once in a temporary folder; its shape comes
// from SPACEWARDEN_BENCH_BREADTH and SPACEWARDEN_BENCH_DEPTH (10 and 5 give
// 111,110 folders with one file each), unless SPACEWARDEN_BENCH_ROOT names a
// folder to scan instead.
#include "dialogs/ScanProgressDlg.h"
#include "model/Tree.h"
#include "scan/DriveScan.h"
#include "support/GeneratedTree.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int EnvOr(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::max(1, std::atoi(value)) : fallback;
}

double Seconds(Clock::duration duration) {
    return std::chrono::duration<double>(duration).count();
}

// Lets the scan run with the dialog's event loop turning, then clicks Cancel
// and measures until the dialog has ended (the job's thread joined, the tree
// emptied).
void BM_CancelLatency(benchmark::State& state, const std::string& root) {
    double worst = 0;
    for (auto _ : state) {
        CSortableTree tree;
        CScanProgressDlg dialog;
        dialog.m_strRoot = root;
        dialog.m_pTree = &tree;
        dialog.show();
        QElapsedTimer running;
        running.start();
        while (running.elapsed() < 150 && dialog.IsScanning())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (!dialog.IsScanning()) {
            state.SkipWithError("the scan ended before the click; use a larger tree");
            break;
        }
        const Clock::time_point click = Clock::now();
        QTest::mouseClick(dialog.CancelButton(), Qt::LeftButton);
        const double latency = Seconds(Clock::now() - click);
        if (dialog.IsScanning() || dialog.isVisible())
            state.SkipWithError("Cancel did not end the dialog");
        state.SetIterationTime(latency);
        worst = std::max(worst, latency);
    }
    state.counters["worst_ms"] = worst * 1000;
}

// Alternates the headless scan (Run on this thread) and the same scan behind
// the dialog (exec until it closes itself), and reports both and their ratio.
void BM_DialogVersusHeadless(benchmark::State& state, const std::string& root) {
    double headless = 0;
    double inDialog = 0;
    for (auto _ : state) {
        {
            CSortableTree tree;
            CDriveScan scan(root, &tree);
            const Clock::time_point start = Clock::now();
            scan.Run();
            headless += Seconds(Clock::now() - start);
        }
        {
            CSortableTree tree;
            CScanProgressDlg dialog;
            dialog.m_strRoot = root;
            dialog.m_pTree = &tree;
            const Clock::time_point start = Clock::now();
            if (dialog.exec() != QDialog::Accepted)
                state.SkipWithError("the dialog did not finish");
            inDialog += Seconds(Clock::now() - start);
            benchmark::DoNotOptimize(tree.GetNodeCount());
        }
    }
    const double runs = static_cast<double>(state.iterations());
    state.counters["headless_ms"] = headless / runs * 1000;
    state.counters["dialog_ms"] = inDialog / runs * 1000;
    state.counters["ratio"] = headless > 0 ? inDialog / headless : 0;
}

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);

    // The tests' generator, so the benchmark scans the kind of tree they do;
    // or the folder SPACEWARDEN_BENCH_ROOT names (bench/compare_peers.sh).
    const char* given = std::getenv("SPACEWARDEN_BENCH_ROOT");
    std::unique_ptr<CGeneratedTree> generated;
    std::string root;
    if (given != nullptr && *given != '\0') {
        root = given;
    } else {
        generated = std::make_unique<CGeneratedTree>(EnvOr("SPACEWARDEN_BENCH_BREADTH", 10),
                                                     EnvOr("SPACEWARDEN_BENCH_DEPTH", 5));
        root = generated->Root();
        benchmark::AddCustomContext("folders", std::to_string(generated->FolderCount()));
    }
    {
        // Warm the caches so every run reads the same way.
        CSortableTree tree;
        CDriveScan(root, &tree).Run();
    }

    benchmark::RegisterBenchmark("ScanDialog/CancelLatency", BM_CancelLatency, root)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(10);
    benchmark::RegisterBenchmark("ScanDialog/DialogVersusHeadless", BM_DialogVersusHeadless, root)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(5);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
