// The odometer and its Test button: readings and the wheels they show, which
// wheels turn (and are painted turning), the Reset key, and the Test button
// walked through its state table on the manual clock.

#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <sstream>

#include "engine/call.h"
#include "engine/look.h"
#include "engine/script/driver.h"
#include "form/samples_form.h"
#include "form/testing/form_fixture.h"
#include "samples/odometer/odometer.h"

namespace tabulon {
namespace {

// Most significant wheel first, matching the order of the digits in a printed reading, so joining
// the wheels in this order gives strings such as "00042" that can be compared directly.
constexpr const char* kWheels[] = {"digit4", "digit3", "digit2", "digit1", "digit0"};

// A recording host that writes down every area painted at once that is one
// of the watched objects, with what that object looked like at that moment:
// a wheel as its digit, or "turning" while it has the other line spacing; a
// box as its frame style. Anything else painted is kept as a plain area.
class PaintWatch : public RecordingHost {
public:
    using RecordingHost::RecordingHost;

    // The bare pointer is read at later paints, so a watched object has to live for as long as the
    // host is still being told of areas to paint.
    void watch(Object& o) { m_watched.push_back(&o); }

    // An area belongs to a watched object when it equals that object's absolute rectangle exactly.
    // A larger area, such as the whole strip, or a part of a wheel ends up in `others`, which is
    // how the tests notice painting that is too broad.
    void invalidate(const Rect& area, bool immediate) override {
        RecordingHost::invalidate(area, immediate);
        // Counts every paint that is not immediate, whether or not its area belongs to a watched
        // object.
        if (!immediate) ++delayed;
        for (Object* o : m_watched)
            if (o->absoluteRect() == area) {
                // The look is taken here, while the paint is being asked for, because the wheel
                // may have its normal spacing back a moment later. A delayed paint of a watched
                // object leaves no entry, only its count in `delayed`.
                if (immediate) painted.push_back(o->name() + " " + snapshot(*o));
                return;
            }
        others.push_back(area);
    }

    // The wheels painted with the other line spacing, in the order they turned.
    std::string turned() const {
        std::string s;
        // An entry is the name, a space and the look, so the name is what stands before the first
        // space. From "digit1 turning" and "digit1 4" the first entry alone yields "digit1"; a
        // wheel that turned twice is listed twice.
        for (const std::string& p : painted)
            if (p.ends_with(" turning")) s += (s.empty() ? "" : " ") + p.substr(0, p.find(' '));
        return s;
    }

    // Empties the three records kept here but leaves the watched objects in place, so a test can
    // set up a reading, clear, and then see just the paints of the step it is about.
    void clear() {
        painted.clear();
        others.clear();
        delayed = 0;
    }

    std::vector<std::string> painted;
    std::vector<Rect> others;
    int delayed = 0;

private:
    static std::string snapshot(const Object& o) {
        if (o.kind() != Kind::Text) return std::string(frameStyleName(o.look().frame.style));
        // Checked before the digit, since a wheel in mid-flicker still has its old topLine and
        // would otherwise be recorded as showing that digit.
        if (o.lineSpacing() == LineSpacing::Single2) return "turning";
        return std::to_string(o.topLine() - 1);
    }

    std::vector<Object*> m_watched;
};

// The samples form opened on a watching host, driven as the headless driver
// drives it.
struct OdometerRun {
    // Members are built in the order they are declared: the host takes `out`, the form is built on
    // the host, and the driver takes the form, the host and `err`. Moving one above something it
    // takes would hand over an object not yet built.
    std::ostringstream out, err;
    PaintWatch host{out};
    std::unique_ptr<Form> form = buildSamplesForm(host);
    Driver driver{*form, host, err};
    int status = 0;

    // The watches are set before the form opens, and the records are cleared after it, so whatever
    // opening paints does not count against the first step of a test.
    OdometerRun() {
        for (const char* w : kWheels) host.watch(find(w));
        host.watch(find("resetButton"));
        form->open();
        host.clear();
    }

    // The name must resolve from the page, as the result is dereferenced at once.
    Object& find(std::string_view name) const { return *form->resolve(form->page(), name); }
    Object& control() const { return find("odometerControl"); }
    // The Test button is added without a name and its label changes with its state, so it is
    // reached by position: the last child of the panel that also holds the counter. Adding another
    // child to that panel after the button would break this.
    Object& testButton() const { return *find("odometerControl").container()->children().back(); }

