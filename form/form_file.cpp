// Reading and writing form files. The reader walks the TOML document that
// toml++ parses and turns each key into the typed field it stands for,
// refusing anything else at the place it was written; the writer prints a
// document back in one fixed layout.

#include "form/form_file.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <unordered_set>
#include <cerrno>
#include <cstring>
#include <cctype>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <toml++/toml.h>

#include "engine/names.h"
#include "engine/utf8.h"

namespace tabulon {

namespace {

using namespace colors;

// Turns the text of a form file into a FormDoc, prints documents and single values back as TOML,
// and answers which keys there are. readFormFile fetches the text and parseFormFile has toml++
// parse it and Reader walk the tree, and what they refuse becomes a FormFileError. While walking,
// Reader also records in m_source where things stood, and parseFormFile adds the values read
// before hanging it on the document. The key tables near the end decide which kind takes which key
// and in what range, and Reader asks them. A new object key therefore needs a row there, a branch
// in Reader::object, and a line in both Writer::object and keyValue.
struct KindName {
    Kind kind;
    std::string_view name;
};
// Serves both directions: the reader accepts these names and kindText prints them. A kind without
// a row could not be written in a file and would print as "?".
constexpr KindName kKinds[] = {{Kind::Box, "box"},       {Kind::Text, "text"}, {Kind::Field, "field"},
                               {Kind::List, "list"},     {Kind::Button, "button"}, {Kind::Group, "group"}};

// The order of rows in this and the next two tables is the order in which messages and keyChoices
// list the names.
constexpr std::pair<TextStyle, std::string_view> kTextStyles[] = {
    {TextStyle::Label, "Label"}, {TextStyle::BoldLabel, "BoldLabel"}, {TextStyle::Wheel, "Wheel"},
    {TextStyle::Title, "Title"}};
constexpr std::pair<Paragraph, std::string_view> kParagraphs[] = {{Paragraph::Left, "Left"},
                                                                   {Paragraph::Centred, "Centred"},
                                                                   {Paragraph::Right, "Right"}};
constexpr std::pair<LineSpacing, std::string_view> kSpacings[] = {{LineSpacing::Single, "TextSingleSpacing"},
                                                                   {LineSpacing::Single2, "TextSingleSpacing2"}};
// Just the styles; their names come from frameStyleName. A style left out of this list is refused
// when read.
constexpr FrameStyle kFrameStyles[] = {FrameStyle::None,      FrameStyle::Solid, FrameStyle::Inside3D,
                                       FrameStyle::Outside3D, FrameStyle::WideA, FrameStyle::WideB};
// The named colours a file may use, which namedColors also hands out. Their names come from
// colorName, so reading and printing share one source.
constexpr Color kNamedColors[] = {White, Black, Red, DarkRed, Green, DarkGreen, LightGrey, Grey, Navy, Transparent};

std::string_view kindText(Kind k) {
    for (const KindName& n : kKinds)
        if (n.kind == k) return n.name;
    return "?";
}

// Joins the names of a table for a message: kParagraphs gives "Left, Centred, Right".
template <typename Pairs>
std::string choices(const Pairs& pairs) {
    std::string s;
    for (const auto& [value, name] : pairs) s += (s.empty() ? "" : ", ") + std::string(name);
    return s;
}

FilePlace placeOf(const toml::source_region& r) {
    return {static_cast<int>(r.begin.line), static_cast<int>(r.begin.column)};
}

// The keys of a table in the order they were written, so that the first
// fault in the file is the one reported.
std::vector<std::pair<const toml::key*, const toml::node*>> inFileOrder(const toml::table& t) {
    // toml++ iterates a table by key, not by position, hence the sort. The pointers lead into t,
    // which must outlive the result.
    std::vector<std::pair<const toml::key*, const toml::node*>> keys;
    for (auto&& [k, v] : t) keys.emplace_back(&k, &v);
    // Line first, column within a line: a key at 2:30 comes before one at 3:1.
    std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
        const auto pa = a.first->source().begin, pb = b.first->source().begin;
        return pa.line != pb.line ? pa.line < pb.line : pa.column < pb.column;
    });
    return keys;
}

// Lua's reserved words, which name no method or parameter.
constexpr std::string_view kLuaKeywords[] = {"and",   "break", "do",     "else", "elseif", "end",   "false", "for",
                                             "function", "goto", "if", "in",   "local",  "nil",   "not",   "or",
                                             "repeat", "return", "then", "true", "until",  "while"};

bool isIdentifier(std::string_view s) {
    // The casts matter: a byte above 0x7F may be a negative char, which isalpha and isalnum must
    // not be given.
    if (s.empty() || !(std::isalpha(static_cast<unsigned char>(s[0])) || s[0] == '_')) return false;
    for (char c : s)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_')) return false;
    // Compared with case, as Lua does: "end" is refused while "End" is an ordinary name.
    return std::find(std::begin(kLuaKeywords), std::end(kLuaKeywords), s) == std::end(kLuaKeywords);
}

// Reads one document and is then spent. It keeps a reference to the file name and a view of the
// text, so both must outlive it. Its mutable state is m_source, which grows as entries are met,
// and m_lastWasContents, which ties an array to the object before it.
class Reader {
public:
    Reader(const std::string& file, std::string_view text) : m_file(file), m_text(text) {
        // Offsets of line beginnings, so a line number can be turned into a byte: "a\nbc" gives 0
        // and 2.
        m_lineStarts.push_back(0);
        for (std::size_t i = 0; i < text.size(); ++i)
            if (text[i] == '\n') m_lineStarts.push_back(i + 1);
    }

