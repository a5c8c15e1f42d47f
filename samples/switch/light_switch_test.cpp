// The light switch, walked through its state table.

#include <gtest/gtest.h>

#include "engine/call.h"
#include "engine/look.h"
#include "form/testing/form_fixture.h"
#include "samples/switch/light_switch.h"

namespace tabulon {
namespace {

using testing::FormRun;

TEST(LightSwitchTest, OpensOnWithOneClickAndAWhitePage) {
    std::ostringstream out;
    RecordingHost host(out);
    auto form = buildSamplesForm(host);
    // Read before open, this shows that the White below comes from the opening toggle and not from
    // building the form.
    EXPECT_EQ(form->page().color(), colors::LightGrey);
    form->open();
    EXPECT_EQ(out.str(), "0 tone 50 10\n");
    EXPECT_EQ(form->page().color(), colors::White);
    Object& knob = *form->resolve(form->page(), "testOffSwitch");
    EXPECT_FALSE(knob.visible());
    // getState is declared on the panel, not on the knob, so the call has to travel outwards
    // through the knob's containers. It returns True because testOnSwitch is visible.
    EXPECT_TRUE(form->invoke(knob, "getState", {}).asLogical());
}

TEST(LightSwitchTest, WalksItsStateTable) {
    FormRun run;
    struct Row {
        const char* action;
        const char* transcript;
        bool onAfter;
    };
    // The rows run in order on one form that has already opened to on, so the first press turns it
    // off and later rows build on that.
    const Row rows[] = {
        {"click testOnSwitch", "0 tone 50 10\n", false},
        {"click testOnSwitch", "", false},  // hidden now: the press lands on the slot
        {"click testOffSwitch", "0 tone 50 10\n", true},
        {"call testModeSwitch.toggleSwitch(On)", "0 tone 50 10\n", true},  // no test for the same state
        {"call testModeSwitch.toggleSwitch(Off)", "0 tone 50 10\n", false},
        {"call testModeSwitch.toggleSwitch(Off)", "0 tone 50 10\n", false},
        {"click \"Light\\nSwitch\"", "", false},  // the caption does nothing
        {"click testModeSwitch.container", "", false},  // nor the panel
        {"call testOnSwitch.onSwitchOn()", "", false},   // a handler alone paints but moves no knob
    };
    for (const Row& r : rows) {
        EXPECT_EQ(run.run(r.action), r.transcript) << r.action;
        EXPECT_EQ(run.status, 0) << r.action << ": " << run.err.str();
        EXPECT_EQ(run.find("testOnSwitch").visible(), r.onAfter) << r.action;
        // Exactly one knob may show: with onAfter false, testOnSwitch is hidden and testOffSwitch
        // visible.
        EXPECT_NE(run.find("testOffSwitch").visible(), r.onAfter) << r.action;
        // Calling onSwitchOn directly paints the page White while the switch stays off, so colour
        // and knob disagree in that row and the colour check is left out.
        if (std::string(r.action).find("onSwitchOn") == std::string::npos) {
            EXPECT_EQ(run.form->page().color(), r.onAfter ? colors::White : colors::Black) << r.action;
        }
    }
    // The last toggle left the page Black, so White here can only come from the direct onSwitchOn
    // call in the final row.
    EXPECT_EQ(run.form->page().color(), colors::White);
}

// The handlers paint the container of the panel, which is whatever object was passed as into, here
// the room.
TEST(LightSwitchTest, PastedElsewhereItPaintsItsOwnContainer) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Other", 4000, 3000);
    Object& room = form.page().add(Kind::Box, "room", {100, 100, 2000, 1500}, boxLook(colors::Grey));
    addLightSwitch(room, {50, 50});
    form.open();
    EXPECT_EQ(room.color(), colors::White);
    // No code here colours the page, so a change would mean that a handler painted beyond the
    // room.
    EXPECT_EQ(form.page().color(), colors::Transparent);
    form.click(form.resolve(room, "testOnSwitch")->absoluteRect().centre());
    EXPECT_EQ(room.color(), colors::Black);
    EXPECT_FALSE(form.invoke(*form.resolve(room, "testModeSwitch"), "getState", {}).asLogical());
}

}  // namespace
}  // namespace tabulon
