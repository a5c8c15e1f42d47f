// What an event method learns of its event: the mouse's point relative to
// the method's object through a press, its drags and its release, and the
// key of a keyPress, which walks outward from the key focus.

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "engine/call.h"
#include "engine/look.h"
#include "engine/testing/recorded_form.h"

namespace tabulon {
namespace {

// Joins the two coordinates with a comma, so a point of x 50 and y 100 reads "50,100", the form
// the expected strings below use.
std::string pointText(Point p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// page
//   track (Box 1000,1000 at 100,100)    mouse methods, logging what they see
//     thumb (Box 100,200 at 0,0)
//   entry (Field)                        a one-line entry
//   knobA, knobB (pressable boxes)       two tab stops
class EventTest : public ::testing::Test, protected testing::RecordedForm {
protected:
    EventTest() : RecordedForm("Events", 3000, 3000) {}
    Object& track = page.add(Kind::Box, "track", {100, 100, 1000, 1000}, boxLook(colors::White));
    // Declared after the track because members are initialised in declaration order and the thumb
    // is added through the track reference.
    Object& thumb = track.add(Kind::Box, "thumb", {0, 0, 100, 200});
    Object& entry = page.add(Kind::Field, "entry", {100, 1500, 1000, 300});
    Object& knobA = page.add(Kind::Box, "knobA", {100, 2000, 200, 200});
    Object& knobB = page.add(Kind::Box, "knobB", {500, 2000, 200, 200});
    std::string log;

    // Gives `o` one logging method for each of the four events. The subject is logged, not the
    // method's own object, so "mouseDown(thumb)" from a method on the track shows that the event
    // was sent to the thumb and walked outward.
    void logMouse(Object& o) {
        for (Event e : {Event::MouseDown, Event::MouseDrag, Event::MouseUp, Event::MouseClick})
            o.method(eventName(e), [this, e](Call& c) {
                log += std::string(eventName(e)) + "(" + c.subject().name() + ") " + pointText(c.mousePoint()) + "; ";
                return Value();
            });
    }
};

// The track alone has methods, yet each line names the thumb. The thumb lies at the track's
// corner, (100, 100) in the form, so the press at (150, 200) reads 50,100, and a drag to (1500,
// 50) reads 1400,-50.
TEST_F(EventTest, APressReportsItsPointsThroughItsDragsToTheRelease) {
    logMouse(track);
    struct Row {
        const char* name;
        std::vector<Point> moves;  // in form twips, after a press on the thumb's centre (150, 200)
        Point release;
        const char* expected;
    };
    const Row rows[] = {
        {"a click", {}, {150, 200}, "mouseDown(thumb) 50,100; mouseUp(thumb) 50,100; mouseClick(thumb) 50,100; "},
        {"a drag within the thumb", {{160, 200}, {170, 210}}, {170, 210},
         "mouseDown(thumb) 50,100; mouseDrag(thumb) 60,100; mouseDrag(thumb) 70,110; mouseUp(thumb) 70,110; "
         "mouseClick(thumb) 70,110; "},
        // The thumb keeps the mouse beyond the track; no click where it was not released.
        {"a drag out of the track", {{600, 200}, {1500, 50}}, {1500, 50},
         "mouseDown(thumb) 50,100; mouseDrag(thumb) 500,100; mouseDrag(thumb) 1400,-50; mouseUp(thumb) 1400,-50; "},
        {"released on the track beside the thumb", {{600, 200}}, {600, 200},
         "mouseDown(thumb) 50,100; mouseDrag(thumb) 500,100; mouseUp(thumb) 500,100; "},
    };
    for (const Row& r : rows) {
        log.clear();
        form.mouseDown(Point{150, 200});
        for (Point p : r.moves) form.mouseMove(p);
        form.mouseUp(r.release);
        EXPECT_EQ(log, r.expected) << r.name;
    }
    log.clear();
    // The last release cleared the pressed object, so this move has nothing to send a mouseDrag
    // to.
    form.mouseMove(Point{160, 200});  // no button held
    EXPECT_EQ(log, "");
}

// With methods on both objects the nearest one answers and the walk stops there, so each event is
// logged once. The thumb ends at x 200 in the form, so the release at 250 lands on the track and
// no mouseClick follows.
TEST_F(EventTest, TheThumbsOwnMethodSeesThePointFromItsOwnCorner) {
    logMouse(track);
    logMouse(thumb);
    form.mouseDown(Point{150, 200});
    form.mouseMove(Point{250, 200});
    form.mouseUp(Point{250, 200});
    EXPECT_EQ(log, "mouseDown(thumb) 50,100; mouseDrag(thumb) 150,100; mouseUp(thumb) 150,100; ");
}

// The page and the track both answer keyPress, so the prefix in the log tells which of them the
// outward walk met first. An empty log means the active object used the key itself and no keyPress
// was sent.
TEST_F(EventTest, KeysNothingTakesWalkOutwardFromTheKeyFocusAsKeyPress) {
    page.method("keyPress", [this](Call& c) {
        log += "page(" + c.subject().name() + ") " + std::string(c.keyName()) + (c.eventInfo()->shift ? "+shift" : "") + "; ";
        return Value();
    });
    track.method("keyPress", [this](Call& c) {
        log += "track(" + c.subject().name() + ") " + std::string(c.keyName()) + "; ";
        return Value();
    });
    struct Row {
        const char* name;
        Object* focus;
        Key key;
        Selecting how;
        const char* expected;
    };
    const Row rows[] = {
        {"the nearest container's method", &thumb, Key::Up, Selecting::No, "track(thumb) Up; "},
        {"Escape too", &thumb, Key::Escape, Selecting::No, "track(thumb) Escape; "},
        {"further out from elsewhere", &entry, Key::Up, Selecting::No, "page(entry) Up; "},
        {"with Shift", &knobA, Key::PageDown, Selecting::Yes, "page(knobA) PageDown+shift; "},
        {"the entry takes its editing keys", &entry, Key::Left, Selecting::No, ""},
        {"and Backspace with nothing before the cursor", &entry, Key::Backspace, Selecting::No, ""},
    };
    for (const Row& r : rows) {
        log.clear();
        // Moves the active object and the key focus together, so the row's object is the first
        // that may use the key and the one a keyPress starts from.
        form.setActive(*r.focus);
        form.key(r.key, r.how);
        EXPECT_EQ(log, r.expected) << r.name;
    }
}

// The two knobs are boxes, which become tab stops and answer Space and Enter because each has a
// mouseDown method of its own. The method on the page hears their keys by the outward walk, and
// its answer decides whether the usual meaning follows.
TEST_F(EventTest, TabSpaceAndEnterKeepTheirMeaningUnlessAKeyPressTakesThem) {
    int presses = 0;
    knobA.method("mouseDown", [&](Call&) { ++presses; return Value(); });
    knobB.method("mouseDown", [&](Call&) { ++presses; return Value(); });
    // Hides the engine's own Answer type inside this test.
    enum class Answer { Nothing, True, DoDefaultThenTrue, False };
    Answer answer = Answer::Nothing;
    page.method("keyPress", [&](Call& c) {
        switch (answer) {
            case Answer::Nothing: return Value();
            case Answer::True: return Value(true);
            // Runs the usual meaning from within the method. Answering True afterwards keeps it
            // from running again, so Tab goes from knobA to knobB and no further.
            case Answer::DoDefaultThenTrue: c.doDefault(); return Value(true);
            case Answer::False: return Value(false);
        }
        return Value();
    });
    struct Row {
        const char* name;
        Key key;
        Answer answer;
        Object* focusAfter;
        int pressesAfter;
    };
    const Row rows[] = {
        {"Tab moves on", Key::Tab, Answer::Nothing, &knobB, 0},
        {"Tab taken stays", Key::Tab, Answer::True, &knobA, 0},
        {"Tab with False moves on", Key::Tab, Answer::False, &knobB, 0},
        {"Tab whose method ran it first moves once", Key::Tab, Answer::DoDefaultThenTrue, &knobB, 0},
        {"BackTab taken stays", Key::BackTab, Answer::True, &knobA, 0},
        {"Space presses", Key::Space, Answer::Nothing, &knobA, 1},
        {"Space taken presses nothing", Key::Space, Answer::True, &knobA, 0},
        {"Enter presses", Key::Enter, Answer::Nothing, &knobA, 1},
        {"Enter taken presses nothing", Key::Enter, Answer::True, &knobA, 0},
    };
    for (const Row& r : rows) {
        // The method must answer nothing while Tab walks back to knobA. With True left from the
        // row before, each Tab would be taken and the loop would never end.
        answer = Answer::Nothing;
        while (form.keyFocus() != &knobA) form.key(Key::Tab);
        presses = 0;
        answer = r.answer;
        form.key(r.key);
        EXPECT_EQ(form.keyFocus(), r.focusAfter) << r.name;
        EXPECT_EQ(presses, r.pressesAfter) << r.name;
    }
}

// Each method here asks for what its event does not carry: keyPress for a point, mouseDown for a
// key, and a custom method for a point with no event at all.
TEST_F(EventTest, ThePointAndTheKeyAreReadOnlyInTheirOwnEvents) {
    track.method("whereAmI", [](Call& c) { return Value(pointText(c.mousePoint())); });
    track.method("keyPress", [](Call& c) { return Value(pointText(c.mousePoint())); });
    track.method("mouseDown", [](Call& c) { return Value(std::string(c.keyName())); });
    try {
        // A direct call lets the error out to the caller, so it can be caught here, unlike the two
        // errors raised inside events below.
        form.invoke(track, "whereAmI", {});
        FAIL() << "a custom method has no mouse point";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.code(), ErrorCode::erPropertyGet);
    }
    // Inside events the error is shown and the form goes on.
    form.setActive(thumb);
    form.key(Key::Up);
    // The point (500, 500) is on the track but outside the thumb, and brings the second error,
    // from mouseDown asking for a key name.
    form.click(Point{500, 500});
    const std::string shown = out.str();
    // Text at position 0, two line ends in all and a second match after a line end together show
    // that the output is one such error for each event.
    EXPECT_EQ(shown.find("0 error erPropertyGet"), 0u) << shown;
    EXPECT_EQ(std::count(shown.begin(), shown.end(), '\n'), 2) << shown;
    EXPECT_NE(shown.find("\n0 error erPropertyGet"), std::string::npos) << shown;
}

// The driver's key names, the window's and a keyPress method's are one table.
TEST(EventTableTest, EveryEventAndKeyHasOneNameThatFindsItBack) {
    for (Event e : allEvents()) {
        ASSERT_FALSE(eventName(e).empty());
        // Two events sharing a name would fail here, since the lookup can give back just one of
        // them.
        EXPECT_EQ(eventNamed(foldName(eventName(e))), e) << eventName(e);
    }
    for (Key k : allKeys()) {
        ASSERT_FALSE(keyName(k).empty());
        EXPECT_EQ(keyNamed(foldName(keyName(k))), k) << keyName(k);
    }
    // A name outside the table must give an empty result, not some default event or key.
    EXPECT_FALSE(eventNamed("setNewReading"));
    EXPECT_FALSE(keyNamed("F13"));
}

}  // namespace
}  // namespace tabulon