    // Takes the top-level keys in file order and reports missing ones last. The flags, not the
    // values, tell whether title and size were given, so title = "" counts as a title.
    FormDoc document(const toml::table& root) {
        FormDoc doc;
        doc.file = m_file;
        bool hasTitle = false, hasSize = false;
        for (const auto& [k, v] : inFileOrder(root)) {
            const std::string_view key = k->str();
            if (key == "title") {
                doc.title = string(*v, key);
                m_source->title = span(*v);
                hasTitle = true;
            } else if (key == "size") {
                // The range comes from pageKeys, which has a size row, so the pointer is not null.
                const FormKey& range = *pageKey("size");
                const auto [w, h] = pair(*v, key, range.lo, range.hi);
                doc.width = w;
                m_source->size = span(*v);
                doc.height = h;
                hasSize = true;
            } else if (key == "color") {
                doc.color = color(*v, key);
                m_source->color = span(*v);
            } else if (key == "database") {
                doc.database = string(*v, key);
                // An empty string would not be the same as leaving the key out: doc.database would
                // be set and name no file.
                if (doc.database->empty()) fail(*v, "database takes the path of a file, not \"\"");
                doc.databaseAt = placeOf(v->source());
                m_source->database = span(*v);
                m_source->databaseValue = doc.database;
            } else if (key == "objects") {
                const toml::array* a = v->as_array();
                if (!a) fail(*v, "objects takes an array of objects and pastes");
                // Objects written under [[objects]] headers have no enclosing brackets, so there
                // is no span of the array to record; the flag says so instead. What the text holds
                // at the first entry's own position tells the two forms apart.
                if (!a->empty() && m_text.substr(offsetOf(a->get(0)->source().begin)).starts_with("[["))
                    m_source->objectTables = true;
                else
                    m_source->objects = span(*a);
                // Lets items recognise the top-level list by its address.
                m_objects = &doc.objects;
                items(*a, doc.objects);
            } else {
                // Reported at the key, since the name is what is wrong; faults in a value are
                // reported at the value.
                fail(placeOf(k->source()), "unknown key \"" + std::string(key) +
                                               "\": a form has title, size, color, database and objects");
            }
        }
        // A missing key has no place of its own, so the fault is put at the start of the file.
        if (!hasTitle) fail(FilePlace{1, 1}, "the form has no title: add title = \"...\"");
        if (!hasSize) fail(FilePlace{1, 1}, "the form has no size: add size = [WIDTH, HEIGHT] in twips");
        return doc;
    }

private:
    // Being noreturn, it may end a function that returns a value, and code after a failed check
    // may rely on the check having held.
    [[noreturn]] void fail(FilePlace at, const std::string& message) const { throw FormFileError(m_file, at, message); }
    [[noreturn]] void fail(const toml::node& n, const std::string& message) const { fail(placeOf(n.source()), message); }

    std::string string(const toml::node& n, std::string_view key) const {
        if (const auto* s = n.as_string()) return s->get();
        fail(n, std::string(key) + " takes a string");
    }

