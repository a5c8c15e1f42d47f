// The light switch: a knob in a slot that sits at the top (on) or bottom (off).
//
//   state | visible knob  | a press on the knob     | container
//   ------+---------------+-------------------------+----------
//   on    | testOnSwitch  | toggleSwitch(Off) -> off | White
//   off   | testOffSwitch | toggleSwitch(On)  -> on  | Black
//
// No variable holds the state: the switch is on exactly when testOnSwitch is
// visible. Each toggle clicks (50 Hz, 10 ms) and runs onSwitchOn/onSwitchOff,
// also when the state does not change.

#include "samples/switch/light_switch.h"

#include "engine/call.h"
#include "engine/look.h"

namespace tabulon {

using namespace colors;

Object& addLightSwitch(Object& into, Point at) {
    Object& panel = into.add(Kind::Box, "", {at.x, at.y, 945, 585}, boxLook(LightGrey, FrameStyle::Outside3D, 30));
    Object& body  = panel.add(Kind::Box, "testModeSwitch", {120, 90, 225, 405}, boxLook(Transparent, FrameStyle::Inside3D, 15));
    body.add(Kind::Box, "", {90, 60, 45, 270}, boxLook(Black, FrameStyle::Inside3D, 15));
    Object& off   = body.add(Kind::Box, "testOffSwitch", {15, 210, 180, 180}, boxLook(DarkRed, FrameStyle::Outside3D, 15));
    Object& on    = body.add(Kind::Box, "testOnSwitch", {15, 15, 180, 180}, boxLook(DarkGreen, FrameStyle::Outside3D, 15));
    addText(panel, "", {375, 90, 495, 450}, textLook(TextStyle::Label, Black, Paragraph::Centred), "Light\nSwitch");
    off.setVisible(false);
    panel.setAccessibility(Accessibility::toggle("Light Switch", "getState"));

    panel.method("getState", {}, Type::Logical, [](Call& c) {
        return Value(c.find("testOnSwitch").visible());
    });
    panel.method("toggleSwitch", {{"newState", Type::Logical}}, [](Call& c) {
        const bool newState = c.argLogical(0);
        c.sound(50, 10);
        c.find("testOnSwitch").setVisible(newState);
        c.find("testOffSwitch").setVisible(!newState);
        c.call(newState ? "onSwitchOn" : "onSwitchOff");
        return Value();
    });
    panel.method("onSwitchOn", [](Call& c) {
        c.container().setColor(White);
        return Value();
    });
    panel.method("onSwitchOff", [](Call& c) {
        c.container().setColor(Black);
        return Value();
    });

    body.method("open", [](Call& c) {
        c.doDefault();
        c.call("toggleSwitch", {Value(true)});
        return Value();
    });
    off.method("mouseDown", [](Call& c) { return c.call("toggleSwitch", {Value(true)}); });
    on.method("mouseDown", [](Call& c) { return c.call("toggleSwitch", {Value(false)}); });
    return panel;
}

}  // namespace tabulon
