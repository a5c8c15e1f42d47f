#pragma once
// Values that form methods, object variables and properties hold.

#include <compare>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tabulon {

class Object;

// A 24-bit RGB colour, or Transparent (no fill).
struct Color {
    std::uint8_t r = 0, g = 0, b = 0;
    bool transparent = false;

    static constexpr Color rgb(int r, int g, int b) {
        return Color{static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b), false};
    }
    static constexpr Color none() { return Color{0, 0, 0, true}; }
    bool operator==(const Color&) const = default;
};

namespace colors {
inline constexpr Color White = Color::rgb(255, 255, 255);
inline constexpr Color Black = Color::rgb(0, 0, 0);
inline constexpr Color Red = Color::rgb(255, 0, 0);
inline constexpr Color DarkRed = Color::rgb(128, 0, 0);
inline constexpr Color Green = Color::rgb(0, 255, 0);
inline constexpr Color DarkGreen = Color::rgb(0, 128, 0);
inline constexpr Color LightGrey = Color::rgb(192, 192, 192);
inline constexpr Color Grey = Color::rgb(128, 128, 128);
inline constexpr Color Navy = Color::rgb(0, 0, 128);
inline constexpr Color Cyan = Color::rgb(0, 255, 255);
inline constexpr Color Transparent = Color::none();
}  // namespace colors

enum class FrameStyle { None, Solid, Inside3D, Outside3D, WideA, WideB };
enum class LineSpacing { Single, Single2 };

// The declared type of a variable, argument or result.
enum class Type { Any, Logical, SmallInt, LongInt, Number, String, Color, FrameStyle, LineSpacing, Items, UIObject };

struct Unassigned {
    bool operator==(const Unassigned&) const = default;
};

using Items = std::vector<std::string>;

// A value in the engine's sense: unassigned until first written, then one of
// the engine's types. Whole numbers keep their declared width so that a
// conversion out of range is caught where it happens.
class Value {
public:
    using Storage = std::variant<Unassigned, bool, std::int16_t, std::int32_t, double, std::string, Color, FrameStyle,
                                 LineSpacing, Items, Object*>;

    Value() = default;
    Value(bool v) : m_v(v) {}
    Value(std::int16_t v) : m_v(v) {}
    Value(std::int32_t v) : m_v(v) {}
    Value(double v) : m_v(v) {}
    Value(std::string v) : m_v(std::move(v)) {}
    Value(std::string_view v) : m_v(std::string(v)) {}
    Value(const char* v) : m_v(std::string(v)) {}
    Value(Color v) : m_v(v) {}
    Value(FrameStyle v) : m_v(v) {}
    Value(LineSpacing v) : m_v(v) {}
    Value(Items v) : m_v(std::move(v)) {}
    Value(Object* v) : m_v(v) {}

    static Value smallInt(long long v);  // range-checked
    static Value longInt(long long v);   // range-checked

    bool isAssigned() const { return !std::holds_alternative<Unassigned>(m_v); }
    bool isNumber() const;
    bool isString() const { return std::holds_alternative<std::string>(m_v); }
    Type type() const;
    const Storage& storage() const { return m_v; }

    // Conversions raise erValueType or erValueRange when the value does not fit.
    bool asLogical() const;
    std::int16_t asSmallInt() const;
    std::int32_t asLongInt() const;
    double asNumber() const;
    const std::string& asString() const;
    // The string itself, to edit in place; the value must hold a string.
    std::string& editString();
    Color asColor() const;
    FrameStyle asFrameStyle() const;
    LineSpacing asLineSpacing() const;
    const Items& asItems() const;
    Object* asObject() const;

    // This value converted to a declared type (Any keeps it as it is).
    Value convertedTo(Type t) const;

    // Equality and ordering as the form's `=`, `<` and `>` see them: numbers by
    // value, strings by the engine's string ordering for `<`/`>` and exactly for `=`.
    bool equals(const Value& other) const;
    bool operator==(const Value& other) const { return equals(other); }

    // The transcript's notation: True, 42, 1.5, "text", White, Inside3DFrame, [...], unassigned.
    std::string toDisplay() const;

private:
    Storage m_v;
};

// The engine's one string ordering: letters compared without regard to case
// first, the exact text breaking ties, so "apples" sorts beside "Apples".
std::weak_ordering compareText(std::string_view a, std::string_view b);
inline bool textLess(std::string_view a, std::string_view b) { return compareText(a, b) < 0; }

std::string quoteText(std::string_view s);  // "..." with \" \\ \n escapes
// Text from outside (a form file, a database) made fit for one line of a
// message: control characters as \n, \r, \t or \xNN (C1 controls as
// \u0080...), so that no name can start a line of its own.
std::string escapeControls(std::string_view s);
std::string_view frameStyleName(FrameStyle s);
std::string colorName(Color c);            // a name where it has one, else rgb(R,G,B)
std::string_view typeName(Type t);

// Truncation toward zero into the whole-number types, range-checked.
std::int16_t toSmallInt(double v);
std::int32_t toLongInt(double v);

}  // namespace tabulon
