#pragma once
// Form files (.tform): a form as a TOML document a person can write and read
// without the program. The document says the form's title, page size and
// colour, the database it binds (if any), and its objects in stored order,
// one a line, each followed by its contents where it has any:
//
//   title = "Lights"
//   size = [6000, 3000]
//   color = "LightGrey"
//   objects = [
//     { kind = "box", name = "room", at = [120, 120], size = [2400, 1500], fill = "White" },
//     [
//       { paste = "lightSwitch", at = [255, 300] },
//     ],
//     { kind = "text", at = [120, 1800], size = [2400, 300], text = "Turn the lights!" },
//   ]
//
// An array right after an object holds that object's contents; a paste is
// one line that runs a sample's add function there (see form/sample_table.h).
// docs/form-files.md lists every key. Reading checks everything a person can
// get wrong and says where: FILE:LINE:COL: message.

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

#include "engine/located_error.h"
#include "engine/object.h"
#include "engine/value.h"
#include "form/sample_table.h"

namespace tabulon {

// Where in a form file something was written, counted from 1; 0 when it was
// not read from a file.
struct FilePlace {
    int line = 0, column = 0;
};

// Something wrong with a form file, at a place in it: "FILE:LINE:COL: message",
// or "FILE: message" for a file that could not be read at all.
class FormFileError : public LocatedError {
public:
    // The file's name and the message are taken with their control
    // characters escaped: a name from the file (or the TOML reader's quote of
    // it) never breaks the one line.
    FormFileError(const std::string& file, FilePlace at, const std::string& message)
        : LocatedError(escapeControls(file) +
                       (at.line ? ":" + std::to_string(at.line) + ":" + std::to_string(at.column) : "") + ": " +
                       escapeControls(message)),
          m_at(at), m_message(escapeControls(message)) {}
    FilePlace at() const { return m_at; }
    const std::string& message() const { return m_message; }

private:
    FilePlace m_at;
    std::string m_message;
};

struct FormItem;

// Where something was written in a form file's text: bytes [begin, end).
// Empty for what was not read from a file.
struct TextSpan {
    std::size_t begin = 0, end = 0;
    bool empty() const { return begin == end; }
    bool operator==(const TextSpan&) const = default;
};

// A method a form file gives an object or a paste, in Lua: its name (on a
// paste, "part.method" names a part of the sample), parameters and body,
// and where the body's first line starts in the file.
struct MethodEntry {
    std::string name;
    std::vector<std::string> params;
    std::string body;
    FilePlace at;      // the key, for messages about the method
    FilePlace bodyAt;  // the body's first character
};

// An object's or a paste's methods: each one, and the `methods` table as it
// was written, which the writer writes back byte for byte.
struct MethodTable {
    std::vector<MethodEntry> methods;
    std::string text;
    bool empty() const { return methods.empty(); }
};

// An object of a form file and the keys it was given.
struct ObjectEntry {
    Kind kind = Kind::Box;
    std::string name;
    Rect rect;
    Look look;
    bool visible = true;
    std::optional<std::string> text;     // a Text's contents, or what an unbound field holds at first
    std::optional<std::string> label;    // a button's label, as a centred Text inside it
    LineSpacing lineSpacing = LineSpacing::Single;
    Items items;                         // a list's
    bool multiLine = false;              // a field of several lines, wrapped
    bool checkBox = false;               // a field that is a check box (Object::FieldKind::CheckBox)
    bool readOnly = false;               // a field that takes no typing
    Object::FieldRules rules;            // a bound field's numbersOnly and blobSize
    std::string bind;                    // a field's TABLE.COLUMN; with bindColumn, the table's name whole
    std::optional<std::string> bindColumn;  // bind = [TABLE, COLUMN]: the column, named apart from the table
    std::string positionOf;              // a Text showing "Record n of N" of this table
    std::string description;             // told to screen readers and shown as a tooltip
    std::vector<FormItem> contents;
    TextSpan contentsWritten;            // the array of contents as the file has it
    FilePlace bindAt, positionOfAt;      // where the bindings were written, for messages
    MethodTable methods;
};

struct PasteEntry {
    const Sample* sample = nullptr;
    Paste paste;
    MethodTable methods;  // of the sample's interface object, or of its parts
};

struct FormItem {
    FilePlace at;
    std::variant<ObjectEntry, PasteEntry> what;
    // The item's text in the file it was read from: an inline table, or an
    // [[objects]] table with its keys. An item edited since keeps where it
    // came from (its comments stay with it) and says it changed.
    TextSpan written = {};
    bool changed = false;
};

// A form file's text as read, and where its parts were written, so that a
// save can keep what the user wrote around what changed.
struct FormSourceText {
    std::string text;
    // The form's own values as written; empty where the file leaves a key out.
    TextSpan title, size, color, database;
    // The form's own values as read, to tell which changed.
    std::string titleValue;
    int widthValue = 0, heightValue = 0;
    Color colorValue = colors::LightGrey;
    std::optional<std::string> databaseValue;
    TextSpan objects;            // the objects array, `[` to `]`; empty for [[objects]] tables
    bool objectTables = false;   // objects written as [[objects]] tables
    // Each array of objects or contents (by where it begins) and the spans
    // of its entries in order: items and the arrays of contents after them.
    // Key 0 holds the [[objects]] tables.
    std::vector<std::pair<std::size_t, std::vector<TextSpan>>> entries;
    const std::vector<TextSpan>* entriesOf(std::size_t begin) const {
        for (const auto& [b, list] : entries)
            if (b == begin) return &list;
        return nullptr;
    }
};

struct FormDoc {
    std::string title;
    int width = 0, height = 0;  // the page, in twips
    Color color = colors::LightGrey;
    std::optional<std::string> database;  // as written: relative to the form file's folder
    FilePlace databaseAt;
    std::vector<FormItem> objects;
    std::string file;  // where the document was read from, for messages and relative paths
    std::shared_ptr<const FormSourceText> source;  // the text read, when read from text
};

// The largest page a form file may ask for, and how far from the page an object may sit, in twips.
inline constexpr int kMaxPageSize = 100'000;
inline constexpr int kMaxPosition = 1'000'000;
// Larger files are refused unread: no form needs this much.
inline constexpr std::size_t kMaxFormFileBytes = 16u << 20;

// Reads a form file's text; `file` names it in messages. Throws FormFileError.
FormDoc parseFormFile(std::string_view text, const std::string& file);
// Reads the file at `path`; one that cannot be read is a FormFileError at 0:0 too.
FormDoc readFormFile(const std::string& path);

// The document as form file text, in the one layout the program writes:
// reading what it writes and writing again gives the same text.
std::string writeFormFile(const FormDoc& doc);

// One item without its contents, as the writer writes it: `{ kind = ... }`.
std::string writeFormItem(const FormItem& item);
// A string as TOML writes it, in double quotes.
std::string tomlString(std::string_view s);

// The names form files give the engine's constants.
std::string_view textStyleName(TextStyle s);

// ---- The keys of an object and of a paste ----
//
// The reader's table of keys: each key an entry of a form file may give,
// what its value holds, the kinds of object that take it, and the range of
// a number. The reader refuses a key that is not here or not of the
// entry's kind; design mode's property sheet shows and edits what is here.

// What a key's value holds, as the reader reads it.
enum class KeyValue {
    Kind,     // the object's kind, given once: "box", "field", ...
    Sample,   // a paste's sample kind
    Name,     // a string naming the object in its container
    Point,    // [X, Y] in twips
    Size,     // [WIDTH, HEIGHT] in twips
    Color,    // a named colour (namedColors) or rgb(R,G,B)
    Choice,   // one of a few names (keyChoices)
    Twips,    // a whole number of twips, from FormKey::lo to hi
    Logical,  // true or false
    Line,     // a string, told as one line (a label, a description)
    Text,     // a string of any number of lines
    Items,    // an array of strings, one an item
    Bind,     // TABLE.COLUMN, or [TABLE, COLUMN] naming each whole
    Table,    // the name of a table the form binds
    Methods,  // the methods table
};

// How the keys are grouped for a person reading them.
enum class KeyGroup { Object, Position, Look, Contents, Behaviour, Data, Methods };

struct FormKey {
    std::string_view name;
    KeyValue value;
    KeyGroup group;
    unsigned kinds;     // a bit for each Kind (kindBit) that takes the key; 0: every kind
    int lo = 0, hi = 0;  // a number's range (of each of a Point's and a Size's two)
};

constexpr unsigned kindBit(Kind k) { return 1u << static_cast<unsigned>(k); }

// An object's keys and a paste's, in the order a person reads them, group by group.
const std::vector<FormKey>& objectKeys();
const std::vector<FormKey>& pasteKeys();
// The key an item of this sort takes by that name (spelt as the file must
// spell it); null when it takes none.
const FormKey* objectKey(std::string_view name, Kind kind);
const FormKey* pasteKey(std::string_view name);
// The names a Choice key takes, as a form file writes them.
std::vector<std::string> keyChoices(std::string_view key);
// The colours a form file names (a colour key takes any rgb(R,G,B) too).
std::vector<Color> namedColors();
// The value an item has for a key, as TOML text: what it was given or what
// it has when the key is left out; none for a key the item does not take
// (and for `methods`).
std::optional<std::string> keyValue(const FormItem& item, std::string_view key);
// How a group of keys is headed.
std::string_view keyGroupName(KeyGroup g);

// The form's own keys, given at the top of its file before the objects
// (title, size, color, database), in the reader's order; `objects` is not
// among them: the objects are edited one at a time.
const std::vector<FormKey>& pageKeys();
// The page's key of that name (spelt as the file must spell it); null for none.
const FormKey* pageKey(std::string_view name);
// The value the document has for a page key, as TOML text; none for a key
// the page does not take, or `database` where the form names none.
std::optional<std::string> pageValue(const FormDoc& doc, std::string_view key);

}  // namespace tabulon
