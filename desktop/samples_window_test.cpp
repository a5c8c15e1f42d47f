// The indicator button and the detector in the window: mouse clicks on the
// view, lamps checked in grabbed images.

#include <QTest>
#include <gtest/gtest.h>

#include "desktop/main_window.h"
#include "desktop/window_host.h"
#include "engine/call.h"
#include "form/samples_form.h"
#include "desktop/testing/samples_window.h"

namespace tabulon::desktop {
namespace {

using namespace colors;

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b); }

struct LampWindow : testing::SamplesWindow {
    LampWindow() : SamplesWindow(testing::Sound::Muted, 7) {}
    // The colour the window shows at the middle of each named object, from one grab.
    std::vector<QColor> shown(std::initializer_list<const char*> names) {
        const QImage img = window.view().grab().toImage();
        std::vector<QColor> out;
        for (const char* n : names) out.push_back(img.pixelColor(window.view().scale().covering(find(n).absoluteRect()).center()));
        return out;
    }
};

TEST(IndicatorWindow, EachClickOnRecalcTogglesTheLampItShows) {
    LampWindow w;
    Object& button = *w.find("diode").container();
    const struct {
        const Object* clicked;
        QColor lamp;
    } rows[] = {{nullptr, qcolor(Green)}, {&button, qcolor(Red)}, {&button, qcolor(Green)}, {&w.find("diode"), qcolor(Red)}};
    for (const auto& r : rows) {
        if (r.clicked) w.click(*r.clicked);
        EXPECT_EQ(w.shown({"diode"}).front(), r.lamp);
        EXPECT_EQ(w.form->invoke(button, "getState", {}).asLogical(), r.lamp == qcolor(Red));
    }
}

TEST(DetectorWindow, StartDetectorLightsTheLampsTheMeterHolds) {
    LampWindow w;
    const auto lamps = {"diode1", "diode2", "diode3", "diode4", "diode5"};
    QTest::qWait(300);
    for (const QColor& c : w.shown(lamps)) EXPECT_EQ(c, qcolor(DarkRed)) << "dark until started";

    Object& meter = w.find("intensityMeter");
    auto level = [&] { return w.form->invoke(meter, "getIntensity", {}).asSmallInt(); };
    Object& start = *w.find("ACME").container()->children().back();
    ASSERT_EQ(start.labelText(), "Start Detector");
    w.click(start);
    // The walk reaches 2 lamps within seconds; the image then matches the meter lamp for lamp.
    QTRY_VERIFY_WITH_TIMEOUT(level() >= 2, 30000);
    const std::vector<QColor> seen = w.shown(lamps);
    const int lit = level();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(seen[static_cast<std::size_t>(i)], qcolor(i < lit ? Red : DarkRed)) << "diode" << i + 1;
}

}  // namespace
}  // namespace tabulon::desktop
