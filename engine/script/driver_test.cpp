// The driver's bound on the work of one line: a `wait` runs at most a
// limited number of timer ticks, refused before anything runs when the
// running timers already say so, and stopped as it runs when ticks start
// more timers.

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tabulon
