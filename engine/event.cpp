#include "engine/event.h"

#include <array>

#include "engine/object.h"

namespace tabulon {

namespace {

// A name table: each row a value and the name it goes by.
template <class T>
struct NamedRow {
    T value;
    std::string_view name;
};

// In the order a person meets them: the form opening, then a press from
// start to end, the pointer passing, the buttons, the clock and the keys.
constexpr NamedRow<Event> kEvents[] = {
    {Event::Open, "open"},         {Event::MouseDown, "mouseDown"},   {Event::MouseDrag, "mouseDrag"},
    {Event::MouseUp, "mouseUp"},   {Event::MouseClick, "mouseClick"}, {Event::MouseEnter, "mouseEnter"},
    {Event::MouseExit, "mouseExit"}, {Event::PushButton, "pushButton"}, {Event::Timer, "timer"},
    {Event::KeyPress, "keyPress"},
};

constexpr NamedRow<Key> kKeys[] = {
    {Key::Enter, "Enter"}, {Key::Tab, "Tab"},     {Key::BackTab, "BackTab"},   {Key::Space, "Space"},
    {Key::Escape, "Escape"}, {Key::Backspace, "Backspace"}, {Key::Delete, "Delete"}, {Key::Up, "Up"},
    {Key::Down, "Down"},   {Key::PageUp, "PageUp"}, {Key::PageDown, "PageDown"}, {Key::Left, "Left"},
    {Key::Right, "Right"}, {Key::Home, "Home"},   {Key::End, "End"},
};

// The table's values in its order, made once.
template <class T, std::size_t N>
std::span<const T> valuesOf(const NamedRow<T> (&rows)[N]) {
    static const auto values = [&rows] {
        std::array<T, N> a{};
        for (std::size_t i = 0; i < N; ++i) a[i] = rows[i].value;
        return a;
    }();
    return values;
}

template <class T, std::size_t N>
std::string_view nameIn(const NamedRow<T> (&rows)[N], T value) {
    for (const NamedRow<T>& r : rows)
        if (r.value == value) return r.name;
    return {};
}

// The value a name stands for, matched without regard to case.
template <class T, std::size_t N>
std::optional<T> namedIn(const NamedRow<T> (&rows)[N], std::string_view name) {
    const std::string folded = foldName(name);
    for (const NamedRow<T>& r : rows)
        if (foldName(r.name) == folded) return r.value;
    return std::nullopt;
}

}  // namespace

std::span<const Event> allEvents() { return valuesOf(kEvents); }

std::string_view eventName(Event e) { return nameIn(kEvents, e); }

std::optional<Event> eventNamed(std::string_view name) { return namedIn(kEvents, name); }

NameId eventId(Event e) {
    static const auto ids = [] {
        std::array<NameId, std::size(kEvents)> a{};
        for (const NamedRow<Event>& r : kEvents) a[static_cast<std::size_t>(r.value)] = intern(r.name);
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

std::span<const Key> allKeys() { return valuesOf(kKeys); }

std::string_view keyName(Key k) { return nameIn(kKeys, k); }

std::optional<Key> keyNamed(std::string_view name) { return namedIn(kKeys, name); }

Point EventInfo::pointIn(const Object& o) const {
    const Rect a = o.absoluteRect();
    return {point.x - a.x, point.y - a.y};
}

}  // namespace tabulon