    // A paste's name: one word (letters, digits and _, not first a digit),
    // as code and scripts write it, in a path too ("hall/testOnSwitch").
    std::string pasteName(const toml::node& n) const {
        // "hall_2" passes; "2hall", "my hall" and "" do not. Unlike isIdentifier, this lets Lua's
        // reserved words through.
        const std::string s = string(n, "name");
        const auto letter = [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_'; };
        const bool word = !s.empty() && letter(s[0]) &&
                          std::all_of(s.begin(), s.end(), [&](char c) { return letter(c) || std::isdigit(static_cast<unsigned char>(c)); });
        if (!word) fail(n, "a paste's name is one word of letters, digits and _, not \"" + s + "\"");
        return s;
    }

    bool logical(const toml::node& n, std::string_view key) const {
        if (const auto* b = n.as_boolean()) return b->get();
        fail(n, std::string(key) + " takes true or false");
    }

    int whole(const toml::node& n, std::string_view key, long long lo, long long hi) const {
        // as_integer is null for a float, so 3.0 is refused too. The range is checked on the
        // 64-bit value before it is narrowed to int.
        const auto* i = n.as_integer();
        if (!i || i->get() < lo || i->get() > hi)
            fail(n, std::string(key) + " takes a whole number from " + std::to_string(lo) + " to " + std::to_string(hi));
        return static_cast<int>(i->get());
    }

    // Both numbers share one range. The wording of the message depends on the key: X, Y for at,
    // WIDTH, HEIGHT for anything else.
    std::pair<int, int> pair(const toml::node& n, std::string_view key, long long lo, long long hi) const {
        const auto* a = n.as_array();
        if (!a || a->size() != 2)
            fail(n, std::string(key) + " takes two whole numbers in twips, [" +
                        (key == "at" ? "X, Y" : "WIDTH, HEIGHT") + "]");
        return {whole(*a->get(0), key, lo, hi), whole(*a->get(1), key, lo, hi)};
    }

    Color color(const toml::node& n, std::string_view key) const {
        const std::string s = string(n, key);
        // Names go first and are compared folded on both sides, so a different case still matches.
        for (Color c : kNamedColors)
            if (foldName(colorName(c)) == foldName(s)) return c;
        // rgb(R,G,B), as the driver prints a colour without a name.
        int r = -1, g = -1, b = -1;
        char end = 0;
        // The fourth conversion takes the character after the blue number, which must be ")", and
        // that bracket must also be the last character: "rgb(255,0,16)" passes, "rgb(1,2,3)x"
        // fails because its bracket is not at the end. Each part must lie in 0 to 255 before the
        // casts to a byte, so 256 is refused instead of wrapping to 0.
        if (std::sscanf(s.c_str(), "rgb(%d,%d,%d%c", &r, &g, &b, &end) == 4 && end == ')' &&
            s.find(')') == s.size() - 1 && r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255)
            return Color::rgb(static_cast<std::uint8_t>(r), static_cast<std::uint8_t>(g), static_cast<std::uint8_t>(b));
        std::string names;
        for (Color c : kNamedColors) names += (names.empty() ? "" : ", ") + colorName(c);
        fail(n, std::string(key) + " takes a colour: " + names + " or rgb(R,G,B), not \"" + s + "\"");
    }

    // Looks a string up in a table of value and name pairs without regard to case; a miss lists
    // the accepted names.
    template <typename T, typename Pairs>
    T named(const toml::node& n, std::string_view key, const Pairs& pairs) const {
        const std::string s = string(n, key);
        for (const auto& [value, name] : pairs)
            if (foldName(name) == foldName(s)) return value;
        fail(n, std::string(key) + " takes one of " + choices(pairs) + ", not \"" + s + "\"");
    }

    FrameStyle frameStyle(const toml::node& n) const {
        // Pairs each style with its printed name, so the same lookup and message serve frames as
        // serve fonts and paragraphs.
        std::vector<std::pair<FrameStyle, std::string_view>> styles;
        for (FrameStyle f : kFrameStyles) styles.emplace_back(f, frameStyleName(f));
        return named<FrameStyle>(n, "frame", styles);
    }

    // The entries of an objects array, or of an object's contents.
    void items(const toml::array& a, std::vector<FormItem>& out) {
        // The set belongs to one call, so the same name may occur in two different containers but
        // not twice in one.
        std::unordered_set<std::string> names;  // of this container's objects, folded
        // Where each entry was written, for a save that keeps the file's text.
        const std::size_t entriesAt = m_source->entries.size();
        // A new record for this list, reached by its index afterwards: the recursion below appends
        // records of its own, which may move the vector, so a reference to this one would not
        // hold. A list without brackets of its own gets 0 as its beginning.
        m_source->entries.emplace_back(m_source->objectTables && &out == m_objects ? 0 : span(a).begin,
                                       std::vector<TextSpan>{});
        for (const toml::node& n : a) {
            const TextSpan written = span(n);
            m_source->entries[entriesAt].second.push_back(written);
            // An array among the entries holds the contents of the object just before it, as
            // Writer::items prints them. A paste cannot own one, because get_if then gives null.
            if (const toml::array* contents = n.as_array()) {
                ObjectEntry* owner = out.empty() ? nullptr : std::get_if<ObjectEntry>(&out.back().what);
                // The flag is needed beside the emptiness test: after an object and an empty [],
                // contents is still empty, and a second array would otherwise be accepted as its
                // contents.
                if (!owner || !owner->contents.empty() || m_lastWasContents)
                    fail(n, "an array of contents must follow the object that holds them");
                owner->contentsWritten = written;
                // The recursion adds to owner->contents and leaves out alone, so owner stays valid
                // throughout.
                items(*contents, owner->contents);
                // Set after the recursion, which leaves the flag false when it returns.
                m_lastWasContents = true;
                continue;
            }
            m_lastWasContents = false;
            const toml::table* t = n.as_table();
            if (!t) fail(n, "an entry of objects is an object { kind = ... } or a paste { paste = ... }");
            std::string name;
            // The presence of this key alone decides which of the two an entry is, so an entry
            // with both paste and kind is read as a paste, where kind is then an unknown key.
            if (t->contains("paste")) {
                out.push_back(paste(*t));
                name = std::get<PasteEntry>(out.back().what).paste.name;
            } else {
                out.push_back(object(*t));
                name = std::get<ObjectEntry>(out.back().what).name;
            }
            // paste and object return an item that does not know its span; it is filled in here.
            out.back().written = written;
            // A named paste's outer object is one of the container's objects too.
            if (name.empty()) continue;
            // Compared folded, so "Total" and "total" clash. The name is not empty, so the entry
            // has a name key to point at.
            if (!names.insert(foldName(name)).second)
                fail(placeOf(t->get("name")->source()),
                     "a second object named \"" + name + "\" in one container: names must differ there");
        }
        m_lastWasContents = false;
    }

    // Called for a table that has the paste key, and an unknown sample throws, so p.sample is set
    // once the loop is over.
    FormItem paste(const toml::table& t) {
        FormItem item{placeOf(t.source()), PasteEntry{}};
        PasteEntry& p = std::get<PasteEntry>(item.what);
        bool hasAt = false;
        for (const auto& [k, v] : inFileOrder(t)) {
            const std::string_view key = k->str();
            if (key == "paste") {
                const std::string kind = string(*v, key);
                p.sample = findSample(kind);
                if (!p.sample) {
                    std::string kinds;
                    for (const Sample& s : samples()) kinds += (kinds.empty() ? "" : ", ") + std::string(s.kind);
                    // The kinds listed come from samples(), so the message keeps up with the table
                    // of samples.
                    fail(*v, "unknown sample \"" + kind + "\": one of " + kinds);
                }
            } else if (key == "at") {
                const FormKey& at = *pasteKey(key);
                const auto [x, y] = pair(*v, key, at.lo, at.hi);
                p.paste.at = {x, y};
                hasAt = true;
            } else if (key == "text") {
                p.paste.text = string(*v, key);
            } else if (key == "name") {
                p.paste.name = pasteName(*v);
            } else if (key == "methods") {
                p.methods = methodTable(*v, Target::Paste);
            } else {
                fail(placeOf(k->source()),
                     "unknown key \"" + std::string(key) + "\": a paste has paste, name, at, text and methods");
            }
        }
        // Checked after the loop because text may be written before paste, when the sample is not
        // yet known.
        if (p.paste.text && !p.sample->takesText)
            fail(placeOf(t.get("text")->source()), "the sample " + std::string(p.sample->kind) + " takes no text");
        if (!hasAt) fail(item.at, "the paste has no position: add at = [X, Y] in twips");
        return item;
    }

    FormItem object(const toml::table& t) {
        FormItem item{placeOf(t.source()), ObjectEntry{}};
        ObjectEntry& o = std::get<ObjectEntry>(item.what);
        // Fetched ahead of the file order: which keys are allowed depends on the kind, and it may
        // be written last.
        const toml::node* kind = t.get("kind");
        if (!kind) fail(item.at, "an object needs a kind (" + choices(kindPairs()) + ") or is a paste");
        o.kind = named<Kind>(*kind, "kind", kindPairs());
        bool hasAt = false, hasSize = false;
        for (const auto& [k, v] : inFileOrder(t)) {
            const std::string_view key = k->str();
            // The table of keys says which there are and which kinds take each.
            const FormKey* known = objectKey(key, o.kind);
            // Two different mistakes: a key no kind has, such as "colour", is unknown, while items
            // on a box exists but belongs to another kind. Past this block known is not null, and
            // the branches below take their ranges from it.
            if (!known) {
                const auto& keys = objectKeys();
                if (std::none_of(keys.begin(), keys.end(), [&](const FormKey& f) { return f.name == key; }))
                    fail(placeOf(k->source()), "unknown key \"" + std::string(key) + "\" of a " +
                                                   std::string(kindText(o.kind)) + " (see " TABULON_FORM_REFERENCE ")");
                fail(placeOf(k->source()), "a " + std::string(kindText(o.kind)) + " has no key " + std::string(key));
            }
            if (key == "kind") {
                // Already read above; it is passed over here so that it does not count as
                // unhandled.
                continue;
            } else if (key == "name") {
                o.name = string(*v, key);
            } else if (key == "at") {
                const auto [x, y] = pair(*v, key, known->lo, known->hi);
                o.rect.x = x;
                o.rect.y = y;
                hasAt = true;
            } else if (key == "size") {
                const auto [w, h] = pair(*v, key, known->lo, known->hi);
                o.rect.w = w;
                o.rect.h = h;
                hasSize = true;
            } else if (key == "fill") {
                o.look.fill = color(*v, key);
            } else if (key == "frame") {
                o.look.frame.style = frameStyle(*v);
            } else if (key == "thickness") {
                o.look.frame.width = whole(*v, key, known->lo, known->hi);
            } else if (key == "frameColor") {
                o.look.frame.color = color(*v, key);
            } else if (key == "font") {
                o.look.font = named<TextStyle>(*v, key, kTextStyles);
            } else if (key == "textColor") {
                o.look.textColor = color(*v, key);
            } else if (key == "paragraph") {
                o.look.paragraph = named<Paragraph>(*v, key, kParagraphs);
            } else if (key == "visible") {
                o.visible = logical(*v, key);
            } else if (key == "text") {
                o.text = string(*v, key);
            } else if (key == "label") {
                o.label = string(*v, key);
            } else if (key == "lineSpacing") {
                o.lineSpacing = named<LineSpacing>(*v, key, kSpacings);
            } else if (key == "items") {
                o.items = stringArray(*v, key);
            } else if (key == "description") {
                o.description = string(*v, key);
            } else if (key == "multiLine") {
                o.multiLine = logical(*v, key);
            } else if (key == "checkBox") {
                o.checkBox = logical(*v, key);
            } else if (key == "readOnly") {
                o.readOnly = logical(*v, key);
            } else if (key == "numbersOnly") {
                o.rules.numbersOnly = logical(*v, key);
            } else if (key == "blobSize") {
                o.rules.blobSize = logical(*v, key);
            } else if (key == "newOnly") {
                o.rules.newOnly = logical(*v, key);
            } else if (key == "bind") {
                // The build reports a missing table or column long after reading, so the place of
                // the value is kept with it.
                o.bindAt = placeOf(v->source());
                if (const auto* a = v->as_array()) {
                    // [TABLE, COLUMN]: each name whole, dots and all.
                    if (a->size() != 2 || !a->get(0)->is_string() || !a->get(1)->is_string())
                        fail(*v, "bind takes TABLE.COLUMN or [TABLE, COLUMN], two strings");
                    o.bind = string(*a->get(0), key);
                    o.bindColumn = string(*a->get(1), key);
                    if (o.bind.empty()) fail(*v, "bind = [TABLE, COLUMN] names no table");
                } else {
                    o.bind = string(*v, key);
                    // With an inner dot, and none at either end, each split the build may try has
                    // a table and a column: "T.C" passes, "T", ".C" and "T." do not.
                    if (o.bind.find('.') == std::string::npos || o.bind.front() == '.' || o.bind.back() == '.')
                        fail(*v, "bind takes TABLE.COLUMN or [TABLE, COLUMN], not \"" + o.bind + "\"");
                }
            } else if (key == "positionOf") {
                o.positionOf = string(*v, key);
                // Whether the form binds that table is not known yet, so Builder::showPosition
                // checks it and uses this place.
                o.positionOfAt = placeOf(v->source());
                if (o.positionOf.empty()) fail(*v, "positionOf takes the name of a table the form binds");
            } else if (key == "methods") {
                o.methods = methodTable(*v, Target::Object);
            }
        }
        // This and the checks below compare keys with each other, so they wait until the loop has
        // read them in whatever order they were written.
        if (o.text && o.kind == Kind::Field && !o.bind.empty())
            fail(placeOf(t.get("text")->source()), "a bound field shows its column: it takes no text");
        // Goes by presence, not value: even multiLine = false beside checkBox = true is refused.
        // With checkBox = false these keys stay allowed.
        if (o.checkBox) {
            // A check box shows a state: nothing of a text's keys applies to it.
            for (const char* textKey : {"text", "multiLine", "numbersOnly", "blobSize"})
                if (const toml::node* n = t.get(textKey))
                    fail(placeOf(n->source()), std::string("a check box shows on or off, not text: it takes no ") + textKey);
        }
        if (!hasAt) fail(item.at, "the object has no position: add at = [X, Y] in twips");
        if (!hasSize) fail(item.at, "the object has no size: add size = [WIDTH, HEIGHT] in twips");
        return item;
    }

    // Reads the items of a list and the params of a method alike, so the limit on list items holds
    // for both.
    Items stringArray(const toml::node& n, std::string_view key) const {
        const auto* a = n.as_array();
        if (!a) fail(n, std::string(key) + " takes an array of strings");
        if (a->size() > static_cast<std::size_t>(Object::kMaxListItems))
            fail(n, std::string(key) + " holds at most " + std::to_string(Object::kMaxListItems) + " items");
        Items items;
        for (const toml::node& i : *a) items.push_back(string(i, key));
        return items;
    }

    // ---- Methods ----

    enum class Target { Object, Paste };

    // The byte offset of a place toml++ gives (its columns count characters).
    std::size_t offsetOf(const toml::source_position& p) const {
        // A place outside the text gives the end of the text, so callers get an offset that substr
        // accepts.
        if (p.line == 0 || p.line > m_lineStarts.size()) return m_text.size();
        std::size_t at = m_lineStarts[p.line - 1];
        // Steps over one UTF-8 character per column. In a line that begins with "é", which takes
        // two bytes, column 2 is byte 2 of the line, not byte 1.
        for (std::size_t col = 1; col < p.column && at < m_text.size(); ++col) at += utf8::characterAt(m_text, at);
        // The last step may go past the end when the text stops inside a character.
        return std::min(at, m_text.size());
    }

    // Where the text of a string value starts: after its opening quotes, and
    // after the line break a multi-line string begins with.
    FilePlace bodyStart(const toml::node& n) const {
        // Gives a Lua error its true place in the form file. For a value at 4:10, a triple quote
        // followed by a line break starts the body at 5:1, one followed by text at 4:13, and a
        // single quote at 4:11.
        FilePlace at = placeOf(n.source());
        const std::size_t o = offsetOf(n.source().begin);
        const std::string_view rest = m_text.substr(o);
        // Triple quotes are tested first, since a triple quote also begins with a single one.
        if (rest.starts_with("'''") || rest.starts_with("\"\"\"")) {
            if (rest.substr(3).starts_with("\n") || rest.substr(3).starts_with("\r\n")) return {at.line + 1, 1};
            return {at.line, at.column + 3};
        }
        return {at.line, at.column + 1};
    }

    // methods = { NAME = "LUA", NAME = { params = ["a"], body = "LUA" } }
    MethodTable methodTable(const toml::node& n, Target target) {
        const toml::table* t = n.as_table();
        if (!t)
            fail(n, "methods takes a table of methods: { NAME = \"LUA\" } or { NAME = { params = [\"a\"], body = "
                    "\"LUA\" } }");
        MethodTable table;
        // Byte offsets of the whole value, used to keep its text. Writer::methods prints that text
        // in preference to the entries read below.
        const std::size_t begin = offsetOf(n.source().begin), end = offsetOf(n.source().end);
        // Kept as written only when it is an inline table: one written as a
        // table of its own ([objects.methods]) is not a value to write back.
        if (m_text.substr(begin).starts_with("{")) table.text = std::string(m_text.substr(begin, end > begin ? end - begin : 0));
        // TOML already refuses equal keys, but "Open" and "open" are two keys to it; folding
        // catches those.
        std::vector<std::string> seen;
        for (const auto& [k, v] : inFileOrder(*t)) {
            MethodEntry m;
            m.name = std::string(k->str());
            m.at = placeOf(k->source());
            const std::size_t dot = m.name.find('.');
            // A dot is accepted for a paste only, and both halves must be identifiers. In the file
            // such a key has to be quoted: a bare hand.turn = "..." is TOML for a table hand
            // holding turn, not for one key with a dot in it.
            const bool named = dot == std::string::npos
                                   ? isIdentifier(m.name)
                                   : target == Target::Paste && isIdentifier(m.name.substr(0, dot)) &&
                                         isIdentifier(m.name.substr(dot + 1));
            if (!named)
                fail(m.at, "\"" + m.name + "\" names no method: a method's name is a word of letters, digits and _" +
                               (target == Target::Paste ? ", or PART.METHOD for a part of the sample" : ""));
            const std::string folded = foldName(m.name);
            if (std::find(seen.begin(), seen.end(), folded) != seen.end())
                fail(m.at, "a second method named \"" + m.name + "\" here: names differ without regard to case");
            seen.push_back(folded);
            // The short form is just the body; the table form adds parameters. Both record where
            // the Lua begins.
            if (v->is_string()) {
                m.body = v->as_string()->get();
                m.bodyAt = bodyStart(*v);
            } else if (const toml::table* d = v->as_table()) {
                bool hasBody = false;
                for (const auto& [dk, dv] : inFileOrder(*d)) {
                    if (dk->str() == "body") {
                        m.body = string(*dv, "body");
                        m.bodyAt = bodyStart(*dv);
                        hasBody = true;
                    } else if (dk->str() == "params") {
                        for (const std::string& p : stringArray(*dv, "params")) {
                            if (!isIdentifier(p)) fail(*dv, "params takes names of letters, digits and _, not \"" + p + "\"");
                            // Compared exactly, not folded: to Lua, "a" and "A" are two different
                            // parameters.
                            if (std::find(m.params.begin(), m.params.end(), p) != m.params.end())
                                fail(*dv, "params names " + p + " twice");
                            m.params.push_back(p);
                        }
                    } else {
                        fail(placeOf(dk->source()),
                             "unknown key \"" + std::string(dk->str()) + "\" of a method: it has params and body");
                    }
                }
                // A body may be empty but not left out, so the flag is tested and not the text.
                if (!hasBody) fail(*v, "the method " + m.name + " has no body: add body = '''LUA'''");
            } else {
                fail(*v, "the method " + m.name + " takes its Lua text, or { params = [...], body = ... }");
            }
            table.methods.push_back(std::move(m));
        }
        return table;
    }

    static std::vector<std::pair<Kind, std::string_view>> kindPairs() {
        std::vector<std::pair<Kind, std::string_view>> pairs;
        for (const KindName& k : kKinds) pairs.emplace_back(k.kind, k.name);
        return pairs;
    }

    // Where a node was written. A table written under its own header runs
    // from the header to the end of the last thing in it.
    TextSpan span(const toml::node& n) const {
        TextSpan s{offsetOf(n.source().begin), offsetOf(n.source().end)};
        // An inline table's own region already covers it. For one under a header the end is the
        // furthest point of what it holds.
        if (const toml::table* t = n.as_table(); t && !t->is_inline()) s.end = std::max(s.end, deepEnd(*t));
        return s;
    }
    std::size_t deepEnd(const toml::node& n) const {
        // Takes the maximum over everything nested, because the iteration order of a table says
        // nothing about which value stands last in the file.
        std::size_t end = offsetOf(n.source().end);
        if (const toml::table* t = n.as_table())
            for (auto&& [k, v] : *t) end = std::max(end, deepEnd(v));
        else if (const toml::array* a = n.as_array())
            for (const toml::node& e : *a) end = std::max(end, deepEnd(e));
        return end;
    }

public:
    // Public because parseFormFile fills in the text and the page values, then moves it to the
    // document. Reader must not be used after that move.
    std::shared_ptr<FormSourceText> m_source = std::make_shared<FormSourceText>();
    // Compared with the address of a list in items, not read through.
    const std::vector<FormItem>* m_objects = nullptr;

private:
    const std::string& m_file;
    // A view of the caller's text; the copy that lasts is in m_source.
    std::string_view m_text;
    // Element i is the byte offset at which line i + 1 begins.
    std::vector<std::size_t> m_lineStarts;
    // True just after an array of contents was read, false after an object or a paste.
    bool m_lastWasContents = false;
};

// ---- Writing ----

// A TOML basic string. Bytes that are not UTF-8 become U+FFFD, which TOML can hold.
}  // namespace

