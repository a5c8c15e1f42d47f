/*
 * Converts between stored column values and the text or check state a form shows. On the way out,
 * displayText and checkStateOf go by the kind of the value; on the way in, valueFromText and
 * checkedValue go by the column, and for a column of Blob affinity also by the value that was
 * there before. Text that does not parse as a number is kept as text, not refused. Declared types
 * are read in two ways: affinityOf looks for fragments anywhere in the name, the declared
 * functions compare whole words.
 */
#include "data/field_value.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <algorithm>
#include <optional>
#include <vector>

#include "engine/names.h"

namespace tabulon {

namespace {

// std::from_chars accepts a minus but no plus, so "+5" is passed on as "5". A lone "+" and "+-5"
// are left as they are and then fail to parse.
std::string_view withoutPlus(std::string_view s) {
    return s.size() > 1 && s[0] == '+' && s[1] != '-' ? s.substr(1) : s;
}

std::optional<std::int64_t> wholeNumber(std::string_view s) {
    s = withoutPlus(s);
    std::int64_t v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // The whole text must be used up: "12a" and "1.5" give none, and so does 9223372036854775808,
    // one past the largest integer, which numeric() then tries as a double.
    if (ec != std::errc() || end != s.data() + s.size() || s.empty()) return std::nullopt;
    return v;
}

// A decimal number as typed: digits with an optional point and exponent.
// Not "inf", "nan" or "infinity", which are words, and not a number too
// large for a double.
std::optional<double> number(std::string_view s) {
    s = withoutPlus(s);
    if (s.find_first_of("iInN") != std::string_view::npos) return std::nullopt;
    double v = 0;
    const auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
    if (ec != std::errc() || end != s.data() + s.size() || s.empty() || std::isnan(v)) return std::nullopt;
    return v;
}

// Integer and numeric affinity keep a number whole where that loses nothing.
FieldValue numeric(const std::string& text) {
    if (auto i = wholeNumber(text)) return FieldValue::ofInteger(*i);
    if (auto d = number(text)) {
        // The range is checked before the cast, which is undefined for a double that does not fit.
        // The upper bound is 2^63 itself and so is excluded. "1e3" becomes Integer 1000, "2.50"
        // becomes Real 2.5, and 1e19 stays Real.
        if (std::trunc(*d) == *d && *d >= -9.2233720368547758e18 && *d < 9.2233720368547758e18)
            return FieldValue::ofInteger(static_cast<std::int64_t>(*d));
        return FieldValue::ofReal(*d);
    }
    return FieldValue::ofText(text);
}

}  // namespace

// Kinds must match first, so Integer 1 and Real 1.0 differ.
bool FieldValue::operator==(const FieldValue& o) const {
    if (kind != o.kind) return false;
    switch (kind) {
        case Kind::Null: return true;
        case Kind::Integer: return integer == o.integer;
        // Comparing bits makes a NaN equal to itself and tells 0.0 from -0.0, which == on doubles
        // would not.
        case Kind::Real: return std::bit_cast<std::uint64_t>(real) == std::bit_cast<std::uint64_t>(o.real);
        case Kind::Text:
        case Kind::Blob: return bytes == o.bytes;
    }
    return false;
}

// The order of the tests decides where several fragments occur: "POINT" and "CHARINT" are both
// Integer because "int" is looked for first. An empty type is Blob, and one with no known
// fragment, such as "DECIMAL(10,2)", is Numeric.
Affinity affinityOf(std::string_view declaredType) {
    const std::string t = foldName(declaredType);
    if (t.find("int") != std::string::npos) return Affinity::Integer;
    if (t.find("char") != std::string::npos || t.find("clob") != std::string::npos ||
        t.find("text") != std::string::npos)
        return Affinity::Text;
    if (t.empty() || t.find("blob") != std::string::npos) return Affinity::Blob;
    if (t.find("real") != std::string::npos || t.find("floa") != std::string::npos ||
        t.find("doub") != std::string::npos)
        return Affinity::Real;
    return Affinity::Numeric;
}

namespace {

// The words of a declared type, folded: "UNSIGNED BIG INT" is unsigned, big, int.
std::vector<std::string> typeWords(std::string_view declaredType) {
    std::vector<std::string> out;
    std::string word;
    // The added space ends the last word, which would otherwise never be pushed. "VARCHAR(20)"
    // gives varchar and 20.
    for (char c : foldName(declaredType) + " ") {
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
            word += c;
        } else if (!word.empty()) {
            out.push_back(std::move(word));
            word.clear();
        }
    }
    return out;
}

}  // namespace

// One matching word is enough, so "DOUBLE PRECISION" counts as a number, while "POINT" does not,
// although affinityOf calls it Integer.
bool declaredNumber(std::string_view declaredType) {
    static constexpr std::string_view kNumbers[] = {"int",     "integer", "tinyint", "smallint", "mediumint",
                                                    "bigint",  "int2",    "int4",    "int8",     "real",
                                                    "float",   "float4",  "float8",  "double",   "numeric",
                                                    "decimal", "dec",     "number",  "serial",   "bigserial"};
    for (const std::string& w : typeWords(declaredType))
        if (std::find(std::begin(kNumbers), std::end(kNumbers), w) != std::end(kNumbers)) return true;
    return false;
}

