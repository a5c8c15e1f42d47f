// CPU the window uses while the detector and the odometer's Test button both
// run: both buttons are clicked with the mouse, then the event loop runs for
// the given seconds (60 by default). Further arguments name the buttons to
// click instead, to tell the two apart. Prints the CPU time of the process, all
// of its threads, over that time.

#include <sys/resource.h>

#include <QApplication>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "desktop/view/form_view.h"
#include "desktop/window/main_window.h"
#include "desktop/sound/tone_player.h"
#include "desktop/window/window_host.h"
#include "engine/call.h"
#include "form/samples_form.h"

using namespace tabulon;

namespace {

double cpuSeconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

Object* buttonReading(Object& o, const std::string& label) {
    if (o.kind() == Kind::Button && o.labelText() == label) return &o;
    for (const auto& c : o.children())
        if (Object* hit = buttonReading(*c, label)) return hit;
    return nullptr;
}

int measure(int argc, char** argv) {
    desktop::prepareRepaints();  // as the program does
    QApplication app(argc, argv);
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 60;
    desktop::WindowHost host;
    auto form = buildSamplesForm(host);
    form->seed(1);
    form->open();
    desktop::MainWindow window(*form, host, 100);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(1000);  // the first frames are not what is measured

    std::vector<std::string> labels{"Start Detector", "Test"};
    if (argc > 2) labels.assign(argv + 2, argv + argc);
    for (const std::string& label : labels) {
        Object* b = buttonReading(form->page(), label);
        if (!b) return 1;
        QTest::mouseClick(&window.view(), Qt::LeftButton, {}, window.view().scale().covering(b->absoluteRect()).center());
    }
    const double before = cpuSeconds();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    app.exec();
    const double used = cpuSeconds() - before;
    const desktop::TonePlayer* player = desktop::sharedTonePlayer(desktop::LoadPlayer::No);

    Object& meter = *form->resolve(form->page(), "ACME");
    Object& odometer = *form->resolve(form->page(), "odometerControl");
    std::printf("cpu %.3f s over %d s: %.3f %% of one core (odometer at %d, walk at %d, tones %s)\n", used, seconds,
                100.0 * used / seconds, form->invoke(odometer, "getReading", {}).asLongInt(),
                meter.ownVariable(findName("oldIntensity"))->value.asSmallInt(),
                player && player->available() ? "playing" : "silent");
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return measure(argc, argv); }
