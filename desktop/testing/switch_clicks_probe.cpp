// Opens the samples form in its window and clicks the light switch's knob
// with the mouse, turning the lights off and on: switch_clicks_probe COUNT
// PERIOD_MS. Prints the time of each click, in ms after the first, one a
// line, then waits for the last click to sound and ends. The tone test
// records what it plays.

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>
#include <cstdlib>

#include "desktop/view/form_view.h"
#include "desktop/window/main_window.h"
#include "desktop/sound/tone_player.h"
#include "desktop/window/window_host.h"
#include "form/samples_form.h"

using namespace tabulon;

namespace {

int clickSwitch(int argc, char** argv) {
    desktop::prepareRepaints();
    QApplication app(argc, argv);
    QApplication::setOrganizationName("tabulon");
    QApplication::setApplicationName("switch-clicks-probe");
    const int count = std::atoi(argv[1]), period = std::atoi(argv[2]);
    desktop::WindowHost host;
    auto form = buildSamplesForm(host);
    form->open();  // the switch turns on, with its click
    desktop::MainWindow window(*form, host, 100);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window)) return 1;
    QTest::qWait(period);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        if (i > 0) QTest::qWait(static_cast<int>(static_cast<qint64>(i) * period - clock.elapsed()));
        Object& knob = *form->resolve(form->page(), i % 2 == 0 ? "testOnSwitch" : "testOffSwitch");
        std::printf("%lld\n", static_cast<long long>(clock.elapsed()));
        QTest::mouseClick(&window.view(), Qt::LeftButton, {}, window.view().scale().covering(knob.absoluteRect()).center());
    }
    QTest::qWait(period);
    const desktop::TonePlayer* player = desktop::sharedTonePlayer(desktop::LoadPlayer::No);
    return player && player->available() ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: switch_clicks_probe COUNT PERIOD_MS\n");
        return 2;
    }
    return clickSwitch(argc, argv);
}
