// The odometer in the window: the Test button clicked with the mouse counts
// on the event loop's clock, the wheels in a picture of the window read what
// the counter holds, and each tick repaints only wheels.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <limits>
#include <map>

#include "desktop/testing/window_under_test.h"
#include "engine/call.h"

namespace tabulon::desktop {
namespace {

constexpr const char* kWheels[] = {"digit4", "digit3", "digit2", "digit1", "digit0"};

struct OdometerWindow : testing::WindowUnderTest {
    Object& testButton() { return *find("odometerControl").container()->children().back(); }
    std::int32_t testReading() {
        const Value& v = testButton().ownVariable(findName("testReading"))->value;
        return v.isAssigned() ? v.asLongInt() : -1;
    }
};

// The pixels of a wheel's inner area.
testing::Picture wheelFace(const testing::Picture& form, const Object& wheel) {
    const Rect a = wheel.absoluteRect(), in = wheel.innerRect();
    return form.covering({a.x + in.x, a.y + in.y, in.w, in.h});
}

long difference(const testing::Picture& a, const testing::Picture& b) {
    long d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const Color p = a.at(x, y), q = b.at(x, y);
            d += std::abs(p.r - q.r) + std::abs(p.g - q.g) + std::abs(p.b - q.b);
        }
    return d;
}

// Reads the wheels of a picture of the samples form: each wheel's face is
// matched against the faces of that wheel drawn showing each digit, on a
// form of the same kind drawn offscreen.
std::string readWheels(const testing::Picture& picture) {
    testing::OffscreenSamples reference;
    Form& form = reference.form();
    Object& control = *form.resolve(form.page(), "odometerControl");
    std::map<std::pair<int, int>, testing::Picture> faces;  // (wheel, digit)
    for (int d = 0; d <= 9; ++d) {
        form.invoke(control, "setNewReading", {Value(static_cast<std::int32_t>(11111 * d))});
        const testing::Picture drawn = reference.drawn();
        for (int w = 0; w < 5; ++w) faces[{w, d}] = wheelFace(drawn, *form.resolve(control, kWheels[w]));
    }
    std::string shown;
    for (int w = 0; w < 5; ++w) {
        const testing::Picture face = wheelFace(picture, *form.resolve(control, kWheels[w]));
        int best = 0;
        long bestDiff = std::numeric_limits<long>::max(), secondDiff = bestDiff;
        for (int d = 0; d <= 9; ++d) {
            const long diff = difference(face, faces[{w, d}]);
            if (diff < bestDiff) {
                secondDiff = bestDiff;
                best = d;
                bestDiff = diff;
            } else if (diff < secondDiff) {
                secondDiff = diff;
            }
        }
        // A face that looks like no digit in particular reads as '?'.
        shown += bestDiff * 4 < secondDiff ? static_cast<char>('0' + best) : '?';
    }
    return shown;
}

// Whether `inner` lies within `outer`.
bool within(const Rect& inner, const Rect& outer) {
    return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.w <= outer.x + outer.w &&
           inner.y + inner.h <= outer.y + outer.h;
}

TEST(OdometerWindow, TestCountsAndTheWheelsInTheImageReadTheCount) {
    OdometerWindow w;
    EXPECT_EQ(readWheels(w.picture()), "00000");

    w.click(w.testButton());
    EXPECT_EQ(w.testButton().labelText(), "Stop");
    ASSERT_TRUE(w.waitUntil([&] { return w.testReading() >= 3; }, 10000));
    w.click(w.testButton());
    EXPECT_EQ(w.testButton().labelText(), "Test");

    const std::int32_t count = w.testReading();
    EXPECT_EQ(w.form().invoke(w.find("odometerControl"), "getReading", {}).asLongInt(), count);
    EXPECT_EQ(readWheels(w.picture()), Format("W5,EZ", Value(count)));

    w.click(w.find("resetButton"));
    EXPECT_EQ(readWheels(w.picture()), "00000");
}

TEST(OdometerWindow, EachTickRepaintsOnlyTheWheelsThatTurn) {
    OdometerWindow w;
    w.click(w.testButton());
    w.settle();
    w.recordPaints();
    const std::int32_t from = w.testReading();
    ASSERT_TRUE(w.waitUntil([&] { return w.testReading() >= 12; }, 10000));
    const std::int32_t to = w.testReading();
    const std::vector<Rect> painted = w.stopRecordingPaints();
    w.click(w.testButton());

    // Every area painted lies on one wheel (and the pixel around it), never across the strip.
    std::vector<Rect> wheels;
    for (const char* name : kWheels) wheels.push_back(w.pixelsOf(w.find(name)));
    long area = 0;
    for (const Rect& r : painted) {
        area += static_cast<long>(r.w) * r.h;
        const bool onAWheel = std::any_of(wheels.begin(), wheels.end(), [&](const Rect& wheel) {
            return within(r, {wheel.x - 1, wheel.y - 1, wheel.w + 2, wheel.h + 2});
        });
        EXPECT_TRUE(onAWheel) << r.x << "," << r.y << " " << r.w << "x" << r.h;
    }
    // Two paints for each wheel that turns: the flicker, then its undoing and
    // the new digit together once the tick's method has ended.
    int turns = 0;
    for (std::int32_t r = from + 1; r <= to; ++r) {
        const std::string before = Format("W5,EZ", Value(r - 1)), after = Format("W5,EZ", Value(r));
        for (std::size_t k = 0; k < 5; ++k) turns += before[k] != after[k];
    }
    EXPECT_EQ(painted.size(), static_cast<std::size_t>(2 * turns));
    ::testing::Test::RecordProperty("ticks", to - from);
    ::testing::Test::RecordProperty("paints", static_cast<int>(painted.size()));
    ::testing::Test::RecordProperty("paintedPx2", static_cast<int>(area));
}

}  // namespace
}  // namespace tabulon::desktop
