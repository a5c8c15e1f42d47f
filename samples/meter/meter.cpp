// The intensity meter and the detector that drives it.
//
// The meter shows a level on five lamps, lit (Red) from the right:
//
//   intensity | diode1..diode5 lit | tone on each setIntensity
//   ----------+--------------------+--------------------------
//   < 0       | unchanged          | none
//   0         | none               | none
//   1 .. 5    | diode1..diodeN     | 2400 + 100 x N Hz, 15 ms
//   above 5   | stored as 5        | as for 5
//
// The detector's states:
//
//   state   | how it gets there           | every 100 ms
//   --------+-----------------------------+-----------------------------------
//   waiting | open (oldIntensity = 0)     | nothing
//   walking | a press on "Start Detector" | a step of -1, 0 or +1, kept >= 0
//
// A press while walking restarts the timer. oldIntensity is not clamped to the
// meter's range, so a walk above 5 keeps the meter full until it comes back.

#include "samples/meter/meter.h"

#include <algorithm>
#include <array>

#include "engine/call.h"
#include "engine/look.h"

namespace tabulon {

using namespace colors;

namespace {

constexpr int kLamps = 5;
constexpr int kTick = 100;  // ms

void setIntensity(Call& c) {
    const std::int16_t level = std::min<std::int16_t>(c.argSmallInt(0), kLamps);
    c.set("intensity", Value(level));
    if (level < 0) return;  // no row of the lamp table matches: the lamps keep their colours
    static const std::array<const char*, kLamps> lamps = {"diode1", "diode2", "diode3", "diode4", "diode5"};
    for (int i = 0; i < kLamps; ++i) c.find(lamps[i]).setColor(i < level ? Red : DarkRed);
    if (level > 0) c.sound(2400 + 100 * level, 15);
}

// One step of the random walk: SmallInt truncates, so -1, 0 and +1 are equally likely.
void walk(Call& c) {
    const int step = SmallInt(c.rand() * 3) - 1;
    const Value next = Value::smallInt(std::max(SmallInt(c.var("oldIntensity")) + step, 0));
    c.call("intensityMeter", "setIntensity", {next});
    c.set("oldIntensity", next);
}

}  // namespace

Object& addDetector(Object& into, Point at) {
    const Look lamp = boxLook(DarkRed, FrameStyle::Outside3D, 15);
    Object& frame = into.add(Kind::Box, "", {at.x, at.y, 3375, 1575}, boxLook(Transparent, FrameStyle::WideB, 15));
    Object& acme  = frame.add(Kind::Box, "ACME", {225, 510, 2910, 975}, boxLook(LightGrey, FrameStyle::Outside3D, 15));
    Object& meter = acme.add(Kind::Box, "intensityMeter", {142, 345, 2625, 525}, boxLook(LightGrey, FrameStyle::Outside3D, 15));
    Object& row   = meter.add(Kind::Box, "", {60, 60, 2505, 405}, boxLook(Black, FrameStyle::WideA, 15));
    row.add(Kind::Box, "diode5", {150, 105, 375, 165}, lamp);
    row.add(Kind::Box, "diode4", {607, 105, 375, 165}, lamp);
    row.add(Kind::Box, "diode3", {1064, 105, 375, 165}, lamp);
    row.add(Kind::Box, "diode2", {1521, 105, 375, 165}, lamp);
    row.add(Kind::Box, "diode1", {1978, 105, 375, 165}, boxLook(Red, FrameStyle::Outside3D, 15));
    addText(acme, "", {157, 75, 2595, 225},
            textLook(TextStyle::BoldLabel, White, Paragraph::Left, Navy, Frame{FrameStyle::Inside3D, 15, Black}),
            " ACME RoadRunner Detector ");
    Object& start = addButton(frame, "", {1125, 90, 1200, 360}, {105, 82, 990, 195}, "Start Detector",
                              TextStyle::Label, Black, Paragraph::Left);
    meter.setAccessibility(Accessibility::value("Intensity meter", "getIntensity", 0, kLamps));

    meter.declare("intensity", Type::SmallInt);
    meter.method("setIntensity", {{"newLevel", Type::SmallInt}}, [](Call& c) {
        setIntensity(c);
        return Value();
    });
    meter.method("getIntensity", {}, Type::SmallInt, [](Call& c) { return c.var("intensity"); });
    meter.method("open", [](Call& c) { return c.call("setIntensity", {Value::smallInt(0)}); });

    acme.declare("oldIntensity", Type::SmallInt);
    acme.method("open", [](Call& c) {
        c.set("oldIntensity", Value::smallInt(0));
        return Value();
    });
    acme.method("timer", [](Call& c) {
        walk(c);
        return Value();
    });
    start.method("pushButton", [](Call& c) {
        c.find("ACME").setTimer(kTick);
        return Value();
    });
    return frame;
}

}  // namespace tabulon
