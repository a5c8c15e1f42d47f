// The detector's random walk: one hour of form time (36,000 ticks of 100 ms)
// in the process, without the program's start-up.

#include <benchmark/benchmark.h>

#include <sstream>

#include "engine/script/driver.h"
#include "form/samples_form.h"

using namespace tabulon;

static void BM_DetectorHour(benchmark::State& state) {
    std::ostringstream out, err;
    RecordingHost host(out);
    auto form = buildSamplesForm(host);
    form->seed(1);
    form->open();
    Driver driver(*form, host, err);
    driver.runLine("click \"Start Detector\"");
    for (auto _ : state) {
        driver.runLine("wait 3600000");
        out.str("");
    }
    state.counters["ticks/s"] = benchmark::Counter(36000.0 * state.iterations(), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_DetectorHour)->Unit(benchmark::kMillisecond);