// Builds the string byte by byte with quotes around it. Text and names that may hold anything go
// through here before they are printed, so a quote or a line break in them cannot end the string
// early.
std::string tomlString(std::string_view s) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            const std::size_t n = utf8::characterAt(s, i);
            // A length of 1 for a byte of 0x80 or more means that it begins no valid character.
            // Each such byte is replaced on its own, and reading goes on at the next byte.
            if (n == 1) {
                out += "\xEF\xBF\xBD";
                ++i;
            } else {
                out.append(s.substr(i, n));
                i += n;
            }
            // The index has already moved past the character, so the increment at the end of the
            // loop must be skipped.
            continue;
        }
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            default:
                if (c < 0x20 || c == 0x7f) {
                    char u[8];
                    std::snprintf(u, sizeof u, "\\u%04X", c);
                    out += u;
                } else {
                    out += static_cast<char>(c);
                }
        }
        ++i;
    }
    return out + "\"";
}

namespace {

// The reverse of Reader::named; a value missing from the table prints as "?".
template <typename Pairs, typename T>
std::string_view nameIn(const Pairs& pairs, T value) {
    for (const auto& [v, name] : pairs)
        if (v == value) return name;
    return "?";
}

// Prints a document in a fixed key order. item and its helpers are static and return strings, so
// writeFormItem can print a single entry; m_out collects a whole document and is never cleared, so
// one Writer prints one document.
class Writer {
public:
    // Title, size and colour are printed even when they have default values; a database line
    // appears just when the document names one.
    std::string document(const FormDoc& doc) {
        m_out << "# A form for tabulon-samples (docs/form-files.md tells every key).\n";
        m_out << "title = " << tomlString(doc.title) << "\n";
        m_out << "size = [" << doc.width << ", " << doc.height << "]\n";
        m_out << "color = " << tomlString(colorName(doc.color)) << "\n";
        if (doc.database) m_out << "database = " << tomlString(*doc.database) << "\n";
        m_out << "\nobjects = [\n";
        items(doc.objects, 1);
        m_out << "]\n";
        return m_out.str();
    }

