// The odometer in the window: the Test button clicked with the mouse counts
// on the event loop's clock, the wheels in the grabbed image read what the
// counter holds, and each tick repaints only wheels.

#include <QApplication>
#include <QPaintEvent>
#include <QTest>
#include <gtest/gtest.h>

#include <limits>
#include <map>

#include "desktop/window/main_window.h"
#include "desktop/painting/painter.h"
#include "desktop/window/window_host.h"
#include "engine/call.h"
#include "form/samples_form.h"
#include "desktop/testing/samples_window.h"

namespace tabulon::desktop {
namespace {

constexpr const char* kWheels[] = {"digit4", "digit3", "digit2", "digit1", "digit0"};

struct OdometerWindow : testing::SamplesWindow {
    Object& testButton() { return *find("odometerControl").container()->children().back(); }
    std::int32_t testReading() {
        const Value& v = testButton().ownVariable(findName("testReading"))->value;
        return v.isAssigned() ? v.asLongInt() : -1;
    }
};

// The pixels of a wheel's inner area.
QImage wheelFace(const QImage& form, const Object& wheel) {
    const Rect a = wheel.absoluteRect(), in = wheel.innerRect();
    return form.copy(Scale(100).covering({a.x + in.x, a.y + in.y, in.w, in.h})).convertToFormat(QImage::Format_RGB32);
}

long difference(const QImage& a, const QImage& b) {
    long d = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            d += std::abs(qRed(p) - qRed(q)) + std::abs(qGreen(p) - qGreen(q)) + std::abs(qBlue(p) - qBlue(q));
        }
    return d;
}

// Reads the wheels of an image of the samples form: each wheel's face is
// matched against the faces of that wheel drawn showing each digit, on a
// form of the same kind drawn offscreen.
std::string readWheels(const QImage& image) {
    WindowHost host;
    auto reference = buildSamplesForm(host);
    reference->open();
    Object& control = *reference->resolve(reference->page(), "odometerControl");
    std::map<std::pair<int, int>, QImage> faces;  // (wheel, digit)
    for (int d = 0; d <= 9; ++d) {
        reference->invoke(control, "setNewReading", {Value(static_cast<std::int32_t>(11111 * d))});
        const QImage drawn = renderForm(*reference);
        for (int w = 0; w < 5; ++w) faces[{w, d}] = wheelFace(drawn, *reference->resolve(control, kWheels[w]));
    }
    std::string shown;
    for (int w = 0; w < 5; ++w) {
        const QImage face = wheelFace(image, *reference->resolve(control, kWheels[w]));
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

// Records the areas the view paints.
struct PaintSpy : QObject {
    std::vector<QRect> rects;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) rects.push_back(static_cast<QPaintEvent*>(e)->rect());
        return false;
    }
};

TEST(OdometerWindow, TestCountsAndTheWheelsInTheImageReadTheCount) {
    OdometerWindow w;
    EXPECT_EQ(readWheels(w.view().grab().toImage()), "00000");

    w.click(w.testButton());
    EXPECT_EQ(w.testButton().labelText(), "Stop");
    QTRY_VERIFY_WITH_TIMEOUT(w.testReading() >= 3, 10000);
    w.click(w.testButton());
    EXPECT_EQ(w.testButton().labelText(), "Test");

    const std::int32_t count = w.testReading();
    EXPECT_EQ(w.form->invoke(w.find("odometerControl"), "getReading", {}).asLongInt(), count);
    EXPECT_EQ(readWheels(w.view().grab().toImage()), Format("W5,EZ", Value(count)));

    w.click(w.find("resetButton"));
    EXPECT_EQ(readWheels(w.view().grab().toImage()), "00000");
}

TEST(OdometerWindow, EachTickRepaintsOnlyTheWheelsThatTurn) {
    OdometerWindow w;
    w.click(w.testButton());
    QApplication::processEvents();
    PaintSpy spy;
    w.view().installEventFilter(&spy);
    const std::int32_t from = w.testReading();
    QTRY_VERIFY_WITH_TIMEOUT(w.testReading() >= 12, 10000);
    const std::int32_t to = w.testReading();
    w.view().removeEventFilter(&spy);
    w.click(w.testButton());

    // Every area painted lies on one wheel (and the pixel around it), never across the strip.
    std::vector<QRect> wheels;
    for (const char* name : kWheels) wheels.push_back(w.view().scale().covering(w.find(name).absoluteRect()));
    long area = 0;
    for (const QRect& r : spy.rects) {
        area += static_cast<long>(r.width()) * r.height();
        const bool onAWheel = std::any_of(wheels.begin(), wheels.end(), [&](const QRect& wheel) {
            return wheel.adjusted(-1, -1, 1, 1).contains(r);
        });
        EXPECT_TRUE(onAWheel) << r.x() << "," << r.y() << " " << r.width() << "x" << r.height();
    }
    // Two paints for each wheel that turns: the flicker, then its undoing and
    // the new digit together once the tick's method has ended.
    int turns = 0;
    for (std::int32_t r = from + 1; r <= to; ++r) {
        const std::string before = Format("W5,EZ", Value(r - 1)), after = Format("W5,EZ", Value(r));
        for (std::size_t k = 0; k < 5; ++k) turns += before[k] != after[k];
    }
    EXPECT_EQ(spy.rects.size(), static_cast<std::size_t>(2 * turns));
    ::testing::Test::RecordProperty("ticks", to - from);
    ::testing::Test::RecordProperty("paints", static_cast<int>(spy.rects.size()));
    ::testing::Test::RecordProperty("paintedPx2", static_cast<int>(area));
}

}  // namespace
}  // namespace tabulon::desktop
