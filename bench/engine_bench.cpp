// Name resolution and custom-method dispatch, cold and cached.

#include <benchmark/benchmark.h>

#include <sstream>

#include "engine/call.h"
#include "engine/script/driver.h"
#include "engine/script/recording_host.h"
#include "form/samples_form.h"

using namespace tabulon;

namespace {
// The members are built in this order and destroyed in reverse: the host writes to `out` and the
// form is built on the host, so neither may be declared after what uses it. The form is left
// unopened; a benchmark that clicks or types opens it itself.
struct Fixture {
    std::ostringstream out;
    RecordingHost host{out};
    std::unique_ptr<Form> form = buildSamplesForm(host);
};
}  // namespace

static void BM_ResolveCached(benchmark::State& state) {
    Fixture f;
    const NameId id = intern("testOnSwitch");
    Object& from = *f.form->resolve(f.form->page(), "testOffSwitch");
    // Nothing changes the tree inside the loop, so each pass repeats the same lookup from the same
    // object.
    for (auto _ : state) benchmark::DoNotOptimize(f.form->resolve(from, id));
}
BENCHMARK(BM_ResolveCached);

static void BM_ResolveCold(benchmark::State& state) {
    Fixture f;
    const NameId id = intern("testOnSwitch");
    Object& from = f.form->page();
    for (auto _ : state) {
        // Telling the form that its tree changed before each lookup keeps an earlier answer from
        // being reused; the cost of that call is part of the time.
        f.form->treeChanged();
        benchmark::DoNotOptimize(f.form->resolve(from, id));
    }
}
BENCHMARK(BM_ResolveCold);

static void BM_DispatchGetState(benchmark::State& state) {
    Fixture f;
    Object& knob = *f.form->resolve(f.form->page(), "testOnSwitch");
    const NameId id = intern("getState");
    for (auto _ : state) benchmark::DoNotOptimize(f.form->invoke(knob, id, {}, nullptr));
}
BENCHMARK(BM_DispatchGetState);

static void BM_ClickSwitch(benchmark::State& state) {
    Fixture f;
    f.form->open();
    Object& body = *f.form->resolve(f.form->page(), "testModeSwitch");
    for (auto _ : state) {
        // The knob is looked up again for each click, since the click has to land on whichever of
        // the two is visible at that moment.
        Object& on = *f.form->resolve(body, "testOnSwitch");
        Object& knob = on.visible() ? on : *f.form->resolve(body, "testOffSwitch");
        f.form->click(knob.absoluteRect().centre());
        // The recorded output grows with the clicks, so it is emptied once past 1,048,576 bytes;
        // str("") also puts the write position back to 0.
        if (f.out.tellp() > (1 << 20)) f.out.str("");
    }
}
BENCHMARK(BM_ClickSwitch);

// Typing a long text into the entry field, one character at a time.
static void BM_TypeLongText(benchmark::State& state) {
    const std::string text(static_cast<std::size_t>(state.range(0)), 'x');
    for (auto _ : state) {
        state.PauseTiming();
        // A new form for each pass, so the typing starts from the same field contents every time.
        Fixture f;
        f.form->open();
        f.form->setActive(*f.form->resolve(f.form->page(), "fruit"));
        state.ResumeTiming();
        f.form->typeText(text);
    }
    // Counts characters, so the report gives a rate per character that can be compared between the
    // two lengths.
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_TypeLongText)->Arg(10'000)->Arg(1'000'000)->Unit(benchmark::kMillisecond);

// One driver line at a time into a field that already holds range(0)
// characters: a `type` of two characters, a Backspace, and a Delete just
// before the end. Each should cost the same whatever the field holds; the
// field is put back to its length between lines, untimed.
static void driverLineInLongField(benchmark::State& state, std::string_view line, int grows, bool cursorBeforeEnd) {
    Fixture f;
    f.form->open();
    Object& fruit = *f.form->resolve(f.form->page(), "fruit");
    f.form->setActive(fruit);
    f.form->typeText(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    Driver driver(*f.form, f.host, f.out);
    for (auto _ : state) {
        state.PauseTiming();
        // With 100 characters the cursor goes to 98, which leaves Delete something to remove.
        if (cursorBeforeEnd) fruit.moveCursor(static_cast<int>(fruit.entryText().size()) - 2);
        state.ResumeTiming();
        driver.runLine(line);
        state.PauseTiming();
        // Back to the end first, so that the repair below works there and the next line starts
        // there.
        fruit.moveCursor(static_cast<int>(fruit.entryText().size()));
        // `grows` is the line's net change in length: 2 takes two Backspaces, while a negative
        // value types a single "y", which makes up for exactly one removed character.
        for (int k = 0; k < grows; ++k) f.form->key(Key::Backspace);
        if (grows < 0) f.form->typeText("y");
        state.ResumeTiming();
    }
}
static void BM_TypeLineInLongField(benchmark::State& state) { driverLineInLongField(state, "type fruit \"xy\"", 2, false); }
static void BM_BackspaceInLongField(benchmark::State& state) { driverLineInLongField(state, "key Backspace", -1, false); }
static void BM_DeleteInLongField(benchmark::State& state) { driverLineInLongField(state, "key Delete", -1, true); }
BENCHMARK(BM_TypeLineInLongField)->Arg(100)->Arg(1'000'000);
BENCHMARK(BM_BackspaceInLongField)->Arg(100)->Arg(1'000'000);
BENCHMARK(BM_DeleteInLongField)->Arg(100)->Arg(1'000'000);

BENCHMARK_MAIN();
