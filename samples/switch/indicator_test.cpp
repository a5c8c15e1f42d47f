// The indicator button, walked through its state table.

#include <gtest/gtest.h>

#include "engine/call.h"
#include "engine/look.h"
#include "form/testing/form_fixture.h"
#include "samples/switch/indicator.h"

namespace tabulon {
namespace {

using testing::FormRun;

// The rows share one form, so each click starts from the flag the row before left: False, True,
// False, True, False. Reordering or dropping a click row shifts the expected results after it.
TEST(IndicatorButtonTest, WalksItsStateTable) {
    FormRun run;
    struct Row {
        const char* action;
        const char* transcript;
        bool state;
        Color lamp;
    };
    const Row rows[] = {
        {"", "", false, colors::Green},  // as opened
        {"click \"Recalc\"", "0 tone 2000 50\n", true, colors::Red},
        {"click \"Recalc\"", "0 tone 2000 50\n", false, colors::Green},
        {"click diode", "0 tone 2000 50\n", true, colors::Red},  // the lamp is on the button's face
        {"click @1700,3500", "0 tone 2000 50\n", false, colors::Green},  // so is the label
    };
    for (const Row& r : rows) {
        EXPECT_EQ(run.run(r.action), r.transcript) << r.action;
        EXPECT_EQ(run.status, 0) << r.action << ": " << run.err.str();
        // The flag and the button's own value are separate: pushButton sets value back to False on
        // a click, so value must read False even in rows where getState gives True.
        EXPECT_EQ(run.run("call \"Recalc\".getState()\nshow \"Recalc\".value\n"),
                  std::string("0 = ") + (r.state ? "True" : "False") + "\n0 \"Recalc\".value = False\n")
            << r.action;
        // The lamp's colour is set apart from the flag, so getState alone would not show the two
        // out of step.
        EXPECT_EQ(run.find("diode").color(), r.lamp) << r.action;
    }
}

TEST(IndicatorButtonTest, TwoOnOneFormKeepTheirOwnFlags) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Other", 4000, 3000);
    Object& left = addIndicatorButton(form.page(), {100, 100});
    Object& right = addIndicatorButton(form.page(), {2000, 100});
    form.open();
    // Relative to the page, the right button spans x 2000 to 3230 and the left one 100 to 1330, so
    // this click can only reach the right one.
    form.click(right.absoluteRect().centre());
    EXPECT_EQ(out.str(), "0 tone 2000 50\n");
    EXPECT_FALSE(form.invoke(left, "getState", {}).asLogical());
    EXPECT_TRUE(form.invoke(right, "getState", {}).asLogical());
    // Both lamps are called diode, so the search starts from the button whose lamp is meant.
    EXPECT_EQ(form.resolve(left, "diode")->color(), colors::Green);
    EXPECT_EQ(form.resolve(right, "diode")->color(), colors::Red);
}

}  // namespace
}  // namespace tabulon
