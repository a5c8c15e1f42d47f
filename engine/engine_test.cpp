// The engine's rules: names, method lookup, events, timers, modal boxes and errors.

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <sstream>

#include "engine/call.h"
#include "engine/look.h"
#include "engine/script/recording_host.h"
#include "engine/testing/recorded_form.h"

namespace tabulon {
namespace {

// A small tree:
//   page
//     outer (Box)            defines whoAmI, greet; variable counter
//       a (Box "shared")
//         leaf (Box)
//       b (Box "target")
//     other (Box)
//       shared (Box)         a second object named "shared", farther away
class EngineTest : public ::testing::Test, protected testing::RecordedForm {
protected:
    // The base holds the form and its page, so both exist before the member initializers below
    // run. Those run in declaration order, so an object must be declared after the container it is
    // added to.
    EngineTest() : RecordedForm("Test", 1000, 1000) {}
    // Places are relative to the container. outer and Shared both sit at 0,0, so leaf covers 10 to
    // 30 on the page in both directions, which is why the clicks at 15,15 further down land on it.
    Object& outer = page.add(Kind::Box, "outer", {0, 0, 500, 500}, boxLook(colors::White));
    // Written with a capital here and in lower case under other. Lookups must treat the two
    // spellings as one name, while logs and name() give each as it was written.
    Object& a = outer.add(Kind::Box, "Shared", {0, 0, 100, 100});
    Object& leaf = a.add(Kind::Box, "leaf", {10, 10, 20, 20});
    Object& b = outer.add(Kind::Box, "target", {200, 0, 100, 100});
    Object& other = page.add(Kind::Box, "other", {600, 0, 300, 300});
    Object& otherShared = other.add(Kind::Box, "shared", {0, 0, 50, 50});
};

// A lookup goes through the start object's own subtree, then that of each container outward. From
// target, "shared" is thus the one in outer, because outer's subtree is searched before the
// page's, which also holds other/shared.
TEST_F(EngineTest, NamesResolveInsideOutAndIgnoreCase) {
    struct Row {
        const char* name;
        Object* from;
        const char* lookup;
        Object* expected;
    };
    const Row rows[] = {
        {"own subtree first", &leaf, "LEAF", &leaf},
        {"case does not matter", &outer, "sHaReD", &a},
        {"nearest container's subtree wins", &b, "shared", &a},
        {"farther containers after", &otherShared, "shared", &otherShared},
        {"sibling subtree through container", &leaf, "target", &b},
        {"outward to the page", &leaf, "other", &other},
        {"container word", &leaf, "container", &a},
        {"self word", &leaf, "self", &leaf},
        {"page word", &leaf, "page", &page},
        {"unknown", &leaf, "nobody", nullptr},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(form.resolve(*r.from, r.lookup), r.expected) << r.name;
        // The same question again must give the same answer once the first may have been
        // remembered, and that includes the miss for "nobody".
        EXPECT_EQ(form.resolve(*r.from, r.lookup), r.expected) << r.name << " (cached)";
    }
    // A new object drops cached resolutions.
    Object& nearer = b.add(Kind::Box, "shared", {0, 0, 1, 1});
    // The table above has already resolved "shared" from target to the one in outer. That answer
    // is now stale, since target's own subtree comes first.
    EXPECT_EQ(form.resolve(b, "shared"), &nearer);
}

// A path looks for each name after a '/' only inside the object before it.
TEST_F(EngineTest, PathsResolveEachNameInsideTheOneBefore) {
    // The start object matters for the first name alone. "other/shared" from leaf first finds
    // other by walking outward, then searches downward inside other, so leaf's own container named
    // Shared is not considered.
    struct Row {
        const char* lookup;
        Object* from;
        Object* expected;
    };
    // A name after a slash may lie at any depth, but must be strictly below the object before it.
    // An empty name, from a leading, trailing or doubled slash, makes the whole path resolve to
    // nothing.
    const Row rows[] = {
        {"other/shared", &leaf, &otherShared},     // not the nearer Shared
        {"outer/shared", &otherShared, &a},        // not the nearer one either
        {"outer/shared/LEAF", &page, &leaf},
        {"page/other/shared", &leaf, &otherShared},
        {"container/leaf", &leaf, &leaf},
        {"other/leaf", &page, nullptr},            // leaf is not inside other, though in reach of it
        {"outer/outer", &page, nullptr},           // the object itself is not inside itself
        {"leaf/leaf", &page, nullptr},
        {"outer/", &page, nullptr},
        {"outer//leaf", &page, nullptr},
        {"/leaf", &page, nullptr},
        {"nobody/leaf", &page, nullptr},
    };
    for (const Row& r : rows) EXPECT_EQ(form.resolve(*r.from, std::string_view(r.lookup)), r.expected) << r.lookup;

    // findIt is defined on outer and invoked on target, so this goes through method lookup as well
    // as path lookup. A path that fails raises an error here, where resolve() returns null.
    outer.method("findIt", {{"path", Type::String}}, Type::String,
                 [](Call& c) { return Value(c.find(c.argString(0)).describe()); });
    EXPECT_EQ(form.invoke(b, "findIt", {Value("other/shared")}).asString(), "shared");
    try {
        form.invoke(b, "findIt", {Value("other/leaf")});
        FAIL() << "other/leaf is nothing";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.code(), ErrorCode::erNoSuchObject);
        // The message names the step that failed and the object it was searched in, not the whole
        // path: other was found, leaf inside it was not.
        EXPECT_STREQ(e.what(), "No object named leaf is inside other");
    }
    // A renamed object is found by its new name at once.
    b.setName("renamed");
    EXPECT_EQ(form.resolve(page, std::string_view("outer/renamed")), &b);
    EXPECT_EQ(form.resolve(page, std::string_view("target")), nullptr);
}

// Ids made once by intern() must behave like names given as text: they ignore case, find variables
// and methods through containers, and raise the same error on a miss.
TEST_F(EngineTest, InternedNamesFindCallAndMissLikeWrittenOnes) {
    outer.declare("counter", Type::SmallInt);
    outer.method("bump", {}, Type::String, [](Call& c) {
        // These are static, so the names are interned on the first run of the method and the ids
        // are reused after that. "TARGET" must still find the object written as target.
        static const NameId counter = intern("counter"), target = intern("TARGET"), whoIs = intern("whoIs");
        c.set(counter, Value(7));  // converted to the declared SmallInt
        // The result joins two checks. The type shows that set() converted the 7 to the declared
        // type, and the name shows that whoIs, found on outer, ran with target as its subject.
        return Value(std::string(typeName(c.var(counter).type())) + " " + c.call(c.find(target), whoIs).asString());
    });
    // Defined after bump, whose body calls it. That works because the method is looked up when
    // bump runs, not when it is defined.
    outer.method("whoIs", {}, Type::String, [](Call& c) { return Value(c.subject().name()); });
    EXPECT_EQ(form.invoke(leaf, "bump", {}).asString(), "SmallInt target");
    outer.method("miss", [](Call& c) {
        static const NameId nobody = intern("NoSuchThing");
        c.find(nobody);
        return Value();
    });
    outer.method("missVar", [](Call& c) { return c.var(intern("noSuchVar")); });
    // A miss is named as the name was first written.
    for (const char* m : {"miss", "missVar"}) {
        try {
            form.invoke(outer, m, {});
            ADD_FAILURE() << m << " found something";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.code(), ErrorCode::erNoSuchObject);
            EXPECT_NE(std::string(e.what()).find(std::string(m) == "miss" ? "named NoSuchThing " : "variable noSuchVar "),
                      std::string::npos)
                << e.what();
        }
    }
}

