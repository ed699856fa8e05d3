// The treemap pane on the window's thread, with a tree of a million folders
// and three million files: how long a repaint takes (a fresh picture, and an
// old one drawn scaled after a resize), and the longest the event loop
// waits while pictures are made one after the other (max_gap_ms: a timer
// that wants to run every millisecond measures the gaps).
#include "SyntheticFiles.h"
#include "model/TreeSource.h"
#include "views/TreemapView.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <cstdlib>

namespace {

struct BenchPane {
    CTreeHolder m_source;
    CTreemapView m_view{m_source};

    BenchPane() {
        CSyntheticFiles files(1'000'000);
        m_source.ReplaceTree(files.Take());
        m_view.resize(1600, 1000);
        m_view.show();
        WaitForPicture();
    }
    void WaitForPicture() {
        QSignalSpy ready(&m_view, &CTreemapView::PictureReady);
        ready.wait(30000);
    }
};

BenchPane& Pane() {
    static BenchPane pane;
    return pane;
}

void BM_TreemapRepaint(benchmark::State& state) {
    BenchPane& pane = Pane();
    for (auto _ : state)
        pane.m_view.repaint();
}

void BM_TreemapRepaintScaled(benchmark::State& state) {
    BenchPane& pane = Pane();
    pane.m_view.resize(800, 500);
    pane.WaitForPicture();
    pane.m_view.resize(1600, 1000); // the 800 × 500 picture until the new one
    for (auto _ : state)
        pane.m_view.repaint();
    pane.WaitForPicture();
}

// The longest the event loop went without running a 1 ms timer while `work`
// ran, once per iteration, as the counter max_gap_ms.
template <typename Work> void MeasureEventLoopGap(benchmark::State& state, Work work) {
    qint64 worst = 0;
    QElapsedTimer clock;
    QTimer tick;
    tick.setInterval(1);
    tick.setTimerType(Qt::PreciseTimer);
    QObject::connect(&tick, &QTimer::timeout, [&] { worst = std::max(worst, clock.restart()); });
    for (auto _ : state) {
        clock.start();
        tick.start();
        work();
        tick.stop();
    }
    state.counters["max_gap_ms"] = double(worst);
}

void BM_TreemapEventLoopGap(benchmark::State& state) {
    BenchPane& pane = Pane();
    MeasureEventLoopGap(state, [&] {
        pane.m_view.Refresh();
        pane.WaitForPicture();
    });
}

// The same timer with nothing else to do, for the machine's own share of
// the gaps (a loaded machine descheduled the window's thread too).
void BM_EventLoopGapIdle(benchmark::State& state) {
    Pane();
    MeasureEventLoopGap(state, [] { QTest::qWait(30); });
}

BENCHMARK(BM_TreemapRepaint)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreemapRepaintScaled)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreemapEventLoopGap)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_EventLoopGapIdle)->Iterations(20)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv) {
    if (std::getenv("QT_QPA_PLATFORM") == nullptr)
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
