// The keyboard on the samples page: Tab walks the stops in page order, Space
// and Enter press what has the key focus as a click would, and a button with
// the key focus leaves `active` where the user was.

#include <gtest/gtest.h>

#include "form/testing/form_fixture.h"

namespace tabulon {
namespace {

using testing::FormRun;

std::string focusName(const Form& form) {
    const Object* f = form.keyFocus();
    if (!f) return "(none)";
    return f->kind() == Kind::Button ? "\"" + f->labelText() + "\"" : f->describe();
}

TEST(KeyboardTest, TabWalksThePageInOrderAndBackTabWalksBack) {
    FormRun run;
    const std::vector<std::string> expected = {
        "\"Start Detector\"", "testOnSwitch", "\"Previous\"", "\"Next\"", "\"Insert\"", "\"Delete\"",
        "fruit", "fruitBasket", "\"Add\"", "\"Remove\"", "\"Modify\"", "\"Sort\"",
        "\"Recalc\"", "resetButton", "\"Test\""};
    std::vector<std::string> forward, backward;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        run.form->key(Key::Tab);
        forward.push_back(focusName(*run.form));
    }
    EXPECT_EQ(forward, expected);
    run.form->key(Key::Tab);
    EXPECT_EQ(focusName(*run.form), expected.front()) << "Tab wraps round";
    for (std::size_t i = 0; i < expected.size(); ++i) {
        run.form->key(Key::BackTab);
        backward.insert(backward.begin(), focusName(*run.form));
    }
    EXPECT_EQ(backward, expected);
}

// Tabs from the start to the stop `name` (an object name or a button label).
void tabTo(FormRun& run, const std::string& name) {
    for (int i = 0; i < 40; ++i) {
        run.form->key(Key::Tab);
        if (focusName(*run.form) == name) return;
    }
    FAIL() << "no tab stop " << name;
}

struct PressCase {
    const char* name;
    const char* stop;  // what Tab goes to
    Key key;
    const char* before;      // script lines run first
    const char* after;       // script lines that show the result
    const char* transcript;  // what the press and `after` print
};

class KeyPressTest : public ::testing::TestWithParam<PressCase> {};

TEST_P(KeyPressTest, PressesWhatHasTheKeyFocusAsAClickWould) {
    const PressCase& c = GetParam();
    FormRun run;
    run.run(c.before);
    tabTo(run, c.stop);
    run.out.str("");
    run.form->key(c.key);
    const std::string pressed = run.out.str();
    EXPECT_EQ(pressed + run.run(c.after), c.transcript);
    EXPECT_EQ(run.status, 0) << run.err.str();
}

const PressCase kPresses[] = {
    {"space_on_the_knob_turns_the_lights_off", "testOnSwitch", Key::Space, "",
     "show page.color\nshow testOnSwitch.visible\n", "0 tone 50 10\n0 page.color = Black\n0 testOnSwitch.visible = False\n"},
    {"space_on_the_reset_key_zeroes_the_counter", "resetButton", Key::Space,
     "call odometerControl.setNewReading(4711)\n", "call odometerControl.getReading()\nshow digit0.topLine\n",
     "0 = 0\n0 digit0.topLine = 1\n"},
    {"enter_on_recalc_sets_the_lamp", "\"Recalc\"", Key::Enter, "", "show diode.color\n",
     "0 tone 2000 50\n0 diode.color = Red\n"},
    {"space_on_test_starts_the_count", "\"Test\"", Key::Space, "", "wait 120\ncall odometerControl.getReading()\n",
     "120 = 2\n"},
    {"escape_on_a_button_presses_nothing", "\"Recalc\"", Key::Escape, "", "show diode.color\n",
     "0 diode.color = Green\n"},
};
INSTANTIATE_TEST_SUITE_P(Samples, KeyPressTest, ::testing::ValuesIn(kPresses),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(KeyboardTest, TheKnobShownInPlaceKeepsTheFocusSoSpaceTogglesBack) {
    FormRun run;
    tabTo(run, "testOnSwitch");
    run.form->key(Key::Space);
    EXPECT_EQ(focusName(*run.form), "testOffSwitch");
    run.form->key(Key::Space);
    EXPECT_EQ(run.run("show page.color\n"), "0 page.color = White\n");
    EXPECT_EQ(focusName(*run.form), "testOnSwitch");
}

TEST(KeyboardTest, AButtonWithTheKeyFocusLeavesActiveInTheFieldAndTakesNoTyping) {
    FormRun run;
    run.run("type fruit \"Kiwi\"\n");
    run.form->key(Key::Tab);  // fruitBasket: the list field, which becomes active
    run.form->key(Key::Tab);  // Add
    ASSERT_EQ(focusName(*run.form), "\"Add\"");
    EXPECT_EQ(&run.form->active(), &run.find("fruitBasket"));
    run.form->typeText("x");
    run.form->key(Key::Up);
    EXPECT_EQ(run.run("show fruit.value\nshow fruitBasket.list.selection\n"),
              "0 fruit.value = \"Kiwi\"\n0 fruitBasket.list.selection = 0\n");
    run.form->key(Key::BackTab);
    run.form->key(Key::BackTab);  // back in fruit, which is active again
    run.form->key(Key::Tab);
    run.form->key(Key::Tab);
    run.form->key(Key::Space);
    EXPECT_EQ(run.run("show fruitBasket.list.items\n"),
              "0 fruitBasket.list.items = [\"Apples\", \"Bananas\", \"Oranges\", \"Kiwi\"]\n");
    EXPECT_EQ(&run.form->active(), &run.find("fruitBasket"));
}

TEST(KeyboardTest, TheDriversKeysDoTheSame) {
    FormRun run;
    EXPECT_EQ(run.run("key tab\nkey tab\nkey space\nshow page.color\nkey backtab\nkey enter\nwait 100\n"
                      "call intensityMeter.getIntensity()\nshow active.color\n"),
              "0 tone 50 10\n0 page.color = Black\n100 = 0\n100 active.color = Black\n")
        << run.err.str();
    // active is still the page, which the switch turned black.
    EXPECT_TRUE(run.form->timerRunning(run.find("ACME"))) << "Enter on Start Detector started it";
}

// The window repaints at once where a method asked for no delay; such a
// repaint must already see where the focus went, or the old mark stays.
TEST(KeyboardTest, ARepaintForAMovedFocusSeesTheNewFocus) {
    struct FocusSeeingHost : RecordingHost {
        using RecordingHost::RecordingHost;
        Form* form = nullptr;
        std::vector<const Object*> seen;
        void invalidate(const Rect& area, bool immediate) override {
            if (form) seen.push_back(form->keyFocus());
            RecordingHost::invalidate(area, immediate);
        }
    };
    std::ostringstream out;
    FocusSeeingHost host(out);
    auto form = buildSamplesForm(host);
    form->open();
    host.form = form.get();
    for (int step = 0; step < 2; ++step) {
        host.seen.clear();
        form->key(Key::Tab);
        ASSERT_EQ(host.seen.size(), step == 0 ? 1u : 2u) << "the old stop's area and the new one's";
        for (const Object* o : host.seen) EXPECT_EQ(o, form->keyFocus()) << "step " << step;
    }
}

}  // namespace
}  // namespace tabulon