    // One item without its contents: `{ paste = ... }` or `{ kind = ... }`.
    static std::string item(const FormItem& item) {
        // A paste prints its sample and position every time, and the rest where set. An object's
        // contents are left to items, which prints them as a separate array.
        if (const auto* p = std::get_if<PasteEntry>(&item.what)) {
            std::string s = "{ paste = " + tomlString(p->sample->kind);
            if (!p->paste.name.empty()) s += ", name = " + tomlString(p->paste.name);
            s += ", at = [" + std::to_string(p->paste.at.x) + ", " + std::to_string(p->paste.at.y) + "]";
            if (p->paste.text) s += ", text = " + tomlString(*p->paste.text);
            if (!p->methods.empty()) s += ", methods = " + methods(p->methods);
            return s + " }";
        }
        return "{ " + object(std::get<ObjectEntry>(item.what)) + " }";
    }

private:
    // Prints each entry and then its contents as an array right after it, the order Reader::items
    // needs to find the owner. Empty contents print no array. At depth 2 the indent is 4 spaces.
    void items(const std::vector<FormItem>& list, int depth) {
        const std::string indent(static_cast<std::size_t>(2 * depth), ' ');
        for (const FormItem& i : list) {
            m_out << indent << item(i) << ",\n";
            const auto* o = std::get_if<ObjectEntry>(&i.what);
            if (o && !o->contents.empty()) {
                m_out << indent << "[\n";
                items(o->contents, depth + 1);
                m_out << indent << "],\n";
            }
        }
    }