// self is the object that defines the method, subject the one it was invoked on, and container is
// self's container. For whoAmI invoked on leaf these are outer, leaf and page; leaf's own
// container would have been Shared.
TEST_F(EngineTest, CustomMethodsAreFoundThroughContainersWithSelfSubjectContainer) {
    outer.method("whoAmI", {}, Type::String, [](Call& c) {
        return Value(c.self().name() + "/" + c.subject().name() + "/" + c.container().describe());
    });
    outer.method("greet", {{"who", Type::String}}, Type::String, [](Call& c) {
        return c.call("whoAmI").asString() + " hello " + c.argString(0);
    });
    EXPECT_EQ(form.invoke(leaf, "whoAmI", {}).asString(), "outer/leaf/page");
    EXPECT_EQ(form.invoke(outer, "greet", {Value("you")}).asString(), "outer/outer/page hello you");
    // The search for a method goes outward through containers, not sideways: outer is a sibling of
    // other, so its methods are out of reach and the call throws.
    EXPECT_THROW(form.invoke(other, "whoAmI", {}), EngineError);
    // A nearer definition hides the container's.
    a.method("whoAmI", {}, Type::String, [](Call&) { return Value("a's own"); });
    EXPECT_EQ(form.invoke(leaf, "whoAmI", {}).asString(), "a's own");
}

