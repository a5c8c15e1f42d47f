// The odometer's Test button: 100,000 ticks in the process, and what each
// tick asks the host to repaint.

#include <benchmark/benchmark.h>

#include <sstream>

#include "engine/script/driver.h"
#include "form/samples_form.h"

using namespace tabulon;

namespace {

// Adds up the areas the form asks to have repainted.
class AreaHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    void invalidate(const Rect& area, bool immediate) override {
        RecordingHost::invalidate(area, immediate);
        m_area += static_cast<double>(area.w) * area.h;
        m_tick = m_tick.united(area);
    }
    // The union of what was asked for since the last call, in square twips.
    double takeTickUnion() {
        const double a = m_tick.empty() ? 0 : static_cast<double>(m_tick.w) * m_tick.h;
        m_tick = {};
        return a;
    }
    double area() const { return m_area; }

private:
    double m_area = 0;
    Rect m_tick;
};

constexpr double kTwipsPerPixel2 = 15.0 * 15.0;

}  // namespace

static void BM_OdometerTicks(benchmark::State& state) {
    std::ostringstream out, err;
    for (auto _ : state) {
        state.PauseTiming();
        RecordingHost host(out);
        auto form = buildSamplesForm(host);
        form->open();
        Driver driver(*form, host, err);
        driver.runLine("click \"Test\"");
        state.ResumeTiming();
        driver.runLine("wait 6000000");
    }
    state.counters["ticks/s"] = benchmark::Counter(100000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OdometerTicks)->Unit(benchmark::kMillisecond);

// Not a timing: the repaint asked for per tick over 100,000 ticks, reported as counters.
static void BM_OdometerRepaintPerTick(benchmark::State& state) {
    std::ostringstream out, err;
    double invalidations = 0, immediate = 0, area = 0, unionArea = 0, largest = 0;
    const int ticks = 100000;
    for (auto _ : state) {
        AreaHost host(out);
        auto form = buildSamplesForm(host);
        form->open();
        Driver driver(*form, host, err);
        driver.runLine("click \"Test\"");
        const long before = host.invalidations(), beforeNow = host.immediatePaints();
        const double beforeArea = host.area();
        host.takeTickUnion();
        unionArea = largest = 0;
        for (int i = 0; i < ticks; ++i) {
            driver.runLine("wait 60");
            const double u = host.takeTickUnion();
            unionArea += u;
            largest = std::max(largest, u);
        }
        invalidations = static_cast<double>(host.invalidations() - before);
        immediate = static_cast<double>(host.immediatePaints() - beforeNow);
        area = host.area() - beforeArea;
    }
    state.counters["invalidations/tick"] = invalidations / ticks;
    state.counters["immediate/tick"] = immediate / ticks;
    state.counters["px2/tick"] = area / kTwipsPerPixel2 / ticks;
    state.counters["union_px2/tick"] = unionArea / kTwipsPerPixel2 / ticks;
    state.counters["largest_union_px2"] = largest / kTwipsPerPixel2;
}
BENCHMARK(BM_OdometerRepaintPerTick)->Unit(benchmark::kMillisecond)->Iterations(1);