    // Runs script lines; returns the transcript they wrote.
    std::string run(const std::string& script) {
        // Emptying `out` first limits the returned transcript to these lines. The form, the clock
        // and the counter carry on from the previous call, and `err` keeps what it already holds.
        out.str("");
        std::istringstream in(script);
        status = driver.run(in);
        return out.str();
    }

    // What the wheels show, most significant digit first.
    std::string wheels() const {
        std::string s;
        for (const char* w : kWheels) s += std::to_string(find(w).topLine() - 1);
        return s;
    }

    void setReading(std::int32_t r) { form->invoke(control(), "setNewReading", {Value(r)}); }
    // Goes through the counter's own method rather than its variable, so the tests also cover what
    // a caller of getReading receives.
    std::int32_t reading() { return form->invoke(control(), "getReading", {}).asLongInt(); }
};

TEST(OdometerTest, OpensAtZeroWithEveryWheelShowingOneLine) {
    OdometerRun run;
    EXPECT_EQ(run.wheels(), "00000");
    EXPECT_EQ(run.reading(), 0);
    EXPECT_EQ(run.testButton().labelText(), "Test");
    EXPECT_FALSE(run.form->screenUpdatesDelayed());
    // Stored from the least significant wheel, which sits rightmost.
    const auto& strip = run.find("digit0").container()->children();
    // The children come in the order they were added, digit0 first, at x 885, 675, 465, 255 and
    // 45, so each next wheel must lie further left.
    for (std::size_t i = 0; i < strip.size(); ++i) {
        const Object& wheel = *strip[i];
        EXPECT_EQ(wheel.name(), "digit" + std::to_string(i));
        EXPECT_EQ(wheel.text(), "0\n1\n2\n3\n4\n5\n6\n7\n8\n9");
        EXPECT_EQ(wheel.look().font, TextStyle::Wheel);
        // One line is taller than the inner area: the line at topLine is all there is room for.
        EXPECT_EQ(wheel.innerRect(), (Rect{15, 15, 165, 225}));
        // The wheel is 195 by 255 with a 15 frame on each side, leaving 165 by 225 inside; a line
        // is 240 high, 15 more than that.
        EXPECT_EQ(lineHeight(TextStyle::Wheel) - wheel.innerRect().h, 15);
        if (i > 0) {
            EXPECT_LT(wheel.absoluteRect().x, strip[i - 1]->absoluteRect().x);
        }
    }
}

TEST(OdometerTest, ShowsTheReadingModulo100000AndKeepsItAsGiven) {
    OdometerRun run;
    struct Row {
        const char* name;
        std::int32_t reading;
        const char* wheels;
    };
    // The remainder in C++ takes the sign of the reading, so negative rows need 100,000 added:
    // -100042 leaves -42 and shows 99958, and the smallest LongInt, -2147483648, leaves -83648 and
    // shows 16352.
    const Row rows[] = {
        {"zero", 0, "00000"},
        {"two_digits", 42, "00042"},
        {"the_largest_shown", 99999, "99999"},
        {"rolls_over", 100000, "00000"},
        {"rolled_over_once", 100000 + 42, "00042"},
        {"rolled_over_three_times", 3 * 100000 + 7, "00007"},
        {"two_billion", 2000000000, "00000"},
        {"the_largest_LongInt", std::numeric_limits<std::int32_t>::max(), "83647"},
        {"turned_back_past_zero", -1, "99999"},
        {"turned_back_a_whole_round", -100000, "00000"},
        {"turned_back_and_some", -100042, "99958"},
        {"the_smallest_LongInt", std::numeric_limits<std::int32_t>::min(), "16352"},
    };
    // All rows run on one form, so each reading replaces the one before it, and the wheels must
    // come out right whatever they showed earlier.
    for (const Row& r : rows) {
        run.setReading(r.reading);
        EXPECT_EQ(run.wheels(), r.wheels) << r.name;
        EXPECT_EQ(run.reading(), r.reading) << r.name;
        EXPECT_EQ(run.control().ownVariable(findName("reading"))->value.type(), Type::LongInt) << r.name;
    }
}

TEST(OdometerTest, OnlyTheWheelsThatChangeTurnAndEachIsPaintedTurning) {
    struct Row {
        const char* name;
        std::int32_t from, to;
        const char* turned;
    };
    // The wheels are compared digit by digit, not reading by reading: 7 and 100007 both show
    // 00007, so nothing turns although the stored reading changes, while 0 to -1 goes from 00000
    // to 99999 and turns all five.
    const Row rows[] = {
        {"two_digits_from_zero", 0, 42, "digit1 digit0"},
        {"the_same_reading_again", 42, 42, ""},
        {"one_wheel", 12345, 12355, "digit1"},
        {"every_wheel_on_rollover", 99999, 100000, "digit4 digit3 digit2 digit1 digit0"},
        {"the_same_wheels_one_round_on", 7, 100007, ""},
        {"turned_back_past_zero", 0, -1, "digit4 digit3 digit2 digit1 digit0"},
        {"the_most_significant_only", 10000, 90000, "digit4"},
    };
    for (const Row& r : rows) {
        // A fresh form for each row, and a clear after the starting reading, so the paints of
        // reaching `from` are not mistaken for those of going on to `to`.
        OdometerRun run;
        run.setReading(r.from);
        run.host.clear();
        run.setReading(r.to);
        EXPECT_EQ(run.host.turned(), r.turned) << r.name;
        // Nothing but the wheels is painted, and all of it at once.
        EXPECT_TRUE(run.host.others.empty()) << r.name;
        EXPECT_EQ(run.host.delayed, 0) << r.name;
        for (const char* w : kWheels) EXPECT_EQ(run.find(w).lineSpacing(), LineSpacing::Single) << r.name << " " << w;
    }
}

TEST(OdometerTest, ATurningWheelIsPaintedWithTheOtherSpacingThenWithItsNewDigit) {
    OdometerRun run;
    run.setReading(5);
    // Setting the spacing back and turning to the digit are painted as one, once the method has ended.
    EXPECT_EQ(run.host.painted, (std::vector<std::string>{"digit0 turning", "digit0 5"}));
}

TEST(OdometerTest, ABadDigitOrReadingChangesNothing) {
    OdometerRun run;
    run.setReading(42);
    run.host.clear();
    Object& digit0 = run.find("digit0");
    EXPECT_THROW(run.form->invoke(digit0, "setDigit", {Value(10)}), EngineError);
    EXPECT_THROW(run.form->invoke(digit0, "setDigit", {Value(-1)}), EngineError);
    EXPECT_THROW(run.form->invoke(run.control(), "setNewReading", {}), EngineError);
    EXPECT_THROW(run.form->invoke(run.control(), "setNewReading", {Value(3e9)}), EngineError);
    EXPECT_EQ(run.wheels(), "00042");
    EXPECT_EQ(run.reading(), 42);
    EXPECT_TRUE(run.host.painted.empty());
}

TEST(OdometerTest, ResetPressesTheKeyZeroesTheCounterAndReleasesTheKey) {
    const std::int32_t readings[] = {0, 42, 99999, 100042, -1};
    for (std::int32_t reading : readings) {
        // A click on the key's face and one on its label are the same click.
        for (const char* target : {"resetButton", "\"Reset\""}) {
            OdometerRun run;
            run.setReading(reading);
            run.host.clear();
            EXPECT_EQ(run.run(std::string("click ") + target + "\n"), "") << reading << " " << target;
            EXPECT_EQ(run.wheels(), "00000") << reading << " " << target;
            EXPECT_EQ(run.reading(), 0) << reading << " " << target;
            EXPECT_EQ(run.find("resetButton").look().frame.style, FrameStyle::Outside3D);
            // The key is seen pressed, the wheels turn, the key is seen released.
            const std::vector<std::string>& p = run.host.painted;
            // Asserted rather than expected, because front and back below need a list that is not
            // empty.
            ASSERT_GE(p.size(), 2u) << reading << " " << target;
            EXPECT_EQ(p.front(), "resetButton Inside3DFrame") << reading;
            EXPECT_EQ(p.back(), "resetButton Outside3DFrame") << reading;
            // A reading that is a multiple of 100,000 already shows 00000, so of these five only 0
            // resets without turning a wheel; 100042 shows 00042 and -1 shows 99999, and both have
            // to turn.
            EXPECT_EQ(run.host.turned().empty(), reading % 100000 == 0) << reading;
        }
    }
}

TEST(OdometerTest, TheTestButtonWalksItsStateTable) {
    OdometerRun run;
    struct Row {
        const char* action;
        const char* label;
        const char* wheels;
        const char* testReading;
    };
    // The rows are one continuous session, so their order matters. The empty action checks the
    // state just after opening, and "wait 59" followed by "wait 1" pins the first tick to exactly
    // 60 ms after the press.
    const Row rows[] = {
        {"", "Test", "00000", "unassigned"},
        {"call odometerControl.setNewReading(500)", "Test", "00500", "unassigned"},
        {"click \"Test\"", "Stop", "00500", "0"},  // starting leaves the display alone
        {"wait 59", "Stop", "00500", "0"},
        {"wait 1", "Stop", "00001", "1"},
        {"wait 120", "Stop", "00003", "3"},
        {"click resetButton", "Stop", "00000", "3"},
        {"wait 60", "Stop", "00004", "4"},  // counting goes on across a Reset
        {"click \"Stop\"", "Test", "00004", "4"},
        {"wait 600", "Test", "00004", "4"},  // stopped: the last count stays
        {"click \"Test\"", "Stop", "00004", "0"},
        {"wait 60", "Stop", "00001", "1"},  // a restart counts from 1
        {"click \"Stop\"", "Test", "00001", "1"},
    };
    Object& button = run.testButton();
    for (const Row& r : rows) {
        EXPECT_EQ(run.run(std::string(r.action) + "\n"), "") << r.action;
        // Stops the test when an action fails, since the rows after it depend on the state it
        // should have left.
        ASSERT_EQ(run.status, 0) << r.action << ": " << run.err.str();
        EXPECT_EQ(button.labelText(), r.label) << r.action;
        EXPECT_EQ(run.wheels(), r.wheels) << r.action;
        EXPECT_EQ(button.ownVariable(findName("testReading"))->value.toDisplay(), r.testReading) << r.action;
        EXPECT_EQ(run.form->timerRunning(button), std::string(r.label) == "Stop") << r.action;
        // pushTest sets the value back to false on each press, so the button does not stay down
        // while its label says "Stop".
        EXPECT_EQ(button.value(), Value(false)) << r.action;
    }
    // Stopping leaves the counter holding the last tick's count, the same 1 that the wheels show.
    EXPECT_EQ(run.reading(), 1);
}

TEST(OdometerTest, TheWheelsRollOverAfter100000TicksWhileTheCountGoesOn) {
    OdometerRun run;
    struct Row {
        const char* script;
        const char* transcript;
    };
    // 5,999,940 ms is 99,999 ticks of 60 ms, one short of the rollover. The next two ticks give
    // 100000 and 100001, shown as 00000 and 00001. The number that opens each transcript line is
    // the clock, which runs on from row to row.
    const Row rows[] = {
        {"click \"Test\"\nwait 5999940\nshow odometerControl.reading\n", "5999940 odometerControl.reading = 99999\n"},
        {"wait 60\ncall odometerControl.getReading()\n", "6000000 = 100000\n"},
        {"wait 60\nshow \"Stop\".testReading\n", "6000060 \"Stop\".testReading = 100001\n"},
    };
    const char* wheels[] = {"99999", "00000", "00001"};
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        EXPECT_EQ(run.run(rows[i].script), rows[i].transcript) << rows[i].script;
        EXPECT_EQ(run.wheels(), wheels[i]) << rows[i].script;
    }
}

TEST(OdometerTest, EachTickPaintsOnlyTheWheelsThatTurn) {
    OdometerRun run;
    run.run("click \"Test\"\n");
    struct Row {
        int ticks;
        const char* turned;  // on the last of them
    };
    // The ticks add up over the rows to 1, 9, 10 and 100, so the last tick of each row goes 0 to
    // 1, 8 to 9, 9 to 10 and 99 to 100, covering no carry, a carry into one wheel and a carry into
    // two.
    const Row rows[] = {{1, "digit0"}, {8, "digit0"}, {1, "digit1 digit0"}, {90, "digit2 digit1 digit0"}};
    for (const Row& r : rows) {
        // Runs all but the last tick of the row before the records are cleared, so what is checked
        // belongs to a single tick. For a row of one tick this is "wait 0".
        run.run("wait " + std::to_string(60 * (r.ticks - 1)) + "\n");
        run.host.clear();
        run.run("wait 60\n");
        EXPECT_EQ(run.host.turned(), r.turned) << run.wheels();
        EXPECT_TRUE(run.host.others.empty()) << run.wheels();
    }
    EXPECT_EQ(run.wheels(), "00100");
}

struct ScriptCase {
    const char* name;
    const char* script;
    const char* transcript;
    // Also decides the exit status the test expects: 2 when there is an error text, 0 when it is
    // empty.
    const char* error;  // on standard error, "" when the script runs to its end
};

class OdometerScriptTest : public ::testing::TestWithParam<ScriptCase> {};

TEST_P(OdometerScriptTest, PrintsTheTranscript) {
    // Each case gets its own form, so the scripts may run in any order and start from a counter at
    // zero.
    testing::FormRun run;
    EXPECT_EQ(run.run(GetParam().script), GetParam().transcript);
    EXPECT_EQ(run.err.str(), GetParam().error);
    EXPECT_EQ(run.status, *GetParam().error ? 2 : 0);
}

// Two kinds of failure are told apart. A reading out of range for a LongInt ends the script with a
// message on standard error, so the "show" after it writes nothing; an unassigned reading is an
// engine error written to the transcript, and the script goes on to show that 42 is still there.
const ScriptCase kScripts[] = {
    {"three_ticks_then_stop",
     "click \"Test\"\nwait 180\nclick \"Stop\"\nshow \"Test\".labelText\nshow digit0.topLine\n"
     "call odometerControl.getReading()\n",
     "180 \"Test\".labelText = \"Test\"\n180 digit0.topLine = 4\n180 = 3\n", ""},
    {"reset_by_its_label", "call odometerControl.setNewReading(100042)\nclick \"Reset\"\nshow digit1.topLine\n"
     "show resetButton.frame.Style\ncall odometerControl.getReading()\n",
     "0 digit1.topLine = 1\n0 resetButton.frame.Style = Outside3DFrame\n0 = 0\n", ""},
    {"a_negative_reading", "call odometerControl.setNewReading(-1)\nshow digit4.topLine\n"
     "call odometerControl.getReading()\n",
     "0 digit4.topLine = 10\n0 = -1\n", ""},
    {"a_reading_past_LongInt_is_refused",
     "call odometerControl.setNewReading(7)\ncall odometerControl.setNewReading(2147483648)\nshow digit0.topLine\n",
     "", "script:2: argument 1 of setNewReading: The value 2147483648 is out of range for a LongInt\n"},
    {"a_reading_below_LongInt_is_refused", "call odometerControl.setNewReading(-99999999999999999999)\n", "",
     "script:1: argument 1 of setNewReading: The value -1e+20 is out of range for a LongInt\n"},
    {"a_fraction_is_truncated", "call odometerControl.setNewReading(41.9)\ncall odometerControl.getReading()\n",
     "0 = 41\n", ""},
    {"no_reading_is_an_engine_error_and_changes_nothing",
     "call odometerControl.setNewReading(42)\ncall odometerControl.setNewReading()\n"
     "call odometerControl.getReading()\n",
     "0 error erUnassigned \"The value is unassigned\"\n0 = 42\n", ""},
};
// The row's name becomes part of the test's name, so it must be unique and made of letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Odometer, OdometerScriptTest, ::testing::ValuesIn(kScripts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(OdometerTest, PastedElsewhereItCountsAndResetsOnItsOwn) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Other", 4000, 3000);
    // The odometer sits in a box on a form of its own, away from the samples form, to show that
    // its methods find their wheels and counter from where they stand and not from a fixed page.
    Object& room = form.page().add(Kind::Box, "room", {100, 100, 3000, 2000}, boxLook(colors::Grey));
    addOdometer(room, {50, 50});
    form.open();
    Object& control = *form.resolve(room, "odometerControl");
    form.invoke(control, "setNewReading", {Value(123)});
    EXPECT_EQ(form.resolve(room, "digit2")->topLine(), 2);
    // The click takes a position on the form, hence the absolute rectangle. The centre of the key
    // falls on its "Reset" label, so the click has to reach the key's handler through the label.
    form.click(form.resolve(room, "resetButton")->absoluteRect().centre());
    EXPECT_EQ(form.invoke(control, "getReading", {}).asLongInt(), 0);
    EXPECT_EQ(form.resolve(room, "digit2")->topLine(), 1);
    // Neither the calls nor the click may write anything to the host's output.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
}  // namespace tabulon
