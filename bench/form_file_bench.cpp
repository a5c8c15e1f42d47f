// Form files: reading and building a form of 1,000 objects, and a record move
// on the form --table makes for a table of 1,000,000 rows, beside the same
// move on the catalogue form's small table.

#include <benchmark/benchmark.h>

#include <filesystem>
#include <sstream>

#include "bench/bench_catalogue.h"
#include "engine/record_services.h"
#include "engine/script/recording_host.h"
#include "form/form_build.h"
#include "form/forms.h"

using namespace tabulon;
using bench::tempFile;

namespace {

// 1,000 objects: 100 framed boxes, each holding a text, a field, a list,
// a button and four more texts, with a paste of the light switch in every tenth.
std::string thousandObjects() {
    std::string s = "title = \"A thousand\"\nsize = [90000, 90000]\n\nobjects = [\n";
    int objects = 0;
    for (int b = 0; b < 100; ++b) {
        const int x = (b % 10) * 8000, y = (b / 10) * 8000;
        s += "  { kind = \"box\", name = \"box" + std::to_string(b) + "\", at = [" + std::to_string(x) + ", " +
             std::to_string(y) + "], size = [7800, 7800], fill = \"White\", frame = \"Inside3DFrame\", thickness = 15 },\n  [\n";
        ++objects;
        s += "    { kind = \"field\", name = \"f\", at = [100, 100], size = [3000, 315], fill = \"White\", text = \"typed\" },\n";
        s += "    { kind = \"list\", name = \"l\", at = [100, 500], size = [3000, 1500], items = [\"Apples\", \"Pears\", \"Plums\"] },\n";
        s += "    { kind = \"button\", at = [100, 2100], size = [1200, 450], label = \"Press\" },\n";
        objects += 3;
        for (int t = 0; t < 5; ++t) {
            s += "    { kind = \"text\", at = [100, " + std::to_string(2700 + t * 300) +
                 "], size = [3000, 255], font = \"BoldLabel\", textColor = \"Navy\", text = \"Line " + std::to_string(t) + "\" },\n";
            ++objects;
        }
        if (b % 10 == 0) s += "    { paste = \"lightSwitch\", at = [4000, 100] },\n";
        s += "  ],\n";
    }
    s += "]\n";
    return s;
}

void BM_ReadFormFileOf1000Objects(benchmark::State& state) {
    const std::string text = thousandObjects();
    for (auto _ : state) benchmark::DoNotOptimize(parseFormFile(text, "thousand.tform"));
}
BENCHMARK(BM_ReadFormFileOf1000Objects)->Unit(benchmark::kMillisecond);

void BM_LoadFormFileOf1000Objects(benchmark::State& state) {
    const std::string text = thousandObjects();
    std::ostringstream out;
    RecordingHost host(out);
    for (auto _ : state) {
        auto form = buildForm(parseFormFile(text, "thousand.tform"), host, nullptr);
        form->open();
        benchmark::DoNotOptimize(form);
    }
}
BENCHMARK(BM_LoadFormFileOf1000Objects)->Unit(benchmark::kMillisecond);

// A table of a million rows of six columns, made once.
std::string millionRows() {
    const std::string file = tempFile("million.db");
    if (std::filesystem::exists(file)) return file;
    auto db = Database::open(file, Database::IfMissing::Create);
    db->exec("CREATE TABLE readings (id INTEGER PRIMARY KEY, place TEXT, taken TEXT, value REAL, count INTEGER, "
             "notes TEXT)");
    db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 1000000) "
             "INSERT INTO readings SELECT i, 'station ' || (i % 97), '2026-12-24', i * 0.25, i % 1000, "
             "printf('%.*c', 80, 'x') FROM n");
    return file;
}

struct TableForm {
    std::ostringstream out;
    RecordingHost host{out};
    std::unique_ptr<Form> form;
    explicit TableForm(const FormSource& s) {
        form = buildForm(s, host);
        form->open();
    }
};

// Next, and Previous on the way back, with "Record n of N" following.
void move(benchmark::State& state, TableForm& t) {
    const Value next = recordActionValue(RecordAction::Next), prior = recordActionValue(RecordAction::Prior);
    Object& field = t.form->active();
    bool forward = true;
    for (auto _ : state)
        if (!t.form->invoke(field, "action", {forward ? next : prior}).asLogical()) forward = !forward;
}

void BM_TableFormMoveOnAMillionRows(benchmark::State& state) {
    FormSource s;
    s.table = "readings";
    s.database = millionRows();
    TableForm t(s);
    move(state, t);
}
BENCHMARK(BM_TableFormMoveOnAMillionRows);

void BM_CatalogueFormMove(benchmark::State& state) {
    FormSource s;
    s.name = "catalogue";
    s.database = tempFile("catalogue.db");
    TableForm t(s);
    move(state, t);
}
BENCHMARK(BM_CatalogueFormMove);

}  // namespace
