// The keyboard on the samples page: Tab walks the stops in page order, Space
// and Enter press what has the key focus as a click would, and a button with
// the key focus leaves `active` where the user was.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>

#include "form/sample_table.h"
#include "form/testing/catalogue_fixture.h"
#include "form/testing/form_fixture.h"

namespace tabulon {
namespace {

using testing::FormRun;

std::string focusName(const Object& f) { return f.kind() == Kind::Button ? "\"" + f.labelText() + "\"" : f.describe(); }

std::string focusName(const Form& form) { return form.keyFocus() ? focusName(*form.keyFocus()) : "(none)"; }

// The stops of one sample pasted alone, as Tab reaches them.
std::vector<std::string> stopsOfSample(std::string_view kind) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "alone", 9600, 6000);
    findSample(kind)->add(form.page(), Paste{{0, 0}, std::nullopt});
    std::vector<std::string> names;
    for (Object* o : form.tabStops()) names.push_back(focusName(*o));
    return names;
}

// A stop as its sample knows it: its path from the sample's outer object,
// which reads the same wherever the sample is pasted.
std::string stopInSample(const Object& stop, const Object& outer) {
    const std::string name = focusName(stop), at = outer.describe();
    if (name == at) return "(the sample's outer object)";
    return name.starts_with(at + "/") ? name.substr(at.size() + 1) : name;
}

// The stops of one sample pasted alone, each as its sample knows it.
std::vector<std::string> stopsInSampleAlone(std::string_view kind) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "alone", 9600, 6000);
    const Object& outer = findSample(kind)->add(form.page(), Paste{{0, 0}, std::nullopt});
    std::vector<std::string> names;
    for (Object* o : form.tabStops()) names.push_back(stopInSample(*o, outer));
    return names;
}

// The sample whose pasted outer object holds `o`, or null.
const Object* sampleOf(const Object& o) {
    for (const Object* c = &o; c; c = c->container())
        if (!c->control().empty()) return c;
    return nullptr;
}

const Sample& sampleNamed(const std::string& control) {
    for (const Sample& s : samples())
        if (control == s.entry.name) return s;
    ADD_FAILURE() << "no sample is named " << control;
    return samples().front();
}

// Whether `later`, reached after `earlier`, reads before it: above it in a
// column they share, or left of it in a row they share.
bool readsBefore(const Rect& later, const Rect& earlier) {
    const bool shareColumn = later.x < earlier.x + earlier.w && earlier.x < later.x + later.w;
    const bool shareRow = later.y < earlier.y + earlier.h && earlier.y < later.y + later.h;
    return (shareColumn && later.y + later.h <= earlier.y) || (shareRow && later.x + later.w <= earlier.x);
}

// The samples page's stops, checked against the rule Tab follows there:
// every stop belongs to a sample, each sample's stops come together and in
// the order the sample gives them pasted alone, every sample of the table
// that has stops is reached, and no sample reads before one reached ahead of
// it. A sample added to the table but not to the page, placed across another
// or stopping outside its outer object breaks it.
std::vector<std::string> samplesPageStops(FormRun& run) {
    std::vector<std::string> stops;
    std::vector<const Object*> reached;  // the samples in the order Tab reaches them
    for (const Object* o : run.form->tabStops()) {
        stops.push_back(focusName(*o));
        const Object* sample = sampleOf(*o);
        if (!sample) {
            ADD_FAILURE() << "the stop " << stops.back() << " belongs to no sample";
            continue;
        }
        if (!reached.empty() && reached.back() == sample) continue;
        if (std::find(reached.begin(), reached.end(), sample) != reached.end())
            ADD_FAILURE() << "the stops of " << sample->control() << " are not together: " << stops.back()
                          << " comes after another sample's";
        reached.push_back(sample);
    }
    for (const Sample& s : samples()) {
        const std::vector<std::string> alone = stopsInSampleAlone(s.kind);
        const auto at = std::find_if(reached.begin(), reached.end(),
                                     [&](const Object* r) { return r->control() == s.entry.name; });
        if (at == reached.end()) {
            EXPECT_TRUE(alone.empty()) << s.kind << " has stops but Tab never reaches it on the samples page";
            continue;
        }
        std::vector<std::string> onPage;
        for (const Object* o : run.form->tabStops())
            if (sampleOf(*o) == *at) onPage.push_back(stopInSample(*o, **at));
        EXPECT_EQ(onPage, alone) << s.kind << " on the page and pasted alone";
    }
    for (std::size_t i = 0; i < reached.size(); ++i)
        for (std::size_t j = i + 1; j < reached.size(); ++j)
            EXPECT_FALSE(readsBefore(reached[j]->absoluteRect(), reached[i]->absoluteRect()))
                << sampleNamed(reached[j]->control()).kind << " reads before " << sampleNamed(reached[i]->control()).kind
                << " but Tab reaches it later";
    return stops;
}

