// Methods in Lua beside the samples' C++ ones:
//   - switch clicks on a paste whose onSwitchOn and onSwitchOff are Lua,
//     beside the same clicks on the sample's own C++ hooks;
//   - building and opening a form of 1,000 objects with three methods each,
//     beside the same objects without them;
//   - a minute of form time of a Lua timer at 10 ms that walks a pasted
//     meter, beside a minute of the C++ detector at its 100 ms.

#include <benchmark/benchmark.h>

#include <sstream>

#include "engine/script/driver.h"
#include "engine/script/recording_host.h"
#include "form/form_build.h"
#include "form/form_file.h"

using namespace tabulon;

namespace {

constexpr const char* kHead = "title = \"Bench\"\nsize = [90000, 90000]\n\nobjects = [\n";

std::unique_ptr<Form> build(const std::string& text, Host& host) {
    auto form = buildForm(parseFormFile(text, "bench.tform"), host, nullptr);
    form->seed(1);
    form->open();
    return form;
}

// The switch pasted at 100, 100: its knobs' centres, on (top) and off (bottom).
constexpr Point kOnKnob{325, 295}, kOffKnob{325, 490};

void switchClicks(benchmark::State& state, const std::string& paste) {
    std::ostringstream out;
    RecordingHost host(out);
    auto form = build(std::string(kHead) + "  " + paste + ",\n]\n", host);
    constexpr int kClicks = 1000;
    for (auto _ : state) {
        for (int i = 0; i < kClicks; i += 2) {
            form->click(kOnKnob);
            form->click(kOffKnob);
        }
        out.str("");
    }
    if (form->page().color() != colors::White) state.SkipWithError("the clicks did not reach the hooks");
    state.SetItemsProcessed(state.iterations() * kClicks);
}

void BM_SwitchClicks_CppHooks(benchmark::State& state) {
    switchClicks(state, "{ paste = \"lightSwitch\", at = [100, 100] }");
}
// 100 iterations of 1,000: 100,000 clicks.
BENCHMARK(BM_SwitchClicks_CppHooks)->Iterations(100)->Unit(benchmark::kMillisecond);

void BM_SwitchClicks_LuaHooks(benchmark::State& state) {
    switchClicks(state, "{ paste = \"lightSwitch\", at = [100, 100], methods = { onSwitchOn = 'container.color = "
                        "\"White\"', onSwitchOff = 'container.color = \"Black\"' } }");
}
BENCHMARK(BM_SwitchClicks_LuaHooks)->Iterations(100)->Unit(benchmark::kMillisecond);

// 1,000 boxes in ten columns of framed rooms, each box with three methods or none.
std::string thousandBoxes(bool withMethods) {
    std::string s = kHead;
    for (int room = 0; room < 10; ++room) {
        s += "  { kind = \"box\", name = \"room" + std::to_string(room) + "\", at = [" + std::to_string(room * 8000) +
             ", 0], size = [7800, 80000] },\n  [\n";
        for (int b = 0; b < 99; ++b) {
            s += "    { kind = \"box\", name = \"b" + std::to_string(b) + "\", at = [100, " + std::to_string(b * 800) +
                 "], size = [700, 700], fill = \"Grey\"";
            if (withMethods)
                s += ", methods = { mouseDown = '''\n      self.color = \"Red\"\n      count()''', count = '''\n"
                     "      declare(\"n\", 0)\n      self.n = self.n + 1''', setLevel = { params = [\"level\"], body = "
                     "\"self.visible = level > 0\" } }";
            s += " },\n";
        }
        s += "  ],\n";
    }
    return s + "]\n";
}

void openThousand(benchmark::State& state, bool withMethods) {
    const std::string text = thousandBoxes(withMethods);
    std::ostringstream out;
    RecordingHost host(out);
    for (auto _ : state) benchmark::DoNotOptimize(build(text, host));
}

void BM_OpenFormOf1000Boxes_NoMethods(benchmark::State& state) { openThousand(state, false); }
BENCHMARK(BM_OpenFormOf1000Boxes_NoMethods)->Unit(benchmark::kMillisecond);

void BM_OpenFormOf1000Boxes_ThreeMethodsEach(benchmark::State& state) { openThousand(state, true); }
BENCHMARK(BM_OpenFormOf1000Boxes_ThreeMethodsEach)->Unit(benchmark::kMillisecond);

// A minute of form time, the timers run as the driver's `wait` runs them.
void timerMinute(benchmark::State& state, const std::string& objects, const std::string& start, double ticks) {
    std::ostringstream out, err;
    RecordingHost host(out);
    auto form = build(std::string(kHead) + objects + "]\n", host);
    Driver driver(*form, host, err);
    if (!start.empty()) driver.runLine(start);
    for (auto _ : state) {
        driver.runLine("wait 60000");
        out.str("");
    }
    state.counters["ticks"] = ticks;
    state.counters["CPU per tick"] = benchmark::Counter(ticks * static_cast<double>(state.iterations()),
                                                        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_TimerMinute_Lua10ms(benchmark::State& state) {
    timerMinute(state, R"(  { paste = "detector", at = [0, 0] },
  { kind = "box", name = "walker", at = [4000, 0], size = [300, 300], methods = { open = '''
declare("level", 0)
setTimer(10)''', timer = '''
self.level = math.max(0, math.min(5, self.level + math.floor(rand() * 3) - 1))
find("intensityMeter"):setIntensity(self.level)''' } },
)",
                "", 6000);
}
BENCHMARK(BM_TimerMinute_Lua10ms)->Unit(benchmark::kMillisecond);

void BM_TimerMinute_CppDetector100ms(benchmark::State& state) {
    timerMinute(state, "  { paste = \"detector\", at = [0, 0] },\n", "click \"Start Detector\"", 600);
}
BENCHMARK(BM_TimerMinute_CppDetector100ms)->Unit(benchmark::kMillisecond);

}  // namespace