    static std::string object(const ObjectEntry& o) {
        // A default Look to compare with: a key whose value equals the default is left out, since
        // reading a file without it gives that default again.
        const Look plain;
        std::string s = "kind = " + tomlString(kindText(o.kind));
        // Kind comes first and without a comma, so each later key can put one before itself.
        auto key = [&s](std::string_view k, const std::string& v) { s += ", " + std::string(k) + " = " + v; };
        if (!o.name.empty()) key("name", tomlString(o.name));
        key("at", "[" + std::to_string(o.rect.x) + ", " + std::to_string(o.rect.y) + "]");
        key("size", "[" + std::to_string(o.rect.w) + ", " + std::to_string(o.rect.h) + "]");
        if (o.look.fill != plain.fill) key("fill", tomlString(colorName(o.look.fill)));
        if (o.look.frame.style != plain.frame.style) key("frame", tomlString(frameStyleName(o.look.frame.style)));
        if (o.look.frame.width != plain.frame.width) key("thickness", std::to_string(o.look.frame.width));
        if (o.look.frame.color != plain.frame.color) key("frameColor", tomlString(colorName(o.look.frame.color)));
        if (o.look.font != plain.font) key("font", tomlString(nameIn(kTextStyles, o.look.font)));
        if (o.look.textColor != plain.textColor) key("textColor", tomlString(colorName(o.look.textColor)));
        if (o.look.paragraph != plain.paragraph) key("paragraph", tomlString(nameIn(kParagraphs, o.look.paragraph)));
        if (o.lineSpacing != LineSpacing::Single) key("lineSpacing", tomlString(nameIn(kSpacings, o.lineSpacing)));
        if (!o.visible) key("visible", "false");
        if (o.multiLine) key("multiLine", "true");
        if (o.checkBox) key("checkBox", "true");
        if (o.readOnly) key("readOnly", "true");
        if (o.rules.numbersOnly) key("numbersOnly", "true");
        if (o.rules.blobSize) key("blobSize", "true");
        if (o.rules.newOnly) key("newOnly", "true");
        // A binding read as [TABLE, COLUMN] is printed that way again. Joined with a dot, names
        // that hold dots themselves could be split differently on the next reading.
        if (o.bindColumn) key("bind", "[" + tomlString(o.bind) + ", " + tomlString(*o.bindColumn) + "]");
        else if (!o.bind.empty()) key("bind", tomlString(o.bind));
        if (!o.positionOf.empty()) key("positionOf", tomlString(o.positionOf));
        if (o.label) key("label", tomlString(*o.label));
        if (!o.description.empty()) key("description", tomlString(o.description));
        // Printed for each list, an empty one included, as items = [].
        if (o.kind == Kind::List) {
            std::string items;
            for (const std::string& i : o.items) items += (items.empty() ? "" : ", ") + tomlString(i);
            key("items", "[" + items + "]");
        }
        // text is optional: a text given as "" is printed, one never given is not.
        if (o.text) key("text", tomlString(*o.text));
        if (!o.methods.empty()) key("methods", methods(o.methods));
        return s;
    }

    // As written, when it was read from a file; else each body as a literal
    // multi-line string (or a basic one where the body holds ''').
    static std::string methods(const MethodTable& t) {
        // While text is set, the entries in t.methods are not looked at, so code that changes an
        // entry must clear text for the change to be printed.
        if (!t.text.empty()) return t.text;
        std::string s = "{ ";
        for (const MethodEntry& m : t.methods) {
            // TOML drops a line break right after the opening quotes, so the one added here does
            // not become part of the body. A literal string has no escapes and would end at a '''
            // inside the body, hence the other form for that case.
            const std::string body = m.body.find("'''") == std::string::npos ? "'''\n" + m.body + "'''" : tomlString(m.body);
            // s begins as "{ ", two characters long, so a greater length means a method stands
            // before this one and needs a comma.
            s += (s.size() > 2 ? ", " : "") + tomlString(m.name) + " = ";
            if (m.params.empty()) {
                s += body;
            } else {
                std::string params;
                for (const std::string& p : m.params) params += (params.empty() ? "" : ", ") + tomlString(p);
                s += "{ params = [" + params + "], body = " + body + " }";
            }
        }
        return s + " }";
    }

    std::ostringstream m_out;
};

}  // namespace

std::string_view textStyleName(TextStyle s) { return nameIn(kTextStyles, s); }

std::string writeFormItem(const FormItem& item) { return Writer().item(item); }

// Also the way in for text that is not on disk; file then just names it in messages and gives the
// folder for a relative database path.
FormDoc parseFormFile(std::string_view text, const std::string& file) {
    toml::table root;
    try {
        root = toml::parse(text, file);
    } catch (const toml::parse_error& e) {
        // Turns a syntax error into the same exception as a fault found by Reader, so callers
        // handle one type.
        throw FormFileError(file, placeOf(e.source()), std::string(e.description()));
    }
    // Reader keeps references to file and text, which the caller holds for the length of this
    // call.
    Reader reader(file, text);
    reader.m_source->text = std::string(text);
    FormDoc doc = reader.document(root);
    // The values as read, beside the spans Reader recorded, so the source text can later be
    // compared with a document that has been edited.
    reader.m_source->titleValue = doc.title;
    reader.m_source->widthValue = doc.width;
    reader.m_source->heightValue = doc.height;
    reader.m_source->colorValue = doc.color;
    doc.source = std::move(reader.m_source);
    return doc;
}