// Arguments left out arrive as unassigned values instead of failing the call. Those given are
// converted to the declared types before the body runs, so 40000 is refused for a SmallInt, which
// ends at 32767. More arguments than parameters is an error too.
TEST_F(EngineTest, ArgumentsAreConvertedAndUnassignedUntilWritten) {
    outer.method("probe", {{"n", Type::SmallInt}, {"s", Type::String}}, Type::String, [](Call& c) {
        return Value(std::string(c.arg(0).isAssigned() ? "n" : "-") + (c.arg(1).isAssigned() ? "s" : "-"));
    });
    EXPECT_EQ(form.invoke(outer, "probe", {}).asString(), "--");
    EXPECT_EQ(form.invoke(outer, "probe", {Value(7)}).asString(), "n-");
    EXPECT_EQ(form.invoke(outer, "probe", {Value(7), Value("x")}).asString(), "ns");
    EXPECT_THROW(form.invoke(outer, "probe", {Value(40000)}), EngineError);          // out of SmallInt
    EXPECT_THROW(form.invoke(outer, "probe", {Value(1), Value(""), Value(2)}), EngineError);  // too many

    outer.declare("counter", Type::LongInt);
    // A call made by hand on leaf reaches the variable declared two containers up, on outer.
    // Declaring gives it a type but no value; the write then converts 2.9 to LongInt, which drops
    // the fraction and leaves 2.
    Call c(form, leaf, leaf, {});
    EXPECT_FALSE(c.var("counter").isAssigned());
    c.set("counter", Value(2.9));
    EXPECT_EQ(c.var("counter").type(), Type::LongInt);
    EXPECT_EQ(c.var("counter").asLongInt(), 2);
}

// The built-in handling runs after a method that has not called doDefault(), whichever way the
// method returns. Calling doDefault() runs it at that point, so the rest of the body already sees
// its effect.
TEST_F(EngineTest, BuiltInHandlingRunsExactlyOnce) {
    // The built-in handling of pushButton sets the button's value back to False.
    struct Row {
        const char* name;
        std::function<Value(Call&)> body;
        const char* expected;  // what the method saw of value, in order
    };
    std::string seen;
    auto look = [&](Call& c) { seen += c.self().value().asLogical() ? "T" : "F"; };
    const Row rows[] = {
        {"no doDefault", [&](Call& c) { look(c); return Value(); }, "T"},
        {"doDefault in the middle", [&](Call& c) { look(c); c.doDefault(); look(c); return Value(); }, "TF"},
        {"doDefault twice", [&](Call& c) { c.doDefault(); c.doDefault(); look(c); return Value(); }, "F"},
        {"early return", [&](Call& c) { look(c); if (seen.size() == 1) return Value(); look(c); return Value(); }, "T"},
    };
    for (const Row& r : rows) {
        Object& button = addButton(page, "", {0, 600, 100, 50}, {0, 0, 100, 50}, r.name);
        button.method("pushButton", r.body);
        seen.clear();
        // The value has to start as True: the built-in handling shows itself by setting it to
        // False, and from False there would be nothing to see.
        button.setValue(Value(true));
        form.deliver(button, Event::PushButton);
        EXPECT_EQ(seen, r.expected) << r.name;
        EXPECT_FALSE(button.value().asLogical()) << r.name << ": built-in ran";
        button.setVisible(false);
    }
}

