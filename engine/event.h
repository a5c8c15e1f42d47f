#pragma once
// Events and keys, each in one table that the engine dispatches by and that
// the driver, the window, the inspector and the methods' languages name them
// by; and the event record an event method receives.

#include <optional>
#include <span>
#include <string_view>

#include "engine/geometry.h"
#include "engine/names.h"

namespace tabulon {

class Object;

// Every event an object's method of that name receives:
//
//   event      | sent to                               | when
//   -----------+---------------------------------------+-----------------------------------------
//   open       | each object that defines it           | once, after every object exists
//   mouseDown  | the object under the mouse, outward   | a press
//   mouseDrag  | the object pressed, outward           | each move while the button is held
//   mouseUp    | the object pressed, outward           | the release, wherever it lies
//   mouseClick | the object under the mouse, outward   | after mouseUp, when the release lies on it
//   mouseEnter | the object the mouse moves onto       | (a button and its label count as one)
//   mouseExit  | the object the mouse leaves           |
//   pushButton | a Button                              | after mouseClick on its face
//   timer      | the object whose timer is due         | each tick
//   keyPress   | the key focus, outward                | a key nothing else takes (see Form::key)
enum class Event { Open, MouseDown, MouseClick, MouseEnter, MouseExit, PushButton, Timer, MouseDrag, MouseUp, KeyPress };
std::span<const Event> allEvents();
std::string_view eventName(Event e);
// The event a method of that name receives (without regard to case), if any.
std::optional<Event> eventNamed(std::string_view name);
// The interned name of the event's methods.
NameId eventId(Event e);
bool isMouseEvent(Event e);

// Keys the engine knows; the window and the driver name them alike, by keyName.
enum class Key { Enter, Tab, BackTab, Escape, Backspace, Up, Down, PageUp, PageDown, Space, Left, Right, Home, End, Delete };
std::span<const Key> allKeys();
// "Enter", "Tab", "BackTab" (Shift+Tab), "Space", ...: the names a driver
// script's `key` line takes and a keyPress method reads.
std::string_view keyName(Key k);
std::optional<Key> keyNamed(std::string_view name);  // without regard to case

// What happened, as the event method that runs for it sees it. One record
// for every event; the mouse's point is set for the mouse events, the key
// for keyPress.
struct EventInfo {
    EventInfo() = default;
    EventInfo(Event e, Object* to) : event(e), target(to) {}

    Event event = Event::Open;
    // What the event was sent to: the object under the mouse, the key focus,
    // the object whose timer ticked. A method on a container that the event
    // passed to outward runs with this as its subject.
    Object* target = nullptr;
    // Where the mouse is, in form twips from the form's corner.
    Point point;
    bool hasPoint = false;
    Key key = Key::Enter;
    // Shift was held (a key that selects as it moves; BackTab is its own key).
    bool shift = false;

    // The point relative to `o`'s top-left corner, in twips; it may lie
    // outside `o` (a drag goes on beyond the object pressed).
    Point pointIn(const Object& o) const;
    std::string_view keyName() const { return tabulon::keyName(key); }
};

}  // namespace tabulon
