// The keyboard in the window: Tab and Shift+Tab reach the controls with a
// focus ring drawn on the one that has the key focus, and Space and
// Enter press it, typed into the view as a user types them.

#include <QApplication>
#include <QPaintEvent>
#include <QRegion>
#include <QTest>
#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <gtest/gtest.h>

#include "desktop/window/main_window.h"
#include "desktop/window/window_host.h"
#include "form/samples_form.h"
#include "desktop/testing/samples_window.h"

namespace tabulon::desktop {
namespace {

struct KeyWindow : testing::SamplesWindow {
    KeyWindow() : SamplesWindow(testing::Sound::Muted) {}
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(&window.view(), key, mods); }
    // Presses Tab as often as the form's tab order takes from the start to `stop`.
    void tabTo(const Object& stop) {
        const std::vector<Object*> stops = form->tabStops();
        const auto at = std::find(stops.begin(), stops.end(), &stop);
        ASSERT_NE(at, stops.end()) << stop.describe() << " is no tab stop";
        for (auto i = stops.begin(); i <= at; ++i) press(Qt::Key_Tab);
    }
    Object& buttonLabelled(const std::string& label) {
        for (Object* o : form->tabStops())
            if (o->kind() == Kind::Button && o->labelText() == label) return *o;
        throw std::runtime_error("no button " + label);
    }
};

// Pixels that differ between two grabs, and how many of them lie inside `inside`.
std::pair<int, int> changedPixels(const QImage& a, const QImage& b, const QRect& inside) {
    int all = 0, within = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y)) {
                ++all;
                within += inside.contains(x, y);
            }
    return {all, within};
}

TEST(KeyboardWindow, TabMarksTheKnobAndSpaceFlipsItAsAClickWould) {
    KeyWindow w;
    Object& on = w.find("testOnSwitch");
    const QImage before = w.grab();
    w.tabTo(on);
    ASSERT_EQ(w.form->keyFocus(), &on);
    const auto [changed, onKnob] = changedPixels(before, w.grab(), w.area(on));
    EXPECT_GT(onKnob, 20) << "the focus mark is drawn on the knob";
    EXPECT_EQ(changed, onKnob) << "and nowhere else: the mark of the stop before is gone";

    w.press(Qt::Key_Space);
    EXPECT_EQ(w.form->page().color(), colors::Black);
    EXPECT_EQ(w.form->keyFocus(), &w.find("testOffSwitch"));
    w.press(Qt::Key_Space);
    EXPECT_EQ(w.form->page().color(), colors::White);
}

// What the view repaints, put together.
struct PaintedArea : QObject {
    QRegion region;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) region += static_cast<QPaintEvent*>(e)->region();
        return false;
    }
};

// At the smallest zoom the knob's ring lies around it: when Tab moves on, the
// view repaints all of it, so that none of it stays on the screen.
TEST(KeyboardWindow, TheRingAroundASmallControlGoesWithTheFocus) {
    KeyWindow w;
    w.window.setZoom(kZoomSteps[0], false);
    QApplication::processEvents();
    Object& on = w.find("testOnSwitch");
    const QImage before = w.grab();
    w.tabTo(on);
    const int reach = static_cast<int>(std::ceil(focusRingReach(w.view().scale())));
    const QRect ring = w.area(on).adjusted(-reach, -reach, reach, reach);
    const auto [changed, aroundKnob] = changedPixels(before, w.grab(), ring);
    EXPECT_GT(changed - changedPixels(before, w.grab(), w.area(on)).second, 0) << "the ring reaches past the knob";
    EXPECT_EQ(changed, aroundKnob) << "and lies within reach of it";
    PaintedArea painted;
    w.view().installEventFilter(&painted);
    w.press(Qt::Key_Tab);
    QApplication::processEvents();
    w.view().removeEventFilter(&painted);
    ASSERT_NE(w.form->keyFocus(), &on);
    const QRect left = (QRegion(ring) - painted.region).boundingRect();
    EXPECT_TRUE(left.isEmpty()) << "the ring's area is painted afresh; not " << left.x() << ',' << left.y() << ' '
                                << left.width() << 'x' << left.height();
}

TEST(KeyboardWindow, ShiftTabGoesBackAndEnterOnABackwardStopPushesIt) {
    KeyWindow w;
    Object& start = w.buttonLabelled("Start Detector");
    w.tabTo(start);
    // Back to the stop before it, and on again to it backwards from the one after.
    w.press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_NE(w.form->keyFocus(), &start);
    w.press(Qt::Key_Tab);
    w.press(Qt::Key_Tab);
    w.press(Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(w.form->keyFocus(), &start);
    w.press(Qt::Key_Return);
    EXPECT_TRUE(w.form->timerRunning(w.find("ACME")));
    EXPECT_EQ(&w.form->active(), &w.find("fruit")) << "a button takes the keys, not the focus: it stays in the field Tab passed";
}

TEST(KeyboardWindow, TypingReachesTheFieldTabbedIntoAndSpaceThereIsASpace) {
    KeyWindow w;
    Object& fruit = w.find("fruit");
    while (w.form->keyFocus() != &fruit) w.press(Qt::Key_Tab);
    QTest::keyClicks(&w.window.view(), "Star fruit");
    EXPECT_EQ(fruit.value().asString(), "Star fruit");
    EXPECT_EQ(&w.form->active(), &fruit);

    // Back to the button before it: the field stays active but takes no keys, so its cursor goes.
    const std::vector<Object*> stops = w.form->tabStops();
    const auto at = std::find(stops.begin(), stops.end(), &fruit);
    ASSERT_TRUE(at != stops.begin() && at != stops.end() && (*(at - 1))->kind() == Kind::Button);
    const Object& before = **(at - 1);
    const QRect inside = w.area(fruit).adjusted(5, 5, -5, -5);
    auto darkPixels = [&] {
        const QImage img = w.grab();
        int n = 0;
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            for (int x = inside.left(); x <= inside.right(); ++x) n += qGray(img.pixel(x, y)) < 64;
        return n;
    };
    const int withCursor = darkPixels();
    w.press(Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_EQ(w.form->keyFocus(), &before);
    EXPECT_EQ(&w.form->active(), &fruit);
    EXPECT_LT(darkPixels(), withCursor);
    QTest::keyClicks(&w.window.view(), "x");
    EXPECT_EQ(fruit.value().asString(), "Star fruit") << "typing waits for the field to have the keys again";
}

}  // namespace
}  // namespace tabulon::desktop