// Each event makes its own search outward. A click on leaf gives mouseDown to outer, since Shared
// has no such method, but mouseClick to Shared. In both, the subject stays the object under the
// mouse.
TEST_F(EngineTest, MouseEventsBubbleToTheNearestContainerWithAMethod) {
    std::string log;
    outer.method("mouseDown", [&](Call& c) { log += "outer(" + c.subject().name() + ") "; return Value(); });
    a.method("mouseClick", [&](Call& c) { log += "a(" + c.subject().name() + ") "; return Value(); });
    form.click(leaf.absoluteRect().centre());
    EXPECT_EQ(log, "outer(leaf) a(leaf) ");
    log.clear();
    form.click(b.absoluteRect().centre());  // b has no mouseClick of its own or above it
    EXPECT_EQ(log, "outer(target) ");
    log.clear();
    leaf.setVisible(false);  // a hidden object is not under the mouse
    // The point is inside leaf's place, but with leaf hidden the object hit is Shared, which
    // therefore becomes the subject.
    form.click(Point{15, 15});
    EXPECT_EQ(log, "outer(Shared) a(Shared) ");
}

TEST_F(EngineTest, ButtonsGetPushButtonOnTheirLabelAndHoverAsOne) {
    Object& button = addButton(page, "", {0, 600, 300, 100}, {50, 25, 200, 50}, "Go");
    std::string log;
    for (const char* ev : {"pushButton", "mouseEnter", "mouseExit"})
        button.method(ev, [&log, ev](Call&) { log += std::string(ev) + " "; return Value(); });
    form.mouseMove(Point{5, 605});                         // the face
    // Moving from face to label must cause neither a mouseExit nor a second mouseEnter. The label
    // covers 50 to 250 by 625 to 675 on the page, so its centre is well inside the face.
    form.mouseMove(button.label()->absoluteRect().centre());  // the label: still the same button
    form.click(button.label()->absoluteRect().centre());
    form.mouseMove(Point{950, 950});                       // the page
    EXPECT_EQ(log, "mouseEnter pushButton mouseExit ");
    // Pressed on the button, released elsewhere: no push.
    log.clear();
    // The mouse was last over the page. The empty log therefore also says that a press by itself
    // does not report a mouseEnter.
    form.mouseDown(Point{5, 605});
    form.mouseUp(Point{950, 950});
    EXPECT_EQ(log, "");
}

TEST_F(EngineTest, OpenReachesEveryObjectOnceContainersFirst) {
    std::string log;
    // The methods are attached out of tree order on purpose, so the log shows that the order of
    // delivery comes from the tree. Shared and other have no open method, and outer's is not run
    // again on their behalf.
    for (Object* o : {&leaf, &outer, &otherShared, &b})
        o->method("open", [&log, o](Call&) { log += o->name() + " "; return Value(); });
    form.open();
    EXPECT_EQ(log, "outer leaf target shared ");
}

