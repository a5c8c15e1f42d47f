// The odometer: a five-digit mechanical counter and the Test button that
// drives it.
//
// The counter `odometerControl` keeps the last reading it was given in
// `reading`, as given; its wheels show that reading taken modulo 100,000 into
// 0..99,999, so 100,042 shows 00042 and -1 (a counter turned back past zero)
// shows 99999. A wheel is a ten-line text, "0" to "9", scrolled so that the
// line of its digit is the one in view (topLine = digit + 1). Only a wheel
// whose digit changes turns, and a turning wheel flickers: its text is laid
// out once with the other line spacing, painted at once, then set back.
//
// The Test button's label is its state:
//
//   label | a press                                        | every 60 ms
//   ------+------------------------------------------------+------------------------------------------
//   Test  | label "Stop", testReading 0, 60 ms timer starts | (no timer runs)
//   Stop  | label "Test", the timer stops                  | testReading + 1, shown on the odometer
//
// A Reset click only zeroes the counter: testReading goes on from where it
// was at the next tick.

#include "samples/odometer/odometer.h"

#include "engine/call.h"
#include "engine/look.h"

namespace tabulon {

using namespace colors;

namespace {

constexpr const char* kWheelLines = "0\n1\n2\n3\n4\n5\n6\n7\n8\n9";

// The names the methods use on every tick, interned once.
struct Names {
    NameId reading = intern("reading"), testReading = intern("testReading"), setDigit = intern("setDigit"),
           setNewReading = intern("setNewReading"), odometerControl = intern("odometerControl");
    // The wheels from the most significant digit to the least, as the digits
    // of the formatted reading run from left to right.
    NameId wheelsLeftToRight[5] = {intern("digit4"), intern("digit3"), intern("digit2"), intern("digit1"),
                                   intern("digit0")};
};
const Names& names() {
    static const Names n;
    return n;
}

// The reading modulo 100,000 into 0..99,999, in one step whatever its size or sign.
std::int32_t wheelReading(std::int32_t reading) {
    const std::int32_t rest = reading % 100000;
    return rest < 0 ? rest + 100000 : rest;
}

Value setNewReading(Call& c) {
    const std::int32_t newReading = c.argLongInt(0);  // an unassigned argument stops here, changing nothing
    c.set(names().reading, Value(newReading));
    const std::int32_t displayValue = wheelReading(newReading);
    const std::string digits = Format("W5,EZ", Value(displayValue));
    for (int k = 1; k <= 5; ++k)
        c.call(c.find(names().wheelsLeftToRight[k - 1]), names().setDigit, {Value(SmallInt(Value(subStr(digits, k))))});
    return Value();
}

Value setDigit(Call& c) {
    const int line = c.argSmallInt(0) + 1;
    Object& wheel = c.subject();
    // Refused before the wheel turns, so a bad digit leaves no flicker behind.
    if (line < 1 || line > wheel.lineCount())
        raise(ErrorCode::erValueRange, wheel.describe() + " has no digit " + std::to_string(line - 1));
    if (wheel.topLine() == line) return Value();
    wheel.setLineSpacing(LineSpacing::Single2);
    wheel.setLineSpacing(LineSpacing::Single);
    wheel.setTopLine(line);
    return Value();
}

Value pushTest(Call& c) {
    c.self().setValue(Value(false));
    c.doDefault();
    if (c.self().labelText() == "Test") {
        c.self().setLabelText("Stop");
        c.set(names().testReading, Value::longInt(0));
        c.self().setTimer(60);
    } else {
        c.self().setLabelText("Test");
        c.self().killTimer();
    }
    return Value();
}

Value testTick(Call& c) {
    Value& testReading = c.var(names().testReading);
    c.set(names().testReading, Value::longInt(testReading.asLongInt() + 1LL));
    c.call(c.find(names().odometerControl), names().setNewReading, {testReading});
    return Value();
}

}  // namespace

Object& addOdometer(Object& into, Point at) {
    const Look wheel = textLook(TextStyle::Wheel, Black, Paragraph::Centred, White, {FrameStyle::Solid, 15, Black});

    Object& frame   = into.add(Kind::Box, "", {at.x, at.y, 2310, 1665}, boxLook(Navy, FrameStyle::Outside3D, 15));
    Object& panel   = frame.add(Kind::Box, "", {60, 75, 2190, 1515}, boxLook(LightGrey, FrameStyle::Inside3D, 15, Grey));
    Object& counter = panel.add(Kind::Box, "odometerControl", {120, 135, 1935, 525}, boxLook(LightGrey, FrameStyle::Outside3D, 15));
    Object& strip   = counter.add(Kind::Box, "", {75, 90, 1110, 330}, boxLook(LightGrey, FrameStyle::Inside3D, 15));
    addText(strip, "digit0", {885, 45, 195, 255}, wheel, kWheelLines);
    addText(strip, "digit1", {675, 45, 195, 255}, wheel, kWheelLines);
    addText(strip, "digit2", {465, 45, 195, 255}, wheel, kWheelLines);
    addText(strip, "digit3", {255, 45, 195, 255}, wheel, kWheelLines);
    addText(strip, "digit4", {45, 45, 195, 255}, wheel, kWheelLines);
    Object& reset   = counter.add(Kind::Box, "resetButton", {1305, 135, 525, 240}, boxLook(DarkRed, FrameStyle::Outside3D, 15));
    addText(reset, "", {45, 15, 420, 195}, textLook(TextStyle::Label, White, Paragraph::Centred), "Reset");
    Object& test    = addButton(panel, "", {652, 945, 885, 315}, {247, 60, 390, 195}, "Test", TextStyle::BoldLabel, Black);
    counter.setAccessibility(Accessibility::value("Odometer", "getReading", 0, 99999, Rollover::Yes));

    counter.declare("reading", Type::LongInt);
    counter.method("setNewReading", {{"newReading", Type::LongInt}}, setNewReading);
    counter.method("getReading", {}, Type::LongInt, [](Call& c) { return c.var(names().reading); });
    counter.method("open", [](Call& c) {
        c.doDefault();
        c.call(c.self(), names().setNewReading, {Value::longInt(0)});
        c.delayScreenUpdates(false);
        return Value();
    });
    strip.method("setDigit", {{"i", Type::SmallInt}}, setDigit);
    reset.method("mouseClick", [](Call& c) {
        c.self().setFrameStyle(FrameStyle::Inside3D);
        c.call(c.self(), names().setNewReading, {Value::longInt(0)});
        c.self().setFrameStyle(FrameStyle::Outside3D);
        return Value();
    });

    test.declare("testReading", Type::LongInt);
    test.method("open", [](Call& c) {
        c.self().setLabelText("Test");
        return Value();
    });
    test.method("pushButton", pushTest);
    test.method("timer", testTick);
    return frame;
}

}  // namespace tabulon