// The columns of the catalogue's table as the table defines them, less its key.
std::vector<std::string> catalogueColumns(const std::string& file) {
    testing::Peer peer(file);
    std::vector<std::string> columns;
    std::istringstream rows(peer.rows("SELECT name FROM pragma_table_info('CTLLIST') WHERE pk = 0 ORDER BY cid"));
    for (std::string c; std::getline(rows, c);) columns.push_back(c);
    return columns;
}

// Tab follows each page as it reads. The samples page keeps the rule above;
// on the catalogue the column of fields comes before the navigator beside it.
struct TabOrderCase {
    const char* name;
    std::function<std::unique_ptr<FormRun>(const std::string& file)> open;
    // The stops Tab must walk, having checked that they are the right ones.
    std::function<std::vector<std::string>(FormRun& run, const std::string& file)> stops;
};

std::vector<std::string> stopNames(const FormRun& run) {
    std::vector<std::string> stops;
    for (const Object* o : run.form->tabStops()) stops.push_back(focusName(*o));
    return stops;
}

const TabOrderCase kTabOrders[] = {
    {"samples", [](const std::string&) { return std::make_unique<FormRun>(); },
     [](FormRun& run, const std::string&) { return samplesPageStops(run); }},
    {"catalogue", [](const std::string& file) { return std::make_unique<testing::CatalogueRun>(file); },
     [](FormRun& run, const std::string& file) {
         std::vector<std::string> expected = catalogueColumns(file);
         const std::vector<std::string> navigator = stopsOfSample("recordNavigator");
         expected.insert(expected.end(), navigator.begin(), navigator.end());
         EXPECT_EQ(stopNames(run), expected);
         return expected;
     }},
};

class TabOrderTest : public ::testing::TestWithParam<TabOrderCase> {};

TEST_P(TabOrderTest, TabWalksThePageInReadingOrderAndBackTabWalksBack) {
    testing::TempDir dir;
    const std::string file = dir.file("catalogue.db");
    std::unique_ptr<FormRun> opened = GetParam().open(file);
    FormRun& run = *opened;
    const std::vector<std::string> expected = GetParam().stops(run, file);
    ASSERT_FALSE(expected.empty());
    // Tab goes on from where the key focus is as the form opens (the catalogue starts in Name).
    std::vector<std::string> walk = expected;
    const auto at = std::find(walk.begin(), walk.end(), focusName(*run.form));
    if (at != walk.end()) std::rotate(walk.begin(), at + 1, walk.end());
    std::vector<std::string> forward, backward;
    for (std::size_t i = 0; i < walk.size(); ++i) {
        run.form->key(Key::Tab);
        forward.push_back(focusName(*run.form));
    }
    EXPECT_EQ(forward, walk);
    run.form->key(Key::Tab);
    EXPECT_EQ(focusName(*run.form), walk.front()) << "Tab wraps round";
    for (std::size_t i = 0; i < walk.size(); ++i) {
        run.form->key(Key::BackTab);
        backward.insert(backward.begin(), focusName(*run.form));
    }
    EXPECT_EQ(backward, walk);
}

INSTANTIATE_TEST_SUITE_P(Forms, TabOrderTest, ::testing::ValuesIn(kTabOrders),
                         [](const auto& info) { return std::string(info.param.name); });

