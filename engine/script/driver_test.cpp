// The driver's bound on the work of one line: a `wait` runs at most a
// limited number of timer ticks, refused before anything runs when the
// running timers already say so, and stopped as it runs when ticks start
// more timers. Its `drag` line: a press, moves in short steps, the release.

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "engine/call.h"
#include "engine/script/driver.h"

namespace tabulon {
namespace {

// page
//   slow (Box)   its tick starts fast's 1 ms timer
//   fast (Box)   counts its ticks
class WaitLimitTest : public ::testing::Test {
protected:
    std::ostringstream out, err;
    RecordingHost host{out};
    Form form{host, "Test", 1000, 1000};
    Object& slow = form.page().add(Kind::Box, "slow", {0, 0, 100, 100});
    Object& fast = form.page().add(Kind::Box, "fast", {200, 0, 100, 100});
    Driver driver{form, host, err};
    int fastTicks = 0;

    void SetUp() override {
        slow.method("timer", [this](Call&) {
            if (!form.timerRunning(fast)) fast.setTimer(1);
            return Value();
        });
        fast.method("timer", [this](Call&) {
            ++fastTicks;
            return Value();
        });
        form.open();
        driver.setTickLimit(10);
    }
    int run(const std::string& script) {
        std::istringstream in(script);
        return driver.run(in);
    }
};

TEST_F(WaitLimitTest, AWaitWithinTheLimitRunsEveryTick) {
    EXPECT_EQ(run("call fast.setTimer(100)\nwait 1000\n"), 0) << err.str();
    EXPECT_EQ(fastTicks, 10);
    EXPECT_EQ(host.now(), 1000);
}

TEST_F(WaitLimitTest, AWaitTheRunningTimersPutOverTheLimitIsRefusedBeforeAnythingRuns) {
    EXPECT_EQ(run("call fast.setTimer(100)\nwait 1100\n"), 2);
    EXPECT_EQ(err.str(), "script:2: wait 1100 would run 11 timer ticks; one wait runs at most 10, "
                         "wait in shorter steps\n");
    EXPECT_EQ(fastTicks, 0);
    EXPECT_EQ(host.now(), 0);
}

TEST_F(WaitLimitTest, TicksThatStartMoreTimersAreStoppedAtTheLimit) {
    EXPECT_EQ(run("call slow.setTimer(50)\nwait 100\n"), 2);
    EXPECT_EQ(err.str(), "script:2: wait 100 runs more timer ticks as it goes; one wait runs at most 10, "
                         "wait in shorter steps\n");
    EXPECT_EQ(fastTicks, 9) << "one tick of slow, then nine of fast";
}

TEST(WaitLimit, TheDefaultLimitRefusesADayOfAMillisecondTimer) {
    std::ostringstream out, err;
    RecordingHost host{out};
    Form form{host, "Test", 1000, 1000};
    Driver driver{form, host, err};
    form.open();
    std::istringstream in("call page.setTimer(1)\nwait 86400000\n");
    EXPECT_EQ(driver.run(in), 2);
    EXPECT_EQ(err.str(), "script:2: wait 86400000 would run 86400000 timer ticks; one wait runs at most 5000000, "
                         "wait in shorter steps\n");
}

// page
//   track (Box)    a slider of one's own: its mouseDrag moves the thumb
//     thumb (Box)  along it, and it logs each mouse event it sees
class DragTest : public ::testing::Test {
protected:
    std::ostringstream out, err;
    RecordingHost host{out};
    Form form{host, "Test", 6000, 3000};
    Object& track = form.page().add(Kind::Box, "track", {1000, 1000, 3000, 300});
    Object& thumb = track.add(Kind::Box, "thumb", {0, 0, 150, 300});
    Driver driver{form, host, err};
    struct Seen {
        Event event;
        Point at;  // relative to the track
    };
    std::vector<Seen> seen;