// Each due time is counted from the moment the timer was set, so ticks keep to a grid: 60, 120,
// 180 for one and 100, 200, 300 for the other. At 300 both are due, and Shared ticks before
// target.
TEST_F(EngineTest, TimersTickOnAbsoluteDueTimesInOrder) {
    std::string log;
    auto ticker = [&](Object& o) {
        o.method("timer", [&log, &o](Call& c) {
            log += std::to_string(c.form().host().now()) + ":" + o.name() + " ";
            return Value();
        });
    };
    ticker(a);
    ticker(b);
    a.setTimer(60);
    b.setTimer(100);
    auto advance = [&](std::int64_t until) {
        // Moves the clock from one due time to the next, so each tick is run exactly when due. A
        // negative due time ends the loop, and the clock is then left at the requested time.
        for (auto due = form.nextTimerDue(); due >= 0 && due <= until; due = form.nextTimerDue()) {
            host.setNow(due);
            form.runDueTimers();
        }
        host.setNow(until);
    };
    advance(300);
    EXPECT_EQ(log, "60:Shared 100:target 120:Shared 180:Shared 200:target 240:Shared 300:Shared 300:target ");

    // A second setTimer restarts from now; killTimer stops.
    log.clear();
    host.setNow(310);
    // Set at 310, so the grid becomes 370, 430, 490 and the next tick is due at 550.
    a.setTimer(60);
    b.killTimer();
    advance(500);
    EXPECT_EQ(log, "370:Shared 430:Shared 490:Shared ");

    // A late host gets one tick, not a burst, and keeps the original grid.
    log.clear();
    // Ticks at 550, 610, 670, 730 and 790 have all passed by now. They collapse into one, and the
    // next due time is 850 on the grid begun at 310, not 860, which would be counted from now.
    host.setNow(800);
    form.runDueTimers();
    EXPECT_EQ(log, "800:Shared ");
    EXPECT_EQ(form.nextTimerDue(), 850);
}

// A host whose question box takes 250 ms of the user's time and tries to
// deliver events while it is open.
class SlowUserHost : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    // Filled in after construction, because the form needs the host first. It must be set before a
    // question box can open.
    Form* form = nullptr;
    // Both calls happen while the asking method is still waiting for its answer. They stand for a
    // timer and a mouse that go on during a modal box.
    Answer msgQuestion(std::string_view, std::string_view, Answer) override {
        setNow(now() + 250);
        form->runDueTimers();
        form->click(Point{15, 15});
        return Answer::Yes;
    }
};

// The box opens at 100 and closes at 350. Neither the click nor the ticks due meanwhile may reach
// a method, during the box or afterwards, so the log holds no "down" and the next tick is at 400.
TEST(ModalBoxTest, NothingReachesAMethodWhileABoxIsOpenAndMissedTicksAreDropped) {
    std::ostringstream out;
    SlowUserHost host(out);
    Form form(host, "Test", 1000, 1000);
    host.form = &form;
    Object& box = form.page().add(Kind::Box, "box", {0, 0, 100, 100});
    std::string log;
    box.method("mouseDown", [&](Call&) { log += "down "; return Value(); });
    box.method("timer", [&](Call& c) {
        log += "tick@" + std::to_string(c.form().host().now()) + " ";
        if (log.find("asked") == std::string::npos) {
            // Written before the question is asked, so that a later tick does not ask again and
            // move the clock on by another 250.
            log += "asked ";
            c.msgQuestion("Q", "?");
        }
        return Value();
    });
    box.setTimer(100);
    host.setNow(100);
    form.runDueTimers();  // the tick asks; the user takes until 350
    EXPECT_EQ(log, "tick@100 asked ");
    EXPECT_EQ(form.nextTimerDue(), 400) << "ticks due at 200 and 300 are dropped";
    host.setNow(400);
    form.runDueTimers();
    EXPECT_EQ(log, "tick@100 asked tick@400 ");
}