namespace {

// What a path that is not a regular file is, for a message.
std::string whatItIs(mode_t mode) {
    if (S_ISDIR(mode)) return "is a folder, not a form file";
    if (S_ISFIFO(mode)) return "is a named pipe, not a form file";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "is a device, not a form file";
    if (S_ISSOCK(mode)) return "is a socket, not a form file";
    return "is not a regular file, not a form file";
}

}  // namespace

FormDoc readFormFile(const std::string& path) {
    // Opened without waiting (a named pipe with no writer would block an
    // ordinary open), then refused unless it is a regular file.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // The empty place says that the fault is with the file as a whole and not at a line in it.
    if (fd < 0) throw FormFileError(path, {}, "cannot read the form file: " + std::string(std::strerror(errno)));
    // Closes the descriptor on each way out, including the throws below and one from
    // parseFormFile.
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    // Asks about the open descriptor rather than the path, so the file checked is the file read,
    // even if the path is replaced in between.
    if (::fstat(fd, &st) != 0) throw FormFileError(path, {}, "cannot read the form file: " + std::string(std::strerror(errno)));
    if (!S_ISREG(st.st_mode)) throw FormFileError(path, {}, whatItIs(st.st_mode));
    // Refuses a large file before any of it is read. Shifting right by 20 turns bytes into MiB:
    // 1048576 >> 20 is 1.
    if (static_cast<std::uintmax_t>(st.st_size) > kMaxFormFileBytes)
        throw FormFileError(path, {}, "is larger than " + std::to_string(kMaxFormFileBytes >> 20) + " MiB: not a form file");
    // Read in pieces up to the limit, in case the file grows meanwhile.
    std::string text;
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        // A signal interrupted the read before any data came; nothing is lost and the read is
        // repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw FormFileError(path, {}, "cannot read the form file: " + std::string(std::strerror(errno)));
        if (n == 0) break;
        text.append(buffer, static_cast<std::size_t>(n));
        // Tested after each piece, so the text held passes the limit by at most one buffer, 65536
        // bytes, before it is refused.
        if (text.size() > kMaxFormFileBytes)
            throw FormFileError(path, {}, "is larger than " + std::to_string(kMaxFormFileBytes >> 20) +
                                              " MiB: not a form file");
    }
    return parseFormFile(text, path);
}

std::string writeFormFile(const FormDoc& doc) { return Writer().document(doc); }

// ---- The keys of an object and of a paste ----

namespace {

// Zero means no restriction and not "no kind": objectKey compares with it before testing bits, as
// 0 & bit would match nothing.
constexpr unsigned kEvery = 0;
constexpr unsigned kFields = kindBit(Kind::Field);

// Made at the first call: the reader may run before this file's statics are.
const std::vector<FormKey>& objectKeyTable() {
    // One row a key: name, sort of value, group, the kinds that take it and, for numbers, the
    // lowest and highest value. Reader::object reads its limits here, so changing a range here
    // changes what files may hold. bind is for fields and positionOf for texts, so an object read
    // from a file never has both.
    static const std::vector<FormKey> keys = {
    {"kind", KeyValue::Kind, KeyGroup::Object, kEvery},
    {"name", KeyValue::Name, KeyGroup::Object, kEvery},
    {"description", KeyValue::Line, KeyGroup::Object, kEvery},
    {"at", KeyValue::Point, KeyGroup::Position, kEvery, -kMaxPosition, kMaxPosition},
    {"size", KeyValue::Size, KeyGroup::Position, kEvery, 0, kMaxPosition},
    {"fill", KeyValue::Color, KeyGroup::Look, kEvery},
    {"frame", KeyValue::Choice, KeyGroup::Look, kEvery},
    {"thickness", KeyValue::Twips, KeyGroup::Look, kEvery, 0, 3000},
    {"frameColor", KeyValue::Color, KeyGroup::Look, kEvery},
    {"font", KeyValue::Choice, KeyGroup::Look, kEvery},
    {"textColor", KeyValue::Color, KeyGroup::Look, kEvery},
    {"paragraph", KeyValue::Choice, KeyGroup::Look, kEvery},
    {"lineSpacing", KeyValue::Choice, KeyGroup::Look, kindBit(Kind::Text)},
    {"text", KeyValue::Text, KeyGroup::Contents, kindBit(Kind::Text) | kFields},
    {"label", KeyValue::Line, KeyGroup::Contents, kindBit(Kind::Button)},
    {"items", KeyValue::Items, KeyGroup::Contents, kindBit(Kind::List)},
    {"visible", KeyValue::Logical, KeyGroup::Behaviour, kEvery},
    {"readOnly", KeyValue::Logical, KeyGroup::Behaviour, kFields},
    {"multiLine", KeyValue::Logical, KeyGroup::Behaviour, kFields},
    {"checkBox", KeyValue::Logical, KeyGroup::Behaviour, kFields},
    {"numbersOnly", KeyValue::Logical, KeyGroup::Behaviour, kFields},
    {"blobSize", KeyValue::Logical, KeyGroup::Behaviour, kFields},
    {"newOnly", KeyValue::Logical, KeyGroup::Behaviour, kFields},
    {"bind", KeyValue::Bind, KeyGroup::Data, kFields},
    {"positionOf", KeyValue::Table, KeyGroup::Data, kindBit(Kind::Text)},
    {"methods", KeyValue::Methods, KeyGroup::Methods, kEvery},
    };
    return keys;
}

// The kinds column is kEvery throughout, and pasteKey does not test it. Whether a paste may have
// text depends on its sample, which Reader::paste checks.
const std::vector<FormKey>& pasteKeyTable() {
    static const std::vector<FormKey> keys = {
    {"paste", KeyValue::Sample, KeyGroup::Object, kEvery},
    {"name", KeyValue::Name, KeyGroup::Object, kEvery},
    {"at", KeyValue::Point, KeyGroup::Position, kEvery, -kMaxPosition, kMaxPosition},
    {"text", KeyValue::Text, KeyGroup::Contents, kEvery},
    {"methods", KeyValue::Methods, KeyGroup::Methods, kEvery},
    };
    return keys;
}

std::string twipsPair(int a, int b) { return "[" + std::to_string(a) + ", " + std::to_string(b) + "]"; }

std::string logicalText(bool b) { return b ? "true" : "false"; }

}  // namespace