    void SetUp() override {
        for (Event e : {Event::MouseDown, Event::MouseDrag, Event::MouseUp, Event::MouseClick})
            track.method(eventName(e), [this, e](Call& c) {
                seen.push_back({e, c.mousePoint()});
                if (e == Event::MouseDrag) {
                    const Point p = c.mousePoint();
                    thumb.setRect({std::clamp(p.x - 75, 0, 3000 - 150), 0, 150, 300});
                }
                return Value();
            });
        form.open();
    }
    int run(const std::string& script) {
        seen.clear();
        std::istringstream in(script);
        return driver.run(in);
    }
    std::string events() const {
        std::string s;
        Event last = Event::Open;
        for (const Seen& x : seen) {
            if (x.event == last && x.event == Event::MouseDrag) continue;
            s += std::string(eventName(x.event)) + " ";
            last = x.event;
        }
        return s;
    }
};

TEST_F(DragTest, ADragPressesMovesInShortStepsAndReleasesWhereItEnds) {
    // The thumb follows the mouse and is under it at the release: a click too.
    ASSERT_EQ(run("drag thumb to @2000,1150\nshow thumb.x\n"), 0) << err.str();
    EXPECT_EQ(out.str(), "0 thumb.x = 925\n");
    EXPECT_EQ(events(), "mouseDown mouseDrag mouseUp mouseClick ");
    ASSERT_EQ(seen.size(), 2 + static_cast<std::size_t>(std::ceil((1000.0 - 75) / Driver::kDragStep)) + 1)
        << "steps of at most kDragStep, as few as that allows";
    EXPECT_EQ(seen.front().at, (Point{75, 150})) << "pressed on the thumb's centre";
    EXPECT_EQ(seen[seen.size() - 2].at, (Point{1000, 150})) << "released at the point given";
    EXPECT_EQ(seen[seen.size() - 3].at, (Point{1000, 150})) << "the last step ends where the release is";
    for (std::size_t i = 1; i + 2 < seen.size(); ++i) {
        const int step = seen[i].at.x - seen[i - 1].at.x;
        EXPECT_TRUE(step > 0 && step <= Driver::kDragStep) << "step " << i << " is " << step;
    }

    // Beyond the track's end the thumb stops, and the release lies off it: no click.
    out.str("");
    ASSERT_EQ(run("drag thumb to @4500,1150\nshow thumb.x\n"), 0) << err.str();
    EXPECT_EQ(out.str(), "0 thumb.x = 2850\n");
    EXPECT_EQ(events(), "mouseDown mouseDrag mouseUp ");
    EXPECT_EQ(seen.back().at, (Point{3500, 150})) << "the track still has the mouse beyond it";

    ASSERT_EQ(run("drag thumb to thumb\n"), 0) << err.str();
    EXPECT_EQ(events(), "mouseDown mouseUp mouseClick ") << "no move, no drag";
    // A diagonal drag: every step within the limit, whatever the rounding.
    ASSERT_EQ(run("drag @1050,1250 to @1557,1001\n"), 0) << err.str();
    ASSERT_EQ(events(), "mouseDown mouseDrag mouseUp ");
    for (std::size_t i = 1; i + 1 < seen.size(); ++i) {
        const double dx = seen[i].at.x - seen[i - 1].at.x, dy = seen[i].at.y - seen[i - 1].at.y;
        EXPECT_LE(std::hypot(dx, dy), Driver::kDragStep) << "step " << i;
    }
    EXPECT_EQ(seen.back().at, (Point{557, 1}));
}

TEST_F(DragTest, ABadDragLineRunsNothing) {
    const struct {
        const char* line;
        const char* error;
    } rows[] = {
        {"drag thumb\n", "script:1: drag needs TARGET to TARGET\n"},
        {"drag thumb onto track\n", "script:1: drag needs TARGET to TARGET\n"},
        {"drag thumb to @9000,10\n", "script:1: the point @9000,10 is outside the page\n"},
        {"drag thumb to track now\n", "script:1: unexpected text after the target at \"now\"\n"},
        {"drag nothing to track\n", "script:1: unknown object nothing\n"},
    };
    for (const auto& r : rows) {
        err.str("");
        EXPECT_EQ(run(r.line), 2) << r.line;
        EXPECT_EQ(err.str(), r.error) << r.line;
        EXPECT_TRUE(seen.empty()) << r.line;
    }
}

}  // namespace
}  // namespace tabulon
