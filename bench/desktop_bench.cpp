// The painter: a full repaint of the samples form, and the repaint of one
// object's area as a click asks for it. Opening big forms in the window
// beside building them headless.

#include <QApplication>
#include <QImage>
#include <QListWidget>
#include <QPainter>
#include <QTest>
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "bench/bench_catalogue.h"
#include "desktop/painting/painter.h"
#include "desktop/window/main_window.h"
#include "desktop/window/window_host.h"
#include "data/sqlite.h"
#include "engine/script/recording_host.h"
#include "form/forms.h"
#include "form/samples_form.h"

namespace {

using namespace tabulon;

struct OpenForm {
    std::ostringstream out;
    RecordingHost host{out};
    std::unique_ptr<Form> form = buildSamplesForm(host);
    OpenForm() { form->open(); }
};

void paintArea(benchmark::State& state, int zoom, bool wholeForm) {
    OpenForm f;
    const desktop::Scale scale(zoom);
    QImage img(scale.formSize(*f.form), QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    const Rect area = wholeForm ? f.form->rect() : f.form->resolve(f.form->page(), "testOnSwitch")->absoluteRect();
    for (auto _ : state) {
        QPainter p(&img);
        p.setClipRect(scale.covering(area));
        desktop::paintForm(p, *f.form, scale, area);
        p.end();
        benchmark::DoNotOptimize(img.constBits());
    }
}

void BM_FullRepaint(benchmark::State& state) { paintArea(state, static_cast<int>(state.range(0)), true); }
void BM_KnobRepaint(benchmark::State& state) { paintArea(state, static_cast<int>(state.range(0)), false); }
BENCHMARK(BM_FullRepaint)->Arg(100)->Arg(200)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_KnobRepaint)->Arg(100)->Unit(benchmark::kMicrosecond);

// One character typed into the entry field, which already holds range(0)
// characters, and the field's area repainted as the window repaints it after
// a keystroke; then Backspace and its repaint. Each should cost the same
// whatever the field holds.
void BM_TypeAndRepaintLongEntry(benchmark::State& state) {
    OpenForm f;
    Object& fruit = *f.form->resolve(f.form->page(), "fruit");
    f.form->setActive(fruit);
    f.form->typeText(std::string(static_cast<std::size_t>(state.range(0)), 'x'));
    const desktop::Scale scale(100);
    QImage img(scale.formSize(*f.form), QImage::Format_RGB32);
    img.setDotsPerMeterX(3780);
    img.setDotsPerMeterY(3780);
    const Rect area = fruit.absoluteRect();
    const auto repaint = [&] {
        QPainter p(&img);
        p.setClipRect(scale.covering(area));
        desktop::paintForm(p, *f.form, scale, area);
    };
    for (auto _ : state) {
        f.form->typeText("y");
        repaint();
        f.form->key(Key::Backspace);
        repaint();
        benchmark::DoNotOptimize(img.constBits());
    }
}
BENCHMARK(BM_TypeAndRepaintLongEntry)->Arg(100)->Arg(100'000)->Arg(1'000'000)->Unit(benchmark::kMicrosecond);

// Qt's own list emptied from the front with takeItem(0): the yardstick
// beside the basket's removeSelected (BM_EmptyFromTheFront in tabulon_bench).
void BM_QListWidgetEmptyFromTheFront(benchmark::State& state) {
    QStringList words;
    for (int i = 0; i < state.range(0); ++i) words << QStringLiteral("item %1").arg(i);
    QListWidget list;
    for (auto _ : state) {
        state.PauseTiming();
        list.addItems(words);
        state.ResumeTiming();
        while (list.count() > 0) {
            list.setCurrentRow(0);
            delete list.takeItem(0);
        }
    }
}
BENCHMARK(BM_QListWidgetEmptyFromTheFront)->Arg(16384)->Arg(32767)->Unit(benchmark::kMillisecond);

// ---- Opening big forms ----

// The form file `name` in the benchmarks' folder, written by `write` the
// first time it is asked for.
FormSource formFile(const std::string& name, const std::function<void(std::ostream&)>& write) {
    FormSource s;
    s.file = bench::tempFile(name);
    if (!std::filesystem::exists(*s.file)) {
        std::ofstream f(*s.file);
        write(f);
    }
    return s;
}

// A form file of `n` captioned fields in one box, twenty to a row.
FormSource captionedFields(int n) {
    return formFile("captioned" + std::to_string(n) + ".tform", [n](std::ostream& f) {
        constexpr int kColumns = 20, kPitch = 240, kWidth = 4000;
        const int h = 100 + (n / kColumns + 1) * kPitch, w = kColumns * kWidth + 200;
        f << "title = \"Captioned fields\"\nsize = [" << w << ", " << h << "]\nobjects = [\n"
          << "  { kind = \"box\", at = [0, 0], size = [" << w << ", " << h << "] },\n  [\n";
        for (int i = 0; i < n; ++i) {
            const int x = 100 + (i % kColumns) * kWidth, y = 100 + (i / kColumns) * kPitch;
            f << "    { kind = \"text\", at = [" << x << ", " << y << "], size = [1200, 195], text = \"Field " << i << ":\" },\n"
              << "    { kind = \"field\", name = \"f" << i << "\", at = [" << x + 1300 << ", " << y
              << "], size = [2000, 220], fill = \"White\" },\n";
        }
        f << "  ],\n]\n";
    });
}

// A form file of `n` named boxes on the page.
FormSource namedObjects(int n) {
    return formFile("named" + std::to_string(n) + ".tform", [n](std::ostream& f) {
        f << "title = \"Named objects\"\nsize = [4200, " << (n / 200 + 1) * 20 << "]\nobjects = [\n";
        for (int i = 0; i < n; ++i)
            f << "  { kind = \"box\", name = \"o" << i << "\", at = [" << (i % 200) * 20 << ", " << (i / 200) * 20
              << "], size = [10, 10] },\n";
        f << "]\n";
    });
}

// The form --table makes for a table of `n` columns and a few rows.
FormSource manyColumns(int n) {
    const std::string file = bench::tempFile("columns" + std::to_string(n) + ".db");
    if (!std::filesystem::exists(file)) {
        auto db = Database::open(file, Database::IfMissing::Create);
        std::string create = "CREATE TABLE wide (id INTEGER PRIMARY KEY", values = "1";
        for (int i = 1; i < n; ++i) {
            create += ", c" + std::to_string(i) + " TEXT";
            values += ", 'v" + std::to_string(i) + "'";
        }
        db->exec((create + ")").c_str());
        for (int r = 1; r <= 3; ++r) db->exec(("INSERT INTO wide VALUES (" + std::to_string(r) + values.substr(1) + ")").c_str());
    }
    FormSource s;
    s.table = "wide";
    s.database = file;
    return s;
}

FormSource bigForm(int kind, int n) {
    return kind == 0 ? captionedFields(n) : kind == 1 ? manyColumns(n) : namedObjects(n);
}

// The big form the benchmark's arguments name (written before the timing).
FormSource bigForm(const benchmark::State& state) {
    return bigForm(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
}

std::unique_ptr<Form> openedForm(const FormSource& source, Host& host) {
    auto form = buildForm(source, host);
    form->open();
    return form;
}

// Built and opened as the headless driver does it.
void BM_OpenHeadless(benchmark::State& state) {
    const FormSource source = bigForm(state);
    std::ostringstream out;
    RecordingHost host(out);
    for (auto _ : state) benchmark::DoNotOptimize(openedForm(source, host));
}

// The same, then shown in its window up to the first frame painted; the
// accessible tree is made as the window shows, as Qt asks for it.
void BM_OpenInWindow(benchmark::State& state) {
    const FormSource source = bigForm(state);
    for (auto _ : state) {
        desktop::WindowHost host;
        auto form = openedForm(source, host);
        desktop::MainWindow window(*form, host, 100);
        // At most a screen's size, as a window manager keeps it: the first
        // frame paints what shows, and the form scrolls.
        window.resize(window.size().boundedTo(QSize(1920, 1080)));
        window.show();
        if (!QTest::qWaitForWindowExposed(&window)) state.SkipWithError("the window never showed");
    }
}

// Kind 0: captioned fields in one container; 1: --table on that many columns; 2: named objects.
#define BIG_FORMS Args({0, 1000})->Args({0, 8000})->Args({1, 1998})->Args({2, 100000})
BENCHMARK(BM_OpenHeadless)->BIG_FORMS->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenInWindow)->BIG_FORMS->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