// Reading order in a layout of its own: a row of two boxes over a tall box
// beside a column of three.
TEST(KeyboardTest, ReadingOrderPartsRowsFirstThenColumns) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "layout", 6000, 6000);
    auto field = [&](const char* name, Rect r) { form.page().add(Kind::Field, name, r); };
    field("tall", {3000, 1000, 1000, 3000});  // beside the column, starting level with its first
    field("c", {0, 3000, 2000, 300});
    field("b", {0, 2000, 2000, 300});
    field("a", {0, 1000, 2000, 300});
    field("right", {3000, 0, 1000, 500});
    field("left", {0, 0, 1000, 500});
    std::vector<std::string> order;
    for (Object* o : form.tabStops()) order.push_back(o->name());
    EXPECT_EQ(order, (std::vector<std::string>{"left", "right", "a", "b", "c", "tall"}));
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
    tabTo(run, "fruitBasket");  // the list, which becomes active
    run.form->key(Key::BackTab);  // Sort, at the foot of the buttons beside the list
    run.form->key(Key::BackTab);
    run.form->key(Key::BackTab);
    run.form->key(Key::BackTab);  // Add
    ASSERT_EQ(focusName(*run.form), "\"Add\"");
    EXPECT_EQ(&run.form->active(), &run.find("fruitBasket"));
    run.form->typeText("x");
    run.form->key(Key::Up);
    EXPECT_EQ(run.run("show fruit.value\nshow fruitBasket.list.selection\n"),
              "0 fruit.value = \"Kiwi\"\n0 fruitBasket.list.selection = 0\n");
    run.form->key(Key::BackTab);  // back in fruit, which is active again
    EXPECT_EQ(&run.form->active(), &run.find("fruit"));
    run.form->key(Key::Tab);  // Add
    run.form->key(Key::Space);
    EXPECT_EQ(run.run("show fruitBasket.list.items\n"),
              "0 fruitBasket.list.items = [\"Apples\", \"Bananas\", \"Oranges\", \"Kiwi\"]\n");
    EXPECT_EQ(&run.form->active(), &run.find("fruit"));
}

// A basket button Tab reaches writes its hint on the status line as the
// pointer entering it would, clears it as Tab leaves, and keeps it for its
// tooltip; a button without a hint says nothing.
TEST(KeyboardTest, AButtonTabReachesShowsItsHint) {
    FormRun run;
    tabTo(run, "fruit");
    run.out.str("");
    run.form->key(Key::Tab);
    ASSERT_EQ(focusName(*run.form), "\"Add\"");
    const std::string shown = run.out.str();
    ASSERT_EQ(shown.rfind("0 status \"", 0), 0u) << shown;
    const std::string hint = shown.substr(10, shown.size() - 12);
    EXPECT_FALSE(hint.empty());
    const Object& button = *run.form->keyFocus();
    EXPECT_EQ(button.hint(), hint) << "kept for the tooltip";
    run.out.str("");
    run.form->key(Key::Tab);  // Remove: the hint of Add goes, Remove's comes
    const std::string next = run.out.str();
    EXPECT_NE(next.find("0 status \"\"\n"), std::string::npos) << next;
    EXPECT_NE(next.find("0 status \"" + run.form->keyFocus()->hint() + "\""), std::string::npos) << next;

    // The pointer's hint is the same one.
    EXPECT_EQ(run.run("hover \"Add\"\n"), "0 status \"" + hint + "\"\n");

    FormRun other;
    tabTo(other, "\"Start Detector\"");
    EXPECT_EQ(other.out.str().find("status"), std::string::npos) << "Start Detector gives no hint";
}

TEST(KeyboardTest, TheDriversKeysDoTheSame) {
    FormRun run;
    // Tab to the switch's knob and press it; Tab on to one past Start Detector, and back.
    const std::vector<Object*> stops = run.form->tabStops();
    const auto stop = [&](const char* name) {
        return std::find_if(stops.begin(), stops.end(), [&](const Object* o) { return focusName(*o) == name; });
    };
    const auto knob = stop("testOnSwitch"), start = stop("\"Start Detector\"");
    ASSERT_NE(knob, stops.end());
    ASSERT_NE(start, stops.end());
    std::string toKnob, tabs;
    for (auto i = stops.begin(); i <= knob; ++i) toKnob += "key tab\n";
    for (auto i = knob; i != start; i = i + 1 == stops.end() ? stops.begin() : i + 1) tabs += "key tab\n";
    EXPECT_EQ(run.run(toKnob + "key space\nshow page.color\n" + tabs + "key tab\nkey backtab\nkey enter\nwait 100\n"
                      "call intensityMeter.getIntensity()\nshow active.color\n"),
              "0 tone 50 10\n0 page.color = Black\n100 = 0\n100 active.color = White\n")
        << run.err.str();
    // active is the basket's entry field (white), which Tab passed after Start Detector.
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
