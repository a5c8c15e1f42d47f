// The intensity meter's lamp table and the detector's random walk, through
// the script driver on a manual clock.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

#include "engine/call.h"
#include "form/testing/form_fixture.h"
#include "samples/meter/meter.h"

namespace tabulon {
namespace {

using testing::FormRun;

// The lamps diode1..diode5 as R (Red) and D (DarkRed), '?' for any other colour.
std::string lamps(const FormRun& run) {
    std::string s;
    for (const char* name : {"diode1", "diode2", "diode3", "diode4", "diode5"}) {
        const Color c = run.find(name).color();
        s += c == colors::Red ? 'R' : c == colors::DarkRed ? 'D' : '?';
    }
    return s;
}

std::int16_t variable(const FormRun& run, const char* object, const char* name) {
    return run.find(object).ownVariable(findName(name))->value.asSmallInt();
}

TEST(IntensityMeterTest, OpensDarkAtZero) {
    FormRun run;
    EXPECT_EQ(lamps(run), "DDDDD") << "open darkens the stored red of diode1";
    EXPECT_EQ(run.run("call intensityMeter.getIntensity()\nshow ACME.oldIntensity\n"),
              "0 = 0\n0 ACME.oldIntensity = 0\n");
}

TEST(IntensityMeterTest, WalksTheLampTable) {
    FormRun run;
    struct Row {
        const char* level;  // the argument as a script writes it
        const char* tone;   // the transcript of the call
        const char* lamps;  // diode1..diode5
        int intensity;
    };
    const Row rows[] = {
        {"3", "0 tone 2700 15\n", "RRRDD", 3},
        {"3", "0 tone 2700 15\n", "RRRDD", 3},  // an unchanged level clicks again
        {"9", "0 tone 2900 15\n", "RRRRR", 5},  // above 5 is stored as 5
        {"-2", "", "RRRRR", -2},                // no row matches: the lamps keep their colours
        {"0", "", "DDDDD", 0},
        {"1", "0 tone 2500 15\n", "RDDDD", 1},
        {"-32768", "", "RDDDD", -32768},
        {"4", "0 tone 2800 15\n", "RRRRD", 4},
        {"2.9", "0 tone 2600 15\n", "RRDDD", 2},  // a SmallInt argument truncates
        {"5", "0 tone 2900 15\n", "RRRRR", 5},
        {"32767", "0 tone 2900 15\n", "RRRRR", 5},
    };
    for (const Row& r : rows) {
        const std::string call = std::string("call intensityMeter.setIntensity(") + r.level + ")";
        EXPECT_EQ(run.run(call), r.tone) << call;
        EXPECT_EQ(lamps(run), r.lamps) << call;
        EXPECT_EQ(run.run("call intensityMeter.getIntensity()"), "0 = " + std::to_string(r.intensity) + "\n") << call;
    }
}

TEST(IntensityMeterTest, ALevelOutsideSmallIntIsRefusedAndChangesNothing) {
    FormRun run;
    run.run("call intensityMeter.setIntensity(4)");
    for (const char* level : {"32768", "-40000", "\"loud\"", "True"}) {
        const std::string call = std::string("call intensityMeter.setIntensity(") + level + ")";
        EXPECT_EQ(run.run(call), "") << call;
        EXPECT_EQ(run.status, 2) << call;
        EXPECT_EQ(lamps(run), "RRRRD") << call;
        EXPECT_EQ(variable(run, "intensityMeter", "intensity"), 4) << call;
    }
}

TEST(DetectorTest, LooksAsStored) {
    FormRun run;
    EXPECT_EQ(run.run("show @6100,1850.text\nshow \"Start Detector\".container.x\n"),
              "0 @6100,1850.text = \" ACME RoadRunner Detector \"\n0 \"Start Detector\".container.x = 5625\n");
    // The bar grows from right to left: diode1 is the rightmost lamp.
    const std::array<const char*, 5> order = {"diode5", "diode4", "diode3", "diode2", "diode1"};
    for (std::size_t i = 1; i < order.size(); ++i)
        EXPECT_LT(run.find(order[i - 1]).rect().x, run.find(order[i]).rect().x) << order[i];
}

TEST(DetectorTest, WaitsSilentlyUntilStarted) {
    FormRun run;
    EXPECT_EQ(run.run("wait 60000\ncall intensityMeter.getIntensity()\n"), "60000 = 0\n");
    EXPECT_EQ(lamps(run), "DDDDD");
    EXPECT_FALSE(run.form->timerRunning(run.find("ACME")));
}

TEST(DetectorTest, ASecondPressRestartsTheTimer) {
    FormRun run;
    run.run("click \"Start Detector\"\nwait 150\n");
    EXPECT_EQ(run.form->nextTimerDue(), 200);
    run.run("click \"Start Detector\"\n");
    EXPECT_EQ(run.form->nextTimerDue(), 250);
}

TEST(DetectorTest, AWalkAboveFiveKeepsTheMeterFull) {
    FormRun run;
    run.find("ACME").ownVariable(findName("oldIntensity"))->value = Value::smallInt(7);
    EXPECT_EQ(run.run("click \"Start Detector\"\nwait 100\ncall intensityMeter.getIntensity()\n"),
              "100 tone 2900 15\n100 = 5\n");
    EXPECT_EQ(lamps(run), "RRRRR");
    const int level = variable(run, "ACME", "oldIntensity");
    EXPECT_TRUE(level >= 6 && level <= 8) << level << ": the walk keeps the level the meter caps";
}

TEST(DetectorTest, TheSameSeedWalksTheSameWay) {
    const auto walk = [](std::uint64_t seed) {
        FormRun run(buildSamplesForm, seed);
        return run.run("click \"Start Detector\"\nwait 20000\n");
    };
    EXPECT_EQ(walk(11), walk(11));
    EXPECT_NE(walk(11), walk(12));
}

// 30,000 ticks of the walk with a fixed seed. Every tick is checked against
// the meter, and the steps must be -1, 0 and +1 equally often: a SmallInt
// conversion that rounded instead of truncating would give steps of -1 and +2
// half as often as 0 and +1, and fail the bound by far.
TEST(DetectorTest, StepsAreEquallyLikelyAndTheWalkStaysAtOrAboveZero) {
    FormRun run(buildSamplesForm, 20261222);
    run.run("click \"Start Detector\"\n");
    std::array<long, 3> steps{};  // -1, 0, +1 from a level above 0
    long atZero = 0, upFromZero = 0, otherSteps = 0;
    int old = 0;
    for (int tick = 1; tick <= 30000; ++tick) {
        const std::string transcript = run.run("wait 100\n");
        const int level = variable(run, "ACME", "oldIntensity");
        const int shown = std::min(level, 5);
        ASSERT_GE(level, 0) << "tick " << tick;
        ASSERT_EQ(variable(run, "intensityMeter", "intensity"), shown) << "tick " << tick;
        ASSERT_EQ(lamps(run), std::string(shown, 'R') + std::string(5 - shown, 'D')) << "tick " << tick;
        const std::string tone = std::to_string(tick * 100) + " tone " + std::to_string(2400 + 100 * shown) + " 15\n";
        ASSERT_EQ(transcript, level > 0 ? tone : "") << "tick " << tick;
        if (old == 0) {
            ++atZero;
            upFromZero += level == 1;
            otherSteps += level > 1;
        } else if (level - old >= -1 && level - old <= 1) {
            ++steps[static_cast<std::size_t>(level - old + 1)];
        } else {
            ++otherSteps;
        }
        old = level;
    }
    EXPECT_EQ(otherSteps, 0);

    // Chi-square with 2 degrees of freedom; 13.8 is exceeded by chance once in 1,000.
    const double n = static_cast<double>(steps[0] + steps[1] + steps[2]);
    double chi2 = 0;
    for (long k : steps) chi2 += (k - n / 3) * (k - n / 3) / (n / 3);
    EXPECT_LT(chi2, 13.8) << "steps -1/0/+1: " << steps[0] << " " << steps[1] << " " << steps[2];

    // At 0 a step of -1 is held at 0, so the walk stays there two times in three.
    ASSERT_GT(atZero, 30);
    const double z0 = static_cast<double>(atZero);
    const double up = static_cast<double>(upFromZero);
    const double chi2Zero = (up - z0 / 3) * (up - z0 / 3) / (z0 / 3) +
                            (z0 - up - 2 * z0 / 3) * (z0 - up - 2 * z0 / 3) / (2 * z0 / 3);
    EXPECT_LT(chi2Zero, 10.8) << upFromZero << " of " << atZero << " ticks at 0 went up";
}

TEST(DetectorTest, PastedOnAnotherFormItRunsOnItsOwn) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Other", 4000, 3000);
    form.seed(5);
    Object& detector = addDetector(form.page(), {100, 100});
    form.open();
    Driver driver(form, host, out);
    driver.runLine("click \"Start Detector\"");
    driver.runLine("wait 3000");
    const int level = form.resolve(detector, "ACME")->ownVariable(findName("oldIntensity"))->value.asSmallInt();
    EXPECT_EQ(form.invoke(*form.resolve(detector, "intensityMeter"), "getIntensity", {}).asSmallInt(),
              std::min(level, 5));
    EXPECT_EQ(form.nextTimerDue(), 3100);
}

}  // namespace
}  // namespace tabulon