// The keys of the form itself that hold a single value. objects is read by Reader::document but
// has no row here. A page measures at least 1, where an object's size may be 0.
const std::vector<FormKey>& pageKeys() {
    static const std::vector<FormKey> keys = {
        {"title", KeyValue::Line, KeyGroup::Object, kEvery},
        {"size", KeyValue::Size, KeyGroup::Position, kEvery, 1, kMaxPageSize},
        {"color", KeyValue::Color, KeyGroup::Look, kEvery},
        {"database", KeyValue::Line, KeyGroup::Data, kEvery},
    };
    return keys;
}

// Null for a name without a row, "objects" among them. The pointer leads into a static table and
// stays valid.
const FormKey* pageKey(std::string_view name) {
    for (const FormKey& k : pageKeys())
        if (k.name == name) return &k;
    return nullptr;
}

// The value as TOML text, ready to stand after "key = ". Empty for an unknown key, and for
// database when the document names none.
std::optional<std::string> pageValue(const FormDoc& doc, std::string_view key) {
    if (key == "title") return tomlString(doc.title);
    if (key == "size") return twipsPair(doc.width, doc.height);
    if (key == "color") return tomlString(colorName(doc.color));
    if (key == "database" && doc.database) return tomlString(*doc.database);
    return std::nullopt;
}

const std::vector<FormKey>& objectKeys() { return objectKeyTable(); }
const std::vector<FormKey>& pasteKeys() { return pasteKeyTable(); }

// Null both for an unknown key and for one this kind does not take; a caller that must tell them
// apart looks through objectKeys, as Reader::object does. Each name has one row, so the first
// match settles it.
const FormKey* objectKey(std::string_view name, Kind kind) {
    for (const FormKey& k : objectKeyTable())
        if (k.name == name) return k.kinds == kEvery || (k.kinds & kindBit(kind)) ? &k : nullptr;
    return nullptr;
}

const FormKey* pasteKey(std::string_view name) {
    for (const FormKey& k : pasteKeyTable())
        if (k.name == name) return &k;
    return nullptr;
}

// The names a key with a fixed choice accepts, taken from the tables the reader uses. Empty for
// other keys, kind included.
std::vector<std::string> keyChoices(std::string_view key) {
    std::vector<std::string> names;
    auto add = [&names](const auto& pairs) {
        for (const auto& [value, name] : pairs) names.emplace_back(name);
    };
    if (key == "frame")
        for (FrameStyle f : kFrameStyles) names.emplace_back(frameStyleName(f));
    else if (key == "font") add(kTextStyles);
    else if (key == "paragraph") add(kParagraphs);
    else if (key == "lineSpacing") add(kSpacings);
    return names;
}

std::vector<Color> namedColors() { return {std::begin(kNamedColors), std::end(kNamedColors)}; }

std::string_view keyGroupName(KeyGroup g) {
    // There is no default case, so a compiler that checks enum switches can point out a group
    // added without a name. The return after it serves a value outside the enum.
    switch (g) {
        case KeyGroup::Object: return "Object";
        case KeyGroup::Position: return "Position and size";
        case KeyGroup::Look: return "Look";
        case KeyGroup::Contents: return "Contents";
        case KeyGroup::Behaviour: return "Behaviour";
        case KeyGroup::Data: return "Data";
        case KeyGroup::Methods: return "Methods";
    }
    return {};
}

// Unlike Writer::object, this gives defaults and unset values too: a button without a label gives
// "\"\"", a visible object gives true. An empty result means that the item does not take the key
// or, for methods, that the value is not given here.
std::optional<std::string> keyValue(const FormItem& item, std::string_view key) {
    if (const auto* p = std::get_if<PasteEntry>(&item.what)) {
        // A paste without a sample prints as an empty string, so an item still being put together
        // can be asked as well.
        if (key == "paste") return tomlString(p->sample ? p->sample->kind : "");
        if (key == "name") return tomlString(p->paste.name);
        if (key == "at") return twipsPair(p->paste.at.x, p->paste.at.y);
        // Empty when the sample takes no text, which is different from the "" of a sample that
        // takes one but was given none.
        if (key == "text" && p->sample && p->sample->takesText) return tomlString(p->paste.text.value_or(""));
        return std::nullopt;
    }
    const ObjectEntry& o = std::get<ObjectEntry>(item.what);
    // Filters by kind first, so the chain below needs no test of its own: items asked of a box
    // stops here.
    const FormKey* k = objectKey(key, o.kind);
    if (!k || k->value == KeyValue::Methods) return std::nullopt;
    const Look& l = o.look;
    if (key == "kind") return tomlString(kindText(o.kind));
    if (key == "name") return tomlString(o.name);
    if (key == "description") return tomlString(o.description);
    if (key == "at") return twipsPair(o.rect.x, o.rect.y);
    if (key == "size") return twipsPair(o.rect.w, o.rect.h);
    if (key == "fill") return tomlString(colorName(l.fill));
    if (key == "frame") return tomlString(frameStyleName(l.frame.style));
    if (key == "thickness") return std::to_string(l.frame.width);
    if (key == "frameColor") return tomlString(colorName(l.frame.color));
    if (key == "font") return tomlString(nameIn(kTextStyles, l.font));
    if (key == "textColor") return tomlString(colorName(l.textColor));
    if (key == "paragraph") return tomlString(nameIn(kParagraphs, l.paragraph));
    if (key == "lineSpacing") return tomlString(nameIn(kSpacings, o.lineSpacing));
    if (key == "text") return tomlString(o.text.value_or(""));
    if (key == "label") return tomlString(o.label.value_or(""));
    if (key == "items") {
        std::string s;
        for (const std::string& i : o.items) s += (s.empty() ? "" : ", ") + tomlString(i);
        return "[" + s + "]";
    }
    if (key == "visible") return logicalText(o.visible);
    if (key == "readOnly") return logicalText(o.readOnly);
    if (key == "multiLine") return logicalText(o.multiLine);
    if (key == "checkBox") return logicalText(o.checkBox);
    if (key == "numbersOnly") return logicalText(o.rules.numbersOnly);
    if (key == "blobSize") return logicalText(o.rules.blobSize);
    if (key == "newOnly") return logicalText(o.rules.newOnly);
    if (key == "bind") return o.bindColumn ? "[" + tomlString(o.bind) + ", " + tomlString(*o.bindColumn) + "]" : tomlString(o.bind);
    if (key == "positionOf") return tomlString(o.positionOf);
    return std::nullopt;
}

}  // namespace tabulon
