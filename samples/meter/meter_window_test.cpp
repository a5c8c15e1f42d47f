// The detector and the meter in the window: Start Detector clicked with the
// mouse, the lamps checked in pictures of the window against the level the
// meter holds.

#include <gtest/gtest.h>

#include "desktop/testing/window_under_test.h"

namespace tabulon::desktop {
namespace {

TEST(DetectorWindow, StartDetectorLightsTheLampsTheMeterHolds) {
    testing::WindowUnderTest w(testing::Sound::Muted, 7);
    const std::initializer_list<std::string_view> lamps = {"diode1", "diode2", "diode3", "diode4", "diode5"};
    const auto shown = [&] { return w.coloursOf(lamps); };
    w.wait(300);
    for (const Color& c : shown()) EXPECT_EQ(c, colors::DarkRed) << "dark until started";

    Object& meter = w.find("intensityMeter");
    auto level = [&] { return w.form().invoke(meter, "getIntensity", {}).asSmallInt(); };
    Object& start = *w.find("ACME").container()->children().back();
    ASSERT_EQ(start.labelText(), "Start Detector");
    w.click(start);
    // The walk reaches 2 lamps within seconds; the picture then matches the meter lamp for lamp.
    ASSERT_TRUE(w.waitUntil([&] { return level() >= 2; }, 30000));
    const std::vector<Color> seen = shown();
    const int lit = level();
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(seen[static_cast<std::size_t>(i)], i < lit ? colors::Red : colors::DarkRed) << "diode" << i + 1;
}

}  // namespace
}  // namespace tabulon::desktop
