#include "engine/event.h"

#include <array>

#include "engine/object.h"

namespace tabulon {

namespace {

struct EventRow {
    Event event;
    std::string_view name;
};
// In the order a person meets them: the form opening, then a press from
// start to end, the pointer passing, the buttons, the clock and the keys.
constexpr EventRow kEvents[] = {
    {Event::Open, "open"},         {Event::MouseDown, "mouseDown"},   {Event::MouseDrag, "mouseDrag"},
    {Event::MouseUp, "mouseUp"},   {Event::MouseClick, "mouseClick"}, {Event::MouseEnter, "mouseEnter"},
    {Event::MouseExit, "mouseExit"}, {Event::PushButton, "pushButton"}, {Event::Timer, "timer"},
    {Event::KeyPress, "keyPress"},
};
constexpr std::size_t kEventCount = std::size(kEvents);

struct KeyRow {
    Key key;
    std::string_view name;
};
constexpr KeyRow kKeys[] = {
    {Key::Enter, "Enter"}, {Key::Tab, "Tab"},     {Key::BackTab, "BackTab"},   {Key::Space, "Space"},
    {Key::Escape, "Escape"}, {Key::Backspace, "Backspace"}, {Key::Delete, "Delete"}, {Key::Up, "Up"},
    {Key::Down, "Down"},   {Key::PageUp, "PageUp"}, {Key::PageDown, "PageDown"}, {Key::Left, "Left"},
    {Key::Right, "Right"}, {Key::Home, "Home"},   {Key::End, "End"},
};
constexpr std::size_t kKeyCount = std::size(kKeys);

}  // namespace

std::span<const Event> allEvents() {
    static const auto table = [] {
        std::array<Event, kEventCount> a{};
        for (std::size_t i = 0; i < kEventCount; ++i) a[i] = kEvents[i].event;
        return a;
    }();
    return table;
}

std::string_view eventName(Event e) {
    for (const EventRow& r : kEvents)
        if (r.event == e) return r.name;
    return {};
}

std::optional<Event> eventNamed(std::string_view name) {
    const std::string folded = foldName(name);
    for (const EventRow& r : kEvents)
        if (foldName(r.name) == folded) return r.event;
    return std::nullopt;
}

NameId eventId(Event e) {
    static const auto ids = [] {
        std::array<NameId, kEventCount> a{};
        for (const EventRow& r : kEvents) a[static_cast<std::size_t>(r.event)] = intern(r.name);
        return a;
    }();
    return ids[static_cast<std::size_t>(e)];
}

bool isMouseEvent(Event e) {
    switch (e) {
        case Event::MouseDown:
        case Event::MouseDrag:
        case Event::MouseUp:
        case Event::MouseClick:
        case Event::MouseEnter:
        case Event::MouseExit: return true;
        default: return false;
    }
}

std::span<const Key> allKeys() {
    static const auto table = [] {
        std::array<Key, kKeyCount> a{};
        for (std::size_t i = 0; i < kKeyCount; ++i) a[i] = kKeys[i].key;
        return a;
    }();
    return table;
}

std::string_view keyName(Key k) {
    for (const KeyRow& r : kKeys)
        if (r.key == k) return r.name;
    return {};
}

std::optional<Key> keyNamed(std::string_view name) {
    const std::string folded = foldName(name);
    for (const KeyRow& r : kKeys)
        if (foldName(r.name) == folded) return r.key;
    return std::nullopt;
}

Point EventInfo::pointIn(const Object& o) const {
    const Rect a = o.absoluteRect();
    return {point.x - a.x, point.y - a.y};
}

}  // namespace tabulon
