// The painter: a full repaint of the samples form, and the repaint of one
// object's area as a click asks for it.

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <benchmark/benchmark.h>

#include "desktop/painting/painter.h"
#include "engine/script/recording_host.h"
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

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
