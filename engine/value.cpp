/*
 * Reads, converts, compares and prints the variant that a Value holds. The typed accessors refuse
 * an unassigned value, then return the held alternative or raise an error worded by typeName and
 * toDisplay; convertedTo picks among them by declared type. Numbers widen to double and come back
 * through the range-checked toSmallInt and toLongInt. compareText walks two SortKeys, which decode
 * UTF-8 and fold each character, while equals compares strings byte for byte. The remaining
 * functions turn values, enumerators and outside text into the words that messages show.
 */
#include "engine/value.h"

#include <cassert>
#include <charconv>
#include <cmath>
#include <limits>

#include "engine/error.h"
#include "engine/utf8.h"

namespace tabulon {

namespace {

// Merges the call operators of several lambdas into one visitor, so std::visit picks the lambda by
// the held type. An alternative added to Value::Storage needs its own lambda in type() and
// toDisplay(); without one it fails to compile or, where it converts implicitly, lands in another
// type's lambda.
template <class... Fs>
struct Overloaded : Fs... {
    using Fs::operator()...;
};
// Clang 14 does not deduce an aggregate's template arguments by itself.
template <class... Fs>
Overloaded(Fs...) -> Overloaded<Fs...>;

std::string numberText(double v) {
    char buf[64];
    // Without a format argument, to_chars writes the shortest text that reads back as the same
    // double, whatever the locale: 0.1 gives "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    return ec == std::errc() ? std::string(buf, end) : std::string("nan");
}

// A number in a message: a whole number as its digits (3000000000, not 3e+09),
// so that the value a user typed is the value the message names.
std::string messageNumber(double v) {
    // The 1e18 bound keeps the cast inside long long, whose limit is about 9.22e18; a cast beyond
    // it is undefined. 2.5 fails the trunc test and goes to numberText.
    if (std::isfinite(v) && std::trunc(v) == v && std::fabs(v) < 1e18) return std::to_string(static_cast<long long>(v));
    return numberText(v);
}

// The letters a character sorts as: lower case, without accents, ligatures
// spelled out ("Æ" as "ae", "ß" as "ss"), for the Latin, Greek and Cyrillic
// letters; any other character as itself. Writes one or two units.
int foldForSorting(char32_t c, char32_t out[2]) {
    // Base letters of U+00C0..U+00FF; '*' keeps the character, '2' spells out two letters.
    static constexpr std::string_view latin1 = "aaaaaa2ceeeeiiiidnooooo*ouuuuy22aaaaaa2ceeeeiiiidnooooo*ouuuuy2y";
    // Base letters of U+0100..U+017F; '2' spells out two letters.
    static constexpr std::string_view extendedA =
        "aaaaaaccccccccddddeeeeeeeeeegggggggghhhhiiiiiiiiii22jjkkklllllll"
        "lllnnnnnnnnnoooooo22rrrrrrssssssssttttttuuuuuuuuuuuuwwyyyzzzzzzs";
    auto spell = [&](char a, char b) {
        out[0] = static_cast<char32_t>(a);
        out[1] = static_cast<char32_t>(b);
        return 2;
    };
    if (c >= 'A' && c <= 'Z') {
        out[0] = c + 32;
        return 1;
    }
    // The table has one entry for each of the 64 code points, so the offset is the index: "É" is
    // U+00C9, entry 9, which is 'e'. The multiplication sign U+00D7, entry 23, is '*' and stays
    // itself.
    if (c >= 0xC0 && c <= 0xFF) {
        const char base = latin1[c - 0xC0];
        if (base == '2') {
            if (c == 0xC6 || c == 0xE6) return spell('a', 'e');
            if (c == 0xDF) return spell('s', 's');
            return spell('t', 'h');  // Þ þ
        }
        out[0] = base == '*' ? c : static_cast<char32_t>(base);
        return 1;
    }
    if (c >= 0x100 && c <= 0x17F) {
        const char base = extendedA[c - 0x100];
        // The marked pairs sit at U+0132 and U+0152, on either side of 0x140, so one comparison
        // tells them apart.
        if (base == '2') return c < 0x140 ? spell('i', 'j') : spell('o', 'e');
        out[0] = static_cast<char32_t>(base);
        return 1;
    }
    // In these two blocks a capital lies 0x20 before its small letter: U+0391 becomes U+03B1.
    if ((c >= 0x391 && c <= 0x3A9) || (c >= 0x410 && c <= 0x42F)) {
        out[0] = c + 0x20;
        return 1;
    }
    // These Cyrillic capitals lie 0x50 before their small letters instead: "Ё" U+0401 becomes "ё"
    // U+0451.
    if (c >= 0x400 && c <= 0x40F) {
        out[0] = c + 0x50;
        return 1;
    }
    out[0] = c;
    return 1;
}

// The character at `i` as a code point; a byte that starts no well-formed
// sequence sorts after every character, by its value.
char32_t decodeAt(std::string_view s, std::size_t i, std::size_t& len) {
    // Needs i < s.size(), since characterAt reads s[i] at once. The caller advances by len, which
    // is at least 1, so a walk over malformed text still ends.
    len = utf8::characterAt(s, i);
    const auto b0 = static_cast<unsigned char>(s[i]);
    // A stray byte maps above U+10FFFF, the last code point: 0x80 becomes 0x110080. foldForSorting
    // passes such a value through unchanged.
    if (len == 1) return b0 < 0x80 ? char32_t(b0) : char32_t(0x110000 + b0);
    // The mask drops the length bits of the lead byte: 0x1F for two bytes, 0x0F for three, 0x07
    // for four. For C3 89 that leaves 3, and (3 << 6) | 9 is 0xC9, "É".
    char32_t c = b0 & (0x7F >> len);
    for (std::size_t k = 1; k < len; ++k) c = (c << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return c;
}

// The next unit of a text's sorting key.
class SortKey {
public:
    // Keeps only a view, so the text must outlive the key.
    explicit SortKey(std::string_view s) : m_s(s) {}
    // Serves a unit left over from the last character before decoding another. "Æ" gives 'a' on
    // one call and 'e' on the next, with m_i moved once. At the end it returns false and leaves
    // unit untouched.
    bool next(char32_t& unit) {
        if (m_pending < m_count) {
            unit = m_units[m_pending++];
            return true;
        }
        if (m_i >= m_s.size()) return false;
        std::size_t len = 0;
        m_count = foldForSorting(decodeAt(m_s, m_i, len), m_units);
        m_i += len;
        m_pending = 1;
        unit = m_units[0];
        return true;
    }

private:
    std::string_view m_s;
    std::size_t m_i = 0;
    char32_t m_units[2] = {};
    int m_count = 0, m_pending = 0;
};

}  // namespace

// Takes a long long so that the check sees the value before it is narrowed: 40000 raises
// erValueRange instead of wrapping to -25536.
Value Value::smallInt(long long v) {
    if (v < std::numeric_limits<std::int16_t>::min() || v > std::numeric_limits<std::int16_t>::max())
        raise(ErrorCode::erValueRange, "The value " + std::to_string(v) + " is out of range for a SmallInt");
    return Value(static_cast<std::int16_t>(v));
}

Value Value::longInt(long long v) {
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
        raise(ErrorCode::erValueRange, "The value " + std::to_string(v) + " is out of range for a LongInt");
    return Value(static_cast<std::int32_t>(v));
}

std::int16_t toSmallInt(double v) {
    // The fraction is dropped before the range test, so 32767.9 gives 32767 while 32768.0 raises.
    // NaN passes both comparisons, so isfinite must catch it before the cast, which would be
    // undefined.
    if (!std::isfinite(v) || std::trunc(v) < -32768.0 || std::trunc(v) > 32767.0)
        raise(ErrorCode::erValueRange, "The value " + messageNumber(v) + " is out of range for a SmallInt");
    return static_cast<std::int16_t>(std::trunc(v));
}

std::int32_t toLongInt(double v) {
    // Both limits are exact as doubles, so the test has no rounding at the edges: 2147483647.5 is
    // accepted as 2147483647.
    if (!std::isfinite(v) || std::trunc(v) < -2147483648.0 || std::trunc(v) > 2147483647.0)
        raise(ErrorCode::erValueRange, "The value " + messageNumber(v) + " is out of range for a LongInt");
    return static_cast<std::int32_t>(std::trunc(v));
}

// A Logical is no number, so equals finds True and 1 different and asNumber raises on True.
bool Value::isNumber() const {
    return std::holds_alternative<std::int16_t>(m_v) || std::holds_alternative<std::int32_t>(m_v) ||
           std::holds_alternative<double>(m_v);
}

// An unassigned value reports Any, so Any alone does not tell that something is held; isAssigned
// does.
Type Value::type() const {
    return std::visit(Overloaded{
                          [](Unassigned) { return Type::Any; },
                          [](bool) { return Type::Logical; },
                          [](std::int16_t) { return Type::SmallInt; },
                          [](std::int32_t) { return Type::LongInt; },
                          [](double) { return Type::Number; },
                          [](const std::string&) { return Type::String; },
                          [](Color) { return Type::Color; },
                          [](FrameStyle) { return Type::FrameStyle; },
                          [](LineSpacing) { return Type::LineSpacing; },
                          [](const Items&) { return Type::Items; },
                          [](Object*) { return Type::UIObject; },
                      },
                      m_v);
}

// Runs before an accessor gives up on the type, so that a value never written raises erUnassigned
// rather than erValueType.
static void requireAssigned(const Value& v) {
    if (!v.isAssigned()) raise(ErrorCode::erUnassigned, "The value is unassigned");
}

// The accessors end in this call without a return, so raise must never come back. asLogical on the
// string abc reports: Expected a Logical, got String "abc".
[[noreturn]] static void wrongType(const Value& v, Type wanted) {
    raise(ErrorCode::erValueType, "Expected a " + std::string(typeName(wanted)) + ", got " +
                                      std::string(typeName(v.type())) + " " + v.toDisplay());
}

bool Value::asLogical() const {
    requireAssigned(*this);
    if (auto b = std::get_if<bool>(&m_v)) return *b;
    wrongType(*this, Type::Logical);
}

double Value::asNumber() const {
    requireAssigned(*this);
    if (auto p = std::get_if<std::int16_t>(&m_v)) return *p;
    if (auto p = std::get_if<std::int32_t>(&m_v)) return *p;
    if (auto p = std::get_if<double>(&m_v)) return *p;
    if (auto s = std::get_if<std::string>(&m_v)) {
        // A string converts when all of it is a number, as "4" from subStr does.
        double d = 0;
        const char* b = s->data();
        const char* e = b + s->size();
        while (b < e && *b == ' ') ++b;
        // from_chars skips no blanks itself, hence the loop above. Requiring end == e refuses "4x"
        // and "4 ", while " 4" gives 4. An empty string, or a number too large for a double, sets
        // ec and ends in wrongType.
        auto [end, ec] = std::from_chars(b, e, d);
        if (ec == std::errc() && end == e && b != e) return d;
    }
    wrongType(*this, Type::Number);
}

// Whatever is not already a SmallInt goes through double, which holds every LongInt exactly:
// LongInt 40000 raises erValueRange, and the string "12.7" gives 12.
std::int16_t Value::asSmallInt() const {
    if (auto p = std::get_if<std::int16_t>(&m_v)) return *p;
    return toSmallInt(asNumber());
}

std::int32_t Value::asLongInt() const {
    if (auto p = std::get_if<std::int32_t>(&m_v)) return *p;
    return toLongInt(asNumber());
}

// Nothing is formatted here: a number raises erValueType. The reference points into this Value and
// dies when another type is assigned to it.
const std::string& Value::asString() const {
    requireAssigned(*this);
    if (auto s = std::get_if<std::string>(&m_v)) return *s;
    wrongType(*this, Type::String);
}

// Unlike asString this raises no error: the assert vanishes under NDEBUG, so callers must know
// that a string is held.
std::string& Value::editString() {
    auto* s = std::get_if<std::string>(&m_v);
    assert(s && "editString() on a value that holds no string");
    return *s;
}

Color Value::asColor() const {
    requireAssigned(*this);
    if (auto c = std::get_if<Color>(&m_v)) return *c;
    wrongType(*this, Type::Color);
}

FrameStyle Value::asFrameStyle() const {
    requireAssigned(*this);
    if (auto c = std::get_if<FrameStyle>(&m_v)) return *c;
    wrongType(*this, Type::FrameStyle);
}

LineSpacing Value::asLineSpacing() const {
    requireAssigned(*this);
    if (auto c = std::get_if<LineSpacing>(&m_v)) return *c;
    wrongType(*this, Type::LineSpacing);
}

const Items& Value::asItems() const {
    requireAssigned(*this);
    if (auto c = std::get_if<Items>(&m_v)) return *c;
    wrongType(*this, Type::Items);
}

// The pointer is borrowed: a Value never deletes the object. A null pointer still counts as
// assigned and is returned as it is.
Object* Value::asObject() const {
    requireAssigned(*this);
    if (auto c = std::get_if<Object*>(&m_v)) return *c;
    wrongType(*this, Type::UIObject);
}

// An unassigned value stays unassigned under every declared type, where the accessors would raise.
// Otherwise the accessor's rules apply: Number 3.9 becomes SmallInt 3, but SmallInt 3 to String
// raises.
Value Value::convertedTo(Type t) const {
    if (!isAssigned()) return *this;
    switch (t) {
        case Type::Any: return *this;
        case Type::Logical: return Value(asLogical());
        case Type::SmallInt: return Value(asSmallInt());
        case Type::LongInt: return Value(asLongInt());
        case Type::Number: return Value(asNumber());
        case Type::String: return Value(asString());
        case Type::Color: return Value(asColor());
        case Type::FrameStyle: return Value(asFrameStyle());
        case Type::LineSpacing: return Value(asLineSpacing());
        case Type::Items: return Value(asItems());
        case Type::UIObject: return Value(asObject());
    }
    return *this;
}

bool Value::equals(const Value& other) const {
    // Variant equality first compares which alternative is held, so SmallInt 2 and Number 2.0
    // would differ; going through double makes them equal.
    if (isNumber() && other.isNumber()) return asNumber() == other.asNumber();
    // Two unassigned values are equal, objects compare by address, and the string "2" differs from
    // the number 2.
    return m_v == other.m_v;
}

// wrongType builds its message from this, so every alternative needs a text. Strings are quoted to
// tell "4" from 4, and an object is never dereferenced.
std::string Value::toDisplay() const {
    return std::visit(Overloaded{
                          [](Unassigned) { return std::string("unassigned"); },
                          [](bool b) { return std::string(b ? "True" : "False"); },
                          [](std::int16_t v) { return std::to_string(v); },
                          [](std::int32_t v) { return std::to_string(v); },
                          [](double v) { return numberText(v); },
                          [](const std::string& s) { return quoteText(s); },
                          [](Color c) { return colorName(c); },
                          [](FrameStyle f) { return std::string(frameStyleName(f)); },
                          [](LineSpacing s) {
                              return std::string(s == LineSpacing::Single ? "TextSingleSpacing" : "TextSingleSpacing2");
                          },
                          [](const Items& items) {
                              std::string out = "[";
                              for (std::size_t i = 0; i < items.size(); ++i) {
                                  if (i) out += ", ";
                                  out += quoteText(items[i]);
                              }
                              return out + "]";
                          },
                          [](Object*) { return std::string("UIObject"); },
                      },
                      m_v);
}

std::weak_ordering compareText(std::string_view a, std::string_view b) {
    SortKey ka(a), kb(b);
    while (true) {
        char32_t ua = 0, ub = 0;
        // Both keys advance before either result is tested, which keeps them in step.
        const bool ha = ka.next(ua), hb = kb.next(ub);
        // When one key ends first, its text sorts first: "app" before "apple".
        if (!ha || !hb) {
            if (ha != hb) return ha ? std::weak_ordering::greater : std::weak_ordering::less;
            break;
        }
        // Units are compared, not characters: "Æ" against "ad" matches on 'a', then 'e' is greater
        // than 'd'.
        if (ua != ub) return ua <=> ub;
    }
    // Equal as letters: the exact text breaks the tie (upper case first).
    const int c = a.compare(b);
    // Only byte-identical texts are equivalent, so this agrees with equals on strings.
    return c < 0 ? std::weak_ordering::less : c > 0 ? std::weak_ordering::greater : std::weak_ordering::equivalent;
}

// The backslash is escaped too, so a typed backslash and n reads differently from a real line
// break. Bytes of multi-byte characters match no case and pass through.
std::string quoteText(std::string_view s) {
    std::string out;
    out.reserve(s.size() + 2);
    out += '"';
    for (char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            default: out += c;
        }
    }
    out += '"';
    return out;
}

std::string escapeControls(std::string_view s) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        // As a signed char, a byte from 0x80 up would be negative and count as a control below
        // 0x20.
        const auto c = static_cast<unsigned char>(s[i]);
        if (c == '\n') out += "\\n";
        else if (c == '\r') out += "\\r";
        else if (c == '\t') out += "\\t";
        else if (c < 0x20 || c == 0x7f) out += std::string("\\x") + kHex[c >> 4] + kHex[c & 15];
        else if (c == 0xc2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) >= 0x80 &&
                 static_cast<unsigned char>(s[i + 1]) <= 0x9f) {
            const auto d = static_cast<unsigned char>(s[++i]);
            out += std::string("\\u00") + kHex[d >> 4] + kHex[d & 15];
        } else if (c == 0xe2 && i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0x80 &&
                   (static_cast<unsigned char>(s[i + 2]) == 0xa8 || static_cast<unsigned char>(s[i + 2]) == 0xa9)) {
            out += static_cast<unsigned char>(s[i + 2]) == 0xa8 ? "\\u2028" : "\\u2029";  // line and paragraph separators
            // Skips two of the three bytes; the loop's own ++i passes the third.
            i += 2;
        } else out += static_cast<char>(c);
    }
    return out;
}

