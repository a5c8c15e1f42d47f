// The detector and the meter in the window: Start Detector clicked with the
// mouse, the lamps checked in grabbed images against the level the meter holds.

#include <QTest>
#include <gtest/gtest.h>

#include "desktop/testing/samples_window.h"

namespace tabulon::desktop {
namespace {

QColor qcolor(Color c) { return QColor(c.r, c.g, c.b); }

TEST(DetectorWindow, StartDetectorLightsTheLampsTheMeterHolds) {
    testing::SamplesWindow w(testing::Sound::Muted, 7);
    const auto lamps = {"diode1", "diode2", "diode3", "diode4", "diode5"};
    QTest::qWait(300);
    for (const QColor& c : w.shown(lamps)) EXPECT_EQ(c, qcolor(colors::DarkRed)) << "dark until started";

    Object& meter = w.find("intensityMeter");
    auto level = [&] { return w.form->invoke(meter, "getIntensity", {}).asSmallInt(); };
    Object& start = *w.find("ACME").container()->children().back();
    ASSERT_EQ(start.labelText(), "Start Detector");
    w.click(start);
    // The walk reaches 2 lamps within seconds; the image then matches the meter lamp for lamp.
    QTRY_VERIFY_WITH_TIMEOUT(level() >= 2, 30000);
    const std::vector<QColor> seen = w.shown(lamps);
    const int lit = level();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], qcolor(i < lit ? colors::Red : colors::DarkRed)) << "diode" << i + 1;
}

}  // namespace
}  // namespace tabulon::desktop