// Writes down each area painted at once as its object's frame at that
// moment, and where a box was shown.
class PaintLog : public RecordingHost {
public:
    using RecordingHost::RecordingHost;
    std::vector<const Object*> watched;
    std::string log;
    // The style is read at the moment of the call, so the log tells which state reached the
    // screen, not just that something did. An area is matched by its exact place, so watched
    // objects need places that differ.
    void invalidate(const Rect& area, bool immediate) override {
        RecordingHost::invalidate(area, immediate);
        for (const Object* o : watched)
            if (immediate && o->absoluteRect() == area)
                log += o->name() + "=" + std::string(frameStyleName(o->look().frame.style)) + " ";
    }
    void msgStop(std::string_view, std::string_view) override { log += "box "; }
};

TEST(PaintAtOnceTest, AMethodPaintsEachObjectsFirstChangeAtOnceAndTheRestWhenItEnds) {
    using F = FrameStyle;
    struct Row {
        const char* name;
        std::function<void(Call&, Object& a, Object& b)> body;
        const char* painted;
    };
    // In the second row Solid is not painted at all: after its first change, a is held until the
    // method ends and then drawn in its last state. b changed once and was drawn at that time, so
    // nothing is left over for it.
    const Row rows[] = {
        {"a_flicker_is_drawn_then_its_reset",
         [](Call&, Object& a, Object&) {
             a.setFrameStyle(F::Inside3D);
             a.setFrameStyle(F::Outside3D);
         },
         "a=Inside3DFrame a=Outside3DFrame "},
        {"later_changes_of_one_object_paint_once_at_the_end",
         [](Call&, Object& a, Object& b) {
             a.setFrameStyle(F::Inside3D);
             a.setFrameStyle(F::Solid);
             b.setFrameStyle(F::Inside3D);
             a.setFrameStyle(F::Outside3D);
         },
         "a=Inside3DFrame b=Inside3DFrame a=Outside3DFrame "},
        {"what_was_held_is_drawn_before_a_box",
         [](Call& c, Object& a, Object&) {
             a.setFrameStyle(F::Inside3D);
             a.setFrameStyle(F::Outside3D);
             c.msgStop("Stop", "held");
             a.setFrameStyle(F::Solid);
         },
         "a=Inside3DFrame a=Outside3DFrame box a=SolidFrame "},
    };
    for (const Row& r : rows) {
        // Each row gets its own host and form, so neither the log nor what was already painted
        // carries over from the row before.
        std::ostringstream out;
        PaintLog host(out);
        Form form(host, "Test", 1000, 1000);
        Object& a = form.page().add(Kind::Box, "a", {0, 0, 100, 100});
        Object& b = form.page().add(Kind::Box, "b", {200, 0, 100, 100});
        host.watched = {&a, &b};
        a.method("run", [&](Call& c) {
            r.body(c, a, b);
            return Value();
        });
        form.delayScreenUpdates(false);
        form.invoke(a, "run", {});
        EXPECT_EQ(host.log, r.painted) << r.name;
        // Outside any method each change is painted as it is made.
        host.log.clear();
        a.setFrameStyle(F::Inside3D);
        a.setFrameStyle(F::Outside3D);
        EXPECT_EQ(host.log, "a=Inside3DFrame a=Outside3DFrame ") << r.name;
    }
}