// The view is of a string literal, so it stays valid for the whole run.
std::string_view frameStyleName(FrameStyle s) {
    switch (s) {
        case FrameStyle::None: return "NoFrame";
        case FrameStyle::Solid: return "SolidFrame";
        case FrameStyle::Inside3D: return "Inside3DFrame";
        case FrameStyle::Outside3D: return "Outside3DFrame";
        case FrameStyle::WideA: return "WideFrameA";
        case FrameStyle::WideB: return "WideFrameB";
    }
    return "?";
}

std::string colorName(Color c) {
    using namespace colors;
    // Without this test Color::none() would match no name, as equality includes the flag, and
    // would print as rgb(0,0,0).
    if (c.transparent) return "Transparent";
    struct Named {
        Color c;
        const char* name;
    };
    static constexpr Named names[] = {{White, "White"},         {Black, "Black"}, {Red, "Red"},
                                      {DarkRed, "DarkRed"},     {Green, "Green"}, {DarkGreen, "DarkGreen"},
                                      {LightGrey, "LightGrey"}, {Grey, "Grey"},   {Navy, "Navy"}};
    for (const auto& n : names)
        if (n.c == c) return n.name;
    // to_string promotes each 8-bit component to int, so it prints digits, not a character.
    return "rgb(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

std::string_view typeName(Type t) {
    switch (t) {
        case Type::Any: return "AnyType";
        case Type::Logical: return "Logical";
        case Type::SmallInt: return "SmallInt";
        case Type::LongInt: return "LongInt";
        case Type::Number: return "Number";
        case Type::String: return "String";
        case Type::Color: return "Color";
        case Type::FrameStyle: return "FrameStyle";
        case Type::LineSpacing: return "LineSpacing";
        // Messages call the Items type "Array", unlike its enumerator.
        case Type::Items: return "Array";
        case Type::UIObject: return "UIObject";
    }
    return "?";
}

std::string_view errorCodeName(ErrorCode c) {
    switch (c) {
        case ErrorCode::erPropertyGet: return "erPropertyGet";
        case ErrorCode::erPropertySet: return "erPropertySet";
        case ErrorCode::erValueType: return "erValueType";
        case ErrorCode::erValueRange: return "erValueRange";
        case ErrorCode::erNoSuchObject: return "erNoSuchObject";
        case ErrorCode::erNoSuchMethod: return "erNoSuchMethod";
        case ErrorCode::erArguments: return "erArguments";
        case ErrorCode::erUnassigned: return "erUnassigned";
        case ErrorCode::erNoRecordSource: return "erNoRecordSource";
        case ErrorCode::erListFull: return "erListFull";
        case ErrorCode::erRecord: return "erRecord";
        case ErrorCode::erRunTime: return "erRunTime";
        case ErrorCode::erLimit: return "erLimit";
    }
    return "erUnknown";
}

}  // namespace tabulon
