// Design mode's drag in the window: a selection of 100 objects dragged over
// a form of 1,000, each step of the mouse a frame (the moved objects shown at
// their new place and the view repainted), and the drop that makes the drag
// one step of the document (the stored form built again and repainted).
// Each frame is timed on its own; the median and the 95th percentile are
// reported beside Google Benchmark's mean.
//
//   build/bench/design_drag_bench --benchmark_repetitions=5

#include <QApplication>
#include <QMouseEvent>
#include <QTest>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>

#include "desktop/design/design_mode.h"
#include "desktop/design/design_view.h"

namespace {

using namespace tabulon;
using Clock = std::chrono::steady_clock;

// 1,000 framed fields in 20 columns of 50, on a page that a window shows at 100 %.
FormDoc thousandFields() {
    std::string s = "title = \"A thousand\"\nsize = [30000, 17000]\n\nobjects = [\n";
    for (int i = 0; i < 1000; ++i) {
        const int col = i % 20, row = i / 20;
        s += "  { kind = \"field\", name = \"f" + std::to_string(i) + "\", at = [" + std::to_string(150 + col * 1480) +
             ", " + std::to_string(150 + row * 330) + "], size = [1400, 300], fill = \"White\", frame = \"Inside3DFrame\", thickness = 15 },\n";
    }
    return parseFormFile(s + "]\n", "thousand.tform");
}

struct Dragging {
    desktop::DesignMode design{thousandFields()};
    desktop::DesignView view{design};
    static constexpr int kSelected = 100;

    Dragging() {
        std::vector<ItemPath> sel;
        for (int i = 0; i < kSelected; ++i) sel.push_back(design.session().find("f" + std::to_string(i * 7)));
        design.select(std::move(sel));
        view.show();
        QTest::qWaitForWindowExposed(&view);
        QApplication::processEvents();
    }
    QPoint grip() { return view.scale().covering(design.rectOf(design.session().selection().front())).center(); }
};

void report(benchmark::State& state, std::vector<double>& ms) {
    std::sort(ms.begin(), ms.end());
    if (ms.empty()) return;
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p95_ms"] = ms[std::min(ms.size() - 1, ms.size() * 95 / 100)];
}

// One step of the mouse: the selection shown where it is dragged, and the frame painted.
void BM_DesignDragStep(benchmark::State& state) {
    Dragging d;
    const QPoint from = d.grip();
    QTest::mousePress(&d.view, Qt::LeftButton, {}, from);
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        // Back and forth across 40 pixels, so the objects stay on the page.
        ++step;
        const int dx = (step / 40) % 2 ? 40 - step % 40 : step % 40;
        const auto t0 = Clock::now();
        QMouseEvent move(QEvent::MouseMove, QPointF(from + QPoint(dx, dx / 2)), d.view.mapToGlobal(QPointF(from)),
                         Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(&d.view, &move);
        QApplication::processEvents();
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    QTest::mouseRelease(&d.view, Qt::LeftButton, {}, from);
    report(state, ms);
}
BENCHMARK(BM_DesignDragStep)->UseManualTime()->Unit(benchmark::kMillisecond);

// The drop: one Move step of 100 objects, the stored form built again, the frame painted.
void BM_DesignDragDrop(benchmark::State& state) {
    Dragging d;
    std::vector<double> ms;
    int step = 0;
    for (auto _ : state) {
        const QPoint from = d.grip();
        // Past the drag distance, back and forth.
        const int by = QApplication::startDragDistance() + 3;
        const QPoint to = from + QPoint(++step % 2 ? by : -by, 0);
        QTest::mousePress(&d.view, Qt::LeftButton, {}, from);
        QTest::mouseMove(&d.view, to);
        QApplication::processEvents();
        const auto t0 = Clock::now();
        QTest::mouseRelease(&d.view, Qt::LeftButton, {}, to);
        QApplication::processEvents();
        const double t = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        ms.push_back(t);
        state.SetIterationTime(t / 1000.0);
    }
    report(state, ms);
}
BENCHMARK(BM_DesignDragDrop)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