// A place that would put an object, or what it holds, beyond kPlaceLimit of
// the form's corner is refused and changes nothing; one at the limit is
// taken, and the form's mouse handling works on it (under the sanitizers,
// with no overflow).
TEST_F(EngineTest, PlacesBeyondTheLimitAreRefusedAndChangeNothing) {
    // The extremes are tried because adding a size to a corner near them would overflow an int.
    // The check has to refuse such a place without computing an end that does not fit.
    constexpr int max = std::numeric_limits<std::int32_t>::max(), min = std::numeric_limits<std::int32_t>::min();
    constexpr int L = kPlaceLimit;
    const struct {
        const char* name;
        Object* object;
        Rect place;
        bool taken;
    } rows[] = {
        {"everything at LongInt's top", &b, {max, max, max, max}, false},
        {"at LongInt's bottom", &b, {min, min, 10, 10}, false},
        {"a size past the limit", &b, {0, 0, L + 1, 10}, false},
        {"an end past the limit", &b, {L - 50, 0, 100, 10}, false},
        {"a negative size reaching below it", &b, {-L + 50, 0, -100, 10}, false},
        {"a container moving what it holds past it", &a, {L - 25, 0, 20, 20}, false},  // leaf reaches L + 5
        {"the container's own size at the limit", &outer, {0, 0, L, L}, true},
        {"an end exactly at the limit", &b, {L - 100, L - 100, 100, 100}, true},
        {"a corner exactly at minus the limit", &b, {-L, -L, 100, 100}, true},
    };
    for (const auto& r : rows) {
        // leaf's absolute place is kept as well, to catch a refusal that comes after some of the
        // contents have already moved.
        const Rect before = r.object->rect(), leafBefore = leaf.absoluteRect();
        bool refused = false;
        try {
            r.object->setRect(r.place);
        } catch (const EngineError& e) {
            refused = true;
            EXPECT_EQ(e.code(), ErrorCode::erValueRange) << r.name;
        }
        EXPECT_EQ(refused, !r.taken) << r.name;
        EXPECT_EQ(r.object->rect(), r.taken ? r.place : before) << r.name;
        if (!r.taken) {
            EXPECT_EQ(leaf.absoluteRect(), leafBefore) << r.name;
        }
        for (const Point p : {r.object->absoluteRect().centre(), Point{L, L}, Point{-L, -L}, Point{max, max}, Point{min, min}}) {
            form.mouseMove(p);
            form.click(p);
        }
    }
    // Through the script's route, the error is shown like any other.
    form.guarded([&] { form.invoke(page, "setPosition", {Value(max), Value(max), Value(max), Value(max)}); });
    // guarded() turns the error into an entry in the transcript instead of letting it out, and the
    // page stays where it was.
    EXPECT_NE(transcript().find("error erValueRange \"page cannot be placed at 2147483647, 2147483647"), std::string::npos);
    EXPECT_EQ(page.rect().x, 0);
}

TEST_F(EngineTest, UncaughtErrorsEndTheMethodAndAreShownTryOnFailCatches) {
    std::string log;
    outer.method("mouseDown", [&](Call& c) {
        log += "before ";
        c.find("nobody");
        log += "after ";
        return Value();
    });
    // The point lies in Shared but outside leaf, which starts at 10,10. The event goes outward to
    // outer's method, and the message names outer because find() starts from self.
    form.click(Point{5, 5});
    EXPECT_EQ(log, "before ");
    EXPECT_EQ(transcript(), "0 error erNoSuchObject \"No object named nobody is in reach of outer\"\n");
    EXPECT_FALSE(form.hasError());

    outer.method("probe", {}, Type::String, [](Call& c) {
        std::string r;
        // Reading a property that was never set fails, so the assignment after it is skipped and
        // the second function runs with the error's code at hand. Clearing the error there leaves
        // nothing to be shown.
        c.tryOnFail([&] { (void)c.self().property("touched"); r = "read"; },
                    [&] {
                        r = std::string(errorCodeName(c.errorCode()));
                        c.errorClear();
                    });
        return Value(r);
    });
    EXPECT_EQ(form.invoke(outer, "probe", {}).asString(), "erPropertyGet");
    EXPECT_FALSE(form.hasError());
    // Reading the transcript also empties it: the error shown earlier was taken by the read above,
    // so the caught one would be alone here.
    EXPECT_EQ(transcript(), "");
}

