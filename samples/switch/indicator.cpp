// The indicator button: a push button with a lamp that shows a flag.
//
//   state | diode | a click
//   ------+-------+--------------------------------
//   False | Green | beep (2000 Hz, 50 ms) -> True
//   True  | Red   | beep (2000 Hz, 50 ms) -> False
//
// open clears the flag, so the form starts with a green lamp.

#include "samples/switch/indicator.h"

#include "engine/call.h"
#include "engine/look.h"

namespace tabulon {

using namespace colors;

Object& addIndicatorButton(Object& into, Point at) {
    Object& button = addButton(into, "", {at.x, at.y, 1230, 435}, {487, 120, 615, 195}, "Recalc",
                               TextStyle::BoldLabel, Navy, Paragraph::Left);
    button.add(Kind::Box, "diode", {150, 105, 180, 240}, boxLook(Green, FrameStyle::WideA, 15));
    button.setAccessibility(Accessibility::toggle("", "getState", "set", "clear"));

    button.declare("state", Type::Logical);
    button.method("getState", {}, Type::Logical, [](Call& c) { return c.var("state"); });
    button.method("open", [](Call& c) {
        c.set("state", Value(false));
        c.find("diode").setColor(Green);
        return Value();
    });
    button.method("pushButton", [](Call& c) {
        c.self().setValue(Value(false));
        c.doDefault();
        c.sound(2000, 50);
        const bool state = !c.var("state").asLogical();
        c.set("state", Value(state));
        c.find("diode").setColor(state ? Red : Green);
        return Value();
    });
    return button;
}

}  // namespace tabulon