bool declaredBytes(std::string_view declaredType) {
    const std::vector<std::string> words = typeWords(declaredType);
    return std::find(words.begin(), words.end(), "blob") != words.end();
}

bool declaredBoolean(std::string_view declaredType) {
    const std::vector<std::string> words = typeWords(declaredType);
    return words.size() == 1 && (words[0] == "boolean" || words[0] == "bool");
}

// None means the value is neither on, off nor null, for example Integer 2, so a caller must not
// treat it as off.
std::optional<CheckState> checkStateOf(const FieldValue& v, const ColumnType& column) {
    switch (v.kind) {
        case FieldValue::Kind::Null: return CheckState::NoValue;
        case FieldValue::Kind::Integer:
            if (v.integer == 0 || v.integer == 1) return v.integer ? CheckState::On : CheckState::Off;
            return std::nullopt;
        case FieldValue::Kind::Text:
            // A server sends every value as text: a boolean as 't' or 'f', an integer in digits.
            if (!column.typedAsText) return std::nullopt;
            if (column.boolean && (v.bytes == "t" || v.bytes == "f")) return v.bytes == "t" ? CheckState::On : CheckState::Off;
            if (column.affinity == Affinity::Integer && (v.bytes == "0" || v.bytes == "1"))
                return v.bytes == "1" ? CheckState::On : CheckState::Off;
            return std::nullopt;
        default: return std::nullopt;
    }
}

// Writes what checkStateOf reads back as the same state: "t" or "f" for a boolean column typed as
// text, otherwise Integer 1 or 0.
FieldValue checkedValue(bool on, const ColumnType& column) {
    if (column.typedAsText && column.boolean) return FieldValue::ofText(on ? "t" : "f");
    return FieldValue::ofInteger(on ? 1 : 0);
}

// Gives the same answer as comparing with displayText, but without copying the bytes of a long
// text or blob.
bool showsAsRead(const std::string& text, const FieldValue& v) {
    if (v.kind == FieldValue::Kind::Text || v.kind == FieldValue::Kind::Blob) return text == v.bytes;
    return text == displayText(v);
}

std::string displayText(const FieldValue& v) {
    switch (v.kind) {
        case FieldValue::Kind::Null: return "";
        case FieldValue::Kind::Integer: return std::to_string(v.integer);
        case FieldValue::Kind::Real: {
            if (std::isinf(v.real)) return v.real < 0 ? "-Inf" : "Inf";
            char buf[64];
            // With no precision given, to_chars writes the shortest digits that read back as the
            // same double, so 0.1 shows as "0.1".
            const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v.real);
            std::string s(buf, ec == std::errc() ? end : buf);
            // Keeps a whole Real distinct from an Integer: 3.0 is written as "3" and shown as
            // "3.0", while "1e+30" already has its exponent.
            if (s.find_first_of(".e") == std::string::npos) s += ".0";
            return s;
        }
        case FieldValue::Kind::Text:
        case FieldValue::Kind::Blob: return v.bytes;
    }
    return "";
}

FieldValue valueFromText(const std::string& text, const ColumnType& column, const FieldValue& previous) {
    if (text.empty()) {
        // Cleared text becomes null, except in a NOT NULL column of Text or Blob affinity, where
        // an empty string can be stored. A NOT NULL number column still gets null.
        const bool emptyIsAValue = column.affinity == Affinity::Text || column.affinity == Affinity::Blob;
        return column.notNull && emptyIsAValue ? FieldValue::ofText("") : FieldValue::null();
    }
    if (column.typedAsText && column.affinity != Affinity::Blob) return FieldValue::ofText(text);
    switch (column.affinity) {
        case Affinity::Integer:
        case Affinity::Numeric: return numeric(text);
        case Affinity::Real:
            // Whole numbers stay Real here: "12" becomes 12.0, not Integer 12.
            if (auto d = number(text)) return FieldValue::ofReal(*d);
            return FieldValue::ofText(text);
        case Affinity::Text: return FieldValue::ofText(text);
        case Affinity::Blob:
            // Blob affinity says nothing about the kind, so the previous value decides. Over Real
            // 2.5, "3" becomes Real 3.0; over Integer 2, "2.5" becomes Real 2.5; over null, "3" is
            // stored as text.
            if (previous.kind == FieldValue::Kind::Integer || previous.kind == FieldValue::Kind::Real) {
                FieldValue v = numeric(text);
                if (previous.kind == FieldValue::Kind::Real && v.kind == FieldValue::Kind::Integer)
                    return FieldValue::ofReal(static_cast<double>(v.integer));
                return v;
            }
            if (previous.kind == FieldValue::Kind::Blob) return FieldValue::ofBlob(text);
            return FieldValue::ofText(text);
    }
    return FieldValue::ofText(text);
}

}  // namespace tabulon
