#pragma once
// Values of table columns as a backend holds them, apart from any one
// database's API: what a bound field shows for a stored value, and what the
// text a user typed into a field is posted as. Every backend reads its values
// into a FieldValue and binds a FieldValue when it writes, so that the rules
// below hold the same on each.
//
// What the user did not change is never written: a post binds only the
// columns whose fields were edited. An edited field's text is turned into a
// value by the column's affinity (the class of values its declared type
// prefers):
//
//   affinity | typed text                         | posted as
//   ---------+------------------------------------+----------------------------
//   integer, | a whole number within 64 bits, or  | Integer
//   numeric  | a decimal one with nothing after   |
//            | the point ("3.0")                  |
//            | another number ("0.5", "1e300")    | Real
//            | anything else                      | Text, as typed
//   real     | a number                           | Real
//            | anything else                      | Text, as typed
//   text     | anything                           | Text, as typed
//   blob     | a number, where the value it       | Integer where it replaces an
//   (none)   | replaces is an Integer or a Real   | Integer and is whole, else Real
//            | where it replaces a Blob           | Blob of the typed bytes
//            | anything else                      | Text, as typed
//
// An empty field posts NULL ("no value"), except into a NOT NULL column of
// text or blob affinity, where the empty string is a value of the column's
// kind and posts as ''. A NOT NULL number column typed empty fails its
// constraint: no number is made up for it. A new record leaves out the
// columns nobody typed into, so that their defaults apply; a bound field
// left empty in a NOT NULL text column without a default posts '' by the
// same rule.
//
// A field shows a Real in the shortest text that reads back to the same bits
// ("0.30000000000000004", "1.0"), so a value shown and typed back unchanged
// posts exactly what was stored; a field whose text is still what it showed
// counts as unchanged and is not written at all.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tabulon {

struct FieldValue {
    enum class Kind { Null, Integer, Real, Text, Blob };
    Kind kind = Kind::Null;
    std::int64_t integer = 0;
    double real = 0;
    std::string bytes;  // Text (UTF-8) and Blob

    static FieldValue null() { return {}; }
    static FieldValue ofInteger(std::int64_t v) { return {Kind::Integer, v, 0, {}}; }
    static FieldValue ofReal(double v) { return {Kind::Real, 0, v, {}}; }
    static FieldValue ofText(std::string v) { return {Kind::Text, 0, 0, std::move(v)}; }
    static FieldValue ofBlob(std::string v) { return {Kind::Blob, 0, 0, std::move(v)}; }

    // The same kind and the same bits or bytes.
    bool operator==(const FieldValue& o) const;
};

enum class Affinity { Text, Numeric, Integer, Real, Blob };

// What the rules above need to know of a column.
struct ColumnType {
    Affinity affinity = Affinity::Blob;
    bool notNull = false;
    bool hasDefault = false;  // the database fills it when an insert leaves it out
    // The database reads typed text by the column's own type (PostgreSQL):
    // text typed into it posts as typed, never through a double that could
    // round a numeric's digits. An empty field and a BLOB follow the rules above.
    bool typedAsText = false;
    // Declared a number (INTEGER, REAL, NUMERIC, DECIMAL, ...): a field made
    // for it refuses text that is no number. Not the affinity, which SQLite
    // gives as NUMERIC to DATE, BOOLEAN, STRING and many another type that
    // takes any text.
    bool number = false;
    // Declared to hold bytes (BLOB, bytea): a field made for it shows "(N bytes)".
    bool bytes = false;
    // Computed by the database (a generated column, an identity it always
    // assigns): shown and bindable, never written.
    bool generated = false;
    // Declared a truth value (SQLite's BOOLEAN or BOOL, PostgreSQL's
    // boolean): a field made for it is a check box.
    bool boolean = false;
};

// Whether SQLite's declared type names a number: one of its words is INT,
// INTEGER, REAL, FLOAT, DOUBLE, NUMERIC, DECIMAL or another number type's.
bool declaredNumber(std::string_view declaredType);
// Whether it names bytes: BLOB.
bool declaredBytes(std::string_view declaredType);

// Whether SQLite's declared type names a truth value: BOOLEAN or BOOL.
bool declaredBoolean(std::string_view declaredType);

// SQLite's affinity of a declared type ("VARCHAR(20)" is text, "" is blob, ...).
Affinity affinityOf(std::string_view declaredType);

// What a field bound to the column shows for the value; NULL shows as "".
std::string displayText(const FieldValue& v);
// Whether `text` is what a field shows for `v`, without building that text for a long one.
bool showsAsRead(const std::string& text, const FieldValue& v);

// A check box bound to a column shows the value's state, and a toggle
// posts the state in the form the column holds it, so that a table of 0s
// and 1s keeps integers and a PostgreSQL boolean gets its own 't' or 'f':
//
//   value                                    | shows     | a toggle posts
//   -----------------------------------------+-----------+----------------------
//   NULL                                     | no state  | on: 1, or 't'
//   Integer 0 / 1                            | off / on  | Integer 1 / 0
//   Text 'f' / 't' of a server's boolean,    | off / on  | Text 't' / 'f',
//     '0' / '1' of its integer column        |           | Integer 1 / 0
//   anything else (2, 'yes', a text 'true'   | none: the | nothing: the field is
//     SQLite keeps as written, a BLOB)       | value kept| read-only on that record
//
// A text spelling SQLite keeps as written ('true', 'T', 'yes') is not read:
// a check box could not post it back in the same spelling for a record
// whose value is NULL, and would mix two forms in one column.
enum class CheckState { NoValue, Off, On };
std::optional<CheckState> checkStateOf(const FieldValue& v, const ColumnType& column);
FieldValue checkedValue(bool on, const ColumnType& column);

// What the typed text posts as in a column of this type, replacing `previous`
// (null for a new record).
FieldValue valueFromText(const std::string& text, const ColumnType& column, const FieldValue& previous);

}  // namespace tabulon