TEST(ValueTest, WholeNumbersTruncateTowardZeroAndRangeIsChecked) {
    struct Row {
        double in;
        long long small;  // expected, or 99999 for a range error
        long long longInt;
    };
    // The limits are those of 16 and 32 bits, and they are not symmetric: -2147483648 fits a
    // LongInt, 2147483648 does not.
    const Row rows[] = {
        {2.9, 2, 2},          {-2.9, -2, -2},       {0.999, 0, 0},          {32767, 32767, 32767},
        {32768, 99999, 32768}, {-32769, 99999, -32769}, {2147483648.0, 99999, 99999}, {-2147483648.0, 99999, -2147483648LL},
    };
    for (const Row& r : rows) {
        if (r.small == 99999) EXPECT_THROW(toSmallInt(r.in), EngineError) << r.in;
        else EXPECT_EQ(toSmallInt(r.in), r.small) << r.in;
        if (r.longInt == 99999) EXPECT_THROW(toLongInt(r.in), EngineError) << r.in;
        else EXPECT_EQ(toLongInt(r.in), r.longInt) << r.in;
    }
    // The message names a whole number as it was written.
    const std::pair<double, const char*> messages[] = {
        {3000000000.0, "The value 3000000000 is out of range for a LongInt"},
        {-2147483649.0, "The value -2147483649 is out of range for a LongInt"},
        {1e20, "The value 1e+20 is out of range for a LongInt"},
        {2147483648.5, "The value 2147483648.5 is out of range for a LongInt"},
    };
    for (const auto& [in, message] : messages) {
        try {
            toLongInt(in);
            ADD_FAILURE() << in << " was taken";
        } catch (const EngineError& e) {
            EXPECT_STREQ(e.what(), message);
        }
    }
    EXPECT_EQ(Value("7").asSmallInt(), 7);
    // The whole text must be a number; leading digits are not enough. An unassigned value is
    // likewise refused instead of being read as False.
    EXPECT_THROW(Value("7x").asSmallInt(), EngineError);
    EXPECT_THROW(Value().asLogical(), EngineError);
}

TEST(ValueTest, FormatSubStrAndDisplay) {
    // W gives a least width, not a greatest: 42 is filled up to five places, with zeros under EZ
    // and blanks without, while 123456 keeps all six digits.
    EXPECT_EQ(Format("W5,EZ", Value(42)), "00042");
    EXPECT_EQ(Format("W5,EZ", Value(99999)), "99999");
    EXPECT_EQ(Format("W5,EZ", Value(123456)), "123456");
    EXPECT_EQ(Format("W5", Value(42)), "   42");
    EXPECT_THROW(Format("Q1", Value(1)), EngineError);
    // subStr takes a single character when no length is given, counting from 1. A place past the
    // end gives an empty text, and é counts as one character though it takes two bytes in UTF-8.
    EXPECT_EQ(subStr("00042", 4), "4");
    EXPECT_EQ(subStr("00042", 6), "");
    EXPECT_EQ(subStr("aé", 2), "é");
    EXPECT_EQ(Value(colors::DarkRed).toDisplay(), "DarkRed");
    EXPECT_EQ(Value(Color::rgb(1, 2, 3)).toDisplay(), "rgb(1,2,3)");
    EXPECT_EQ(Value("a\"b\\c\nd").toDisplay(), "\"a\\\"b\\\\c\\nd\"");
    EXPECT_EQ(Value(Items{"A", "B"}).toDisplay(), "[\"A\", \"B\"]");
    EXPECT_EQ(Value(1.5).toDisplay(), "1.5");
    EXPECT_EQ(Value().toDisplay(), "unassigned");
}

TEST(FormTest, RandIsAFractionAndRepeatsForASeed) {
    std::ostringstream out;
    RecordingHost host(out);
    Form f1(host, "A", 10, 10), f2(host, "B", 10, 10);
    f1.seed(42);
    f2.seed(42);
    for (int i = 0; i < 1000; ++i) {
        const double r = f1.rand();
        ASSERT_GE(r, 0.0);
        ASSERT_LT(r, 1.0);
        // The draws from the two forms alternate, so equal results also show that each form keeps
        // its own sequence; a shared one would hand them different numbers.
        ASSERT_EQ(r, f2.rand());
    }
}

}  // namespace
}  // namespace tabulon
