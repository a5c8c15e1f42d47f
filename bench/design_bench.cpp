// Design mode: undoing 1,000 steps (moves, sets and pastes) on a form of
// 1,000 objects, and saving such a form; the text of a save that keeps what
// the file says beside the writer's own layout, after 100 objects moved.

#include <benchmark/benchmark.h>

#include "bench/bench_catalogue.h"
#include "form/design.h"
#include "form/form_rewrite.h"
#include "form/form_save.h"

using namespace tabulon;
using bench::tempFile;

namespace {

// 1,000 objects on the page: fields with a label beside each.
FormDoc thousandObjects() {
    std::string s = "title = \"A thousand\"\nsize = [90000, 90000]\n\nobjects = [\n";
    for (int i = 0; i < 500; ++i) {
        const std::string y = std::to_string(100 + (i % 250) * 350), x = std::to_string(i < 250 ? 100 : 45000);
        s += "  { kind = \"text\", at = [" + x + ", " + y + "], size = [3000, 255], text = \"Label " + std::to_string(i) +
             "\" },\n";
        s += "  { kind = \"field\", name = \"f" + std::to_string(i) + "\", at = [" + x + ", " + y +
             "], size = [3000, 315], fill = \"White\", frame = \"Inside3DFrame\", thickness = 15 },\n";
    }
    return parseFormFile(s + "]\n", "thousand.tform");
}

// 1,000 steps: a move, a colour and a paste in turns.
void takeSteps(DesignSession& d) {
    for (int i = 0; i < 1000; ++i) {
        const ItemPath f = d.find("f" + std::to_string(i % 500));
        if (i % 3 == 0) d.move(f, 200 + i, 300);
        else if (i % 3 == 1) d.set(f, "fill", "\"Navy\"");
        else {
            d.select({f});
            d.copy();
            d.paste(60000, 100 + i * 10, {});
        }
    }
}

void BM_DesignUndo1000Steps(benchmark::State& state) {
    DesignSession d(thousandObjects());
    takeSteps(d);
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) d.undo();
        state.PauseTiming();
        for (int i = 0; i < 1000; ++i) d.redo();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DesignUndo1000Steps)->Unit(benchmark::kMillisecond);

void BM_DesignSave1000Objects(benchmark::State& state) {
    const DesignSession d(thousandObjects());
    const std::string file = tempFile("design_save.tform");
    for (auto _ : state) saveFormFile(d.doc(), file);
}
BENCHMARK(BM_DesignSave1000Objects)->Unit(benchmark::kMillisecond);

}  // namespace

// The form with 100 of its fields moved, as a session leaves it.
DesignSession hundredMoved() {
    DesignSession d(thousandObjects());
    for (int i = 0; i < 100; ++i) d.move(d.find("f" + std::to_string(i * 5)), 200 + i, 300);
    return d;
}

// Keeping the file's text around what changed, checked to read back as the document.
void BM_DesignKeptText1000Objects100Moved(benchmark::State& state) {
    const DesignSession d = hundredMoved();
    for (auto _ : state) benchmark::DoNotOptimize(rewriteFormFile(d.doc()));
}
BENCHMARK(BM_DesignKeptText1000Objects100Moved)->Unit(benchmark::kMillisecond);

// The baseline: the same document in the writer's one layout.
void BM_DesignWriterText1000Objects100Moved(benchmark::State& state) {
    const DesignSession d = hundredMoved();
    for (auto _ : state) benchmark::DoNotOptimize(writeFormFile(d.doc()));
}
BENCHMARK(BM_DesignWriterText1000Objects100Moved)->Unit(benchmark::kMillisecond);
