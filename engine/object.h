#pragma once
// The object tree: every object of a form, its look, its methods and variables.

#include <cstdint>
#include <functional>
#include <memory>
#include <source_location>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/geometry.h"
#include "engine/names.h"
#include "engine/value.h"

namespace tabulon {

class Call;
class Form;
class RecordCursor;

enum class Kind { Form, Page, Box, Text, Button, Bitmap, Field, List, Group };
std::string_view kindName(Kind k);

enum class TextStyle { Label, BoldLabel, Wheel, Title };

// Whether moving a cursor extends the selection (Shift held) or drops it.
enum class Selecting { No, Yes };

// The stored paragraph settings; they differ in alignment only. Right is
// for numbers in a field, whose digits line up down a column of fields.
enum class Paragraph { Centred, Left, Right };

struct Frame {
    FrameStyle style = FrameStyle::None;
    int width = 0;  // twips
    Color color = colors::Black;
};

// How an object is drawn. The painter reads nothing else.
struct Look {
    Color fill = colors::Transparent;
    Frame frame;
    TextStyle font = TextStyle::Label;
    Color textColor = colors::Black;
    Paragraph paragraph = Paragraph::Left;
};

// A picture shown one pixel per 15 twips (a Bitmap's contents).
struct Picture {
    int w = 0, h = 0;
    std::vector<Color> pixels;  // row by row
};

// Height of one text line in twips for each style; wheels and list rows rely on it.
int lineHeight(TextStyle style);
// The frame's width on each side: the wide frames take twice their thickness.
int frameInset(const Frame& f);

// A declared argument of a method.
struct Param {
    std::string name;
    Type type = Type::Any;
};

using MethodFn = std::function<Value(Call&)>;

struct Method {
    std::string name;
    std::vector<Param> params;
    Type result = Type::Any;
    MethodFn fn;
    // Where the method is defined, so that tools can show its source.
    std::string_view file;
    unsigned line = 0;
    // A method written in a form file carries its text as written there
    // (a compiled one has none: tools read `file`), and the language it is in.
    std::string source;
    std::string_view language = "C++";
    // Where the method it took the place of on this object was defined, when
    // it replaced one (a form file's redefinition of a sample's hook).
    std::string_view replacedFile;
    unsigned replacedLine = 0;
    std::string_view replacedLanguage;
};

// What assistive technology is told of an object beyond what its kind, label
// and text say, in the engine's own terms: the desktop maps each role onto
// its platform's, so a control declares all a screen reader needs here. A
// control whose meaning lies in its parts (which knob shows, which lamps are
// lit) names its role and the custom methods of its own that read, and for
// a value may set, its state; its parts are then read as that one control.
//
//   role    | read as                             | declares
//   --------+-------------------------------------+-------------------------------------------
//   ByKind  | its kind: a button by its label ... | at most a name
//   Button  | pressed as a click on it presses it | a name
//   Toggle  | on or off, pressed as a whole       | stateMethod (Logical), the words of each state;
//           |                                     | a check box field needs none: its value is its state
//   Value   | a number in a range                 | stateMethod (a number), the range; setMethod
//           |                                     | and step when the user may set it, rollover
//   Text    | words to read                       | a name (else its text)
//   List    | items to choose one of              | a name
//   Group   | a named container, read with its    | a name
//           | contents                            |
//   Image   | a picture                           | a name
enum class AccessibleRole { ByKind, Button, Toggle, Value, Text, List, Group, Image };

// A value whose figures roll over past the top of its range (a counter's
// wheels) reads as figures modulo the range; one that stops there (a gauge)
// reads as a level.
enum class Rollover { No, Yes };

struct Accessibility {
    AccessibleRole role = AccessibleRole::ByKind;
    std::string name;         // what it is called; empty: its caption, label or text
    std::string description;  // more about it (a field's column); also its tooltip
    std::string stateMethod;  // a custom method of the object, with no arguments, that reads its state
    // Toggle: the words its two states read as.
    std::string onWord = "on", offWord = "off";
    // Value: its range; the custom method that sets it, taking the new value
    // (empty: the user cannot set it), and the step a setting moves by.
    int minimum = 0, maximum = 0;
    std::string setMethod;
    int step = 1;
    Rollover rollover = Rollover::No;

    static Accessibility named(AccessibleRole role, std::string name) {
        Accessibility a;
        a.role = role;
        a.name = std::move(name);
        return a;
    }
    static Accessibility toggle(std::string name, std::string stateMethod, std::string onWord = "on",
                                std::string offWord = "off") {
        Accessibility a = named(AccessibleRole::Toggle, std::move(name));
        a.stateMethod = std::move(stateMethod);
        a.onWord = std::move(onWord);
        a.offWord = std::move(offWord);
        return a;
    }
    static Accessibility value(std::string name, std::string stateMethod, int minimum, int maximum,
                               Rollover rollover = Rollover::No) {
        Accessibility a = named(AccessibleRole::Value, std::move(name));
        a.stateMethod = std::move(stateMethod);
        a.minimum = minimum;
        a.maximum = maximum;
        a.rollover = rollover;
        return a;
    }
    // A value the user may set, through `method`, by `by` at a time.
    Accessibility settable(std::string method, int by = 1) && {
        setMethod = std::move(method);
        step = by;
        return std::move(*this);
    }
};

struct Variable {
    std::string name;
    Type type = Type::Any;
    Value value;
};

class Object {
public:
    Object(Form& form, Object* container, Kind kind, std::string_view name, Rect rect, Look look);
    virtual ~Object();
    Object(const Object&) = delete;
    Object& operator=(const Object&) = delete;

    // Adds a child as the last in stored order (drawn on top of the others).
    Object& add(Kind kind, std::string_view name, Rect rect, Look look = {});

    Kind kind() const { return m_kind; }
    const std::string& name() const { return m_name; }
    NameId nameId() const { return m_nameId; }
    // Names the object anew (a paste's outer object takes the name the form
    // file gives it); lookups made before are dropped.
    void setName(std::string_view name);
    Object* container() const { return m_container; }
    const std::vector<std::unique_ptr<Object>>& children() const { return m_children; }
    Object* first() const { return m_children.empty() ? nullptr : m_children.front().get(); }
    Form& form() const { return m_form; }
    // A readable path for messages: the name, or kind and position in the container.
    std::string describe() const;

    // Geometry, relative to the container; absolute is in form twips.
    const Rect& rect() const { return m_rect; }
    // Raises erValueRange, changing nothing, where the object or anything it
    // holds would lie beyond kPlaceLimit of the form's corner.
    void setRect(const Rect& r);
    Rect absoluteRect() const;
    // The inner area, less the frame on each side, relative to the object itself.
    Rect innerRect() const;

    bool visible() const { return m_visible; }
    void setVisible(bool v);
    // Visible and inside visible containers all the way out.
    bool shown() const;

    const Look& look() const { return m_look; }
    Color color() const { return m_look.fill; }
    void setColor(Color c);
    void setFrameStyle(FrameStyle s);
    void setTextColor(Color c);

    // Text objects: the text with '\n' between lines, the first line shown
    // (1-based) and the line spacing.
    const std::string& text() const { return m_text; }
    void setText(std::string text);
    int topLine() const { return m_topLine; }
    void setTopLine(int line);
    LineSpacing lineSpacing() const { return m_lineSpacing; }
    void setLineSpacing(LineSpacing s);
    int lineCount() const;

    // A button's label is its first child Text.
    Object* label() const;
    std::string labelText() const;
    void setLabelText(std::string text);

    // Fields and buttons carry a value.
    const Value& value() const { return m_value; }
    void setValue(Value v);
    // Counts the times setValue changed the value; the keyboard's edits of
    // an entry do not count, so a history of them knows when it is stale.
    std::uint64_t valueWrites() const { return m_valueWrites; }

    // A one-line entry is a field that holds no list. Its cursor and the
    // other end of its selection are byte offsets into its text, always
    // between two characters (see engine/utf8.h):
    //
    //   change                     | cursor                   | anchor
    //   ---------------------------+--------------------------+-------------------
    //   setValue, getting focus    | the end of the text      | the cursor
    //   moveCursor(p)              | p                        | the cursor
    //   moveCursor(p, Selecting)   | p                        | kept: text between is selected
    //   replaceSelection(t)        | after t                  | the cursor
    //   deleteBackward/Forward     | where the removed text was | the cursor
    bool isEntry() const;
    const std::string& entryText() const;  // the value's text; "" when the value is no string
    int cursor() const { return m_cursor; }
    int anchor() const { return m_anchor; }
    void moveCursor(int pos, Selecting how = Selecting::No);
    // Counts every change of the entry's text, cursor or selection, so that
    // one who remembers a cursor (the goal column of Up and Down) knows
    // whether anything moved it since.
    std::uint64_t entryChanges() const { return m_entryChanges; }
    std::string selectedEntryText() const;
    // Typing and pasting: the selection (or nothing, at the cursor) becomes `text`.
    void replaceSelection(std::string_view text);
    // Backspace and Delete: the selection, else the character before or after the cursor.
    void deleteBackward();
    void deleteForward();

    // The object control this object holds, by the name the catalogue gives
    // it ("Light switch"), when it is a pasted sample's outer object; else empty.
    const std::string& control() const { return m_control; }
    void setControl(std::string name) { m_control = std::move(name); }

    // The status-line hint its own mouseEnter wrote the last time it ran
    // (empty when it wrote none): what a tooltip over it shows.
    const std::string& hint() const { return m_hint; }
    void setHint(std::string hint) { m_hint = std::move(hint); }

    // Fields: `touched` while the user has changed the value and not yet left the field.
    bool touched() const { return m_touched; }
    void setTouched(bool t) { m_touched = t; }
    // A multi-line field takes Enter as a line break. It shows its lines
    // from topLine() on (engine/text_view.h says how they are laid out and
    // when it scrolls); scrollTo puts a line at the top, within the lines there are.
    bool multiLine() const { return m_multiLine; }
    void setMultiLine(bool m) { m_multiLine = m; }
    void scrollTo(int line);
    // What a field shows and takes: text, or a check box. A check box is no
    // entry: it takes no typing, and Space or a click toggles it (see
    // Form::toggle). Its value is a Logical, or unassigned while it holds no
    // value (a NULL column), when it shows neither state:
    //
    //   value       | shows          | a toggle makes it | screen readers hear
    //   ------------+----------------+-------------------+--------------------
    //   unassigned  | a dash (mixed) | True              | check box, mixed
    //   True        | a tick         | False             | check box, checked
    //   False       | empty          | True              | check box, not checked
    enum class FieldKind { Text, CheckBox };
    FieldKind fieldKind() const { return m_fieldKind; }
    void setFieldKind(FieldKind k);
    bool isCheckBox() const { return m_kind == Kind::Field && m_fieldKind == FieldKind::CheckBox; }
    // What a bound field takes and how it shows a BLOB: a field for a number
    // column refuses a post of text that is no number, and one for a BLOB
    // column shows its size, "(12 bytes)", not its bytes.
    struct FieldRules {
        bool numbersOnly = false;
        bool blobSize = false;
        // A key the user types: only into a new record, until it is first
        // posted; read-only on a record the table has.
        bool newOnly = false;
    };
    const FieldRules& fieldRules() const { return m_fieldRules; }
    void setFieldRules(FieldRules r) { m_fieldRules = r; }
    // A read-only field takes no typing (its text can still be selected);
    // `why` is what the status line says when someone tries.
    bool readOnly() const { return !m_readOnlyWhy.empty(); }
    const std::string& readOnlyWhy() const { return m_readOnlyWhy; }
    void setReadOnly(std::string why) { m_readOnlyWhy = std::move(why); }
    // The table a field is bound to; null when it is bound to nothing.
    RecordCursor* recordCursor() const { return m_recordCursor; }
    void setRecordCursor(RecordCursor* s) { m_recordCursor = s; }

    // Lists: 1-based selection, 0 when nothing is highlighted. A list keeps
    // its highlight in view: moving the highlight scrolls the rows, and topRow
    // (the first row shown) stays within the items.
    //
    //   selection  | meaning                     | selectedText() | setSelectedText(t)
    //   -----------+-----------------------------+----------------+----------------------------------
    //   0          | nothing highlighted         | ""             | erPropertySet, nothing changes
    //   1..count   | that item highlighted       | its text       | replaces its text
    //   count + 1  | the place after the last    | ""             | appends t, the new last item
    //
    // At most kMaxListItems items, as many as a SmallInt counts; growing past
    // that raises erListFull and changes nothing.
    //
    // removeSelectedItem() takes the highlighted item out as the list
    // control's removal does, moving each later item up one place with
    // selection and value from the last towards it, and leaves the highlight
    // and the rows shown where that walk leaves them: on the same place, or
    // on the new last item when the last was removed (the place after the
    // last counts as the last). It moves the items before or after the
    // removed one, whichever are fewer, at once.
    static constexpr int kMaxListItems = 32767;
    const Items& items() const;
    int itemCount() const { return static_cast<int>(m_items.size() - m_dropped); }
    int selection() const { return m_selection; }
    int topRow() const { return m_topRow; }
    void setItems(Items items);
    void setItemCount(int n);  // drops items from the end; it never grows the list
    void setSelection(int s);
    const std::string& selectedText() const;
    void setSelectedText(std::string text);
    void removeSelectedItem();
    void setTopRow(int row);  // clamped to the rows there are
    // Rows that fit in the inner area, at least one.
    int visibleRows() const;

    const Picture& picture() const { return m_picture; }
    void setPicture(Picture p);

    const Accessibility& accessibility() const { return m_accessibility; }
    void setAccessibility(Accessibility a);

    // Methods: event methods carry the event's name (open, mouseDown, ...).
    Object& method(std::string_view name, std::vector<Param> params, Type result, MethodFn fn,
                   std::source_location where = std::source_location::current());
    Object& method(std::string_view name, std::vector<Param> params, MethodFn fn,
                   std::source_location where = std::source_location::current()) {
        return method(name, std::move(params), Type::Any, std::move(fn), where);
    }
    Object& method(std::string_view name, MethodFn fn, std::source_location where = std::source_location::current()) {
        return method(name, {}, Type::Any, std::move(fn), where);
    }
    // Defines `m` on this object, in place of a method of that name already
    // there, which it records as the one it replaced.
    Object& method(Method m);
    const Method* ownMethod(NameId id) const;
    const std::vector<std::pair<NameId, Method>>& methods() const { return m_methods; }

    // Object variables: declared once, unassigned until written.
    Object& declare(std::string_view name, Type type);
    Variable* ownVariable(NameId id);
    const std::vector<std::pair<NameId, Variable>>& variables() const { return m_variables; }

    // A repeating `timer` event every `ms` milliseconds; a second call restarts it.
    void setTimer(int ms);
    void killTimer();

    // The property table by name: an adapter for the driver and tools; the
    // typed setters above are the source of truth.
    Value property(std::string_view name) const;
    void setProperty(std::string_view name, const Value& v);

    // Counts the object's changes: what its own setters change (its value and
    // text among them) is unchanged while this is, so a reader may keep what
    // it read from them before.
    std::uint64_t revision() const { return m_revision; }

protected:
    // Marks this object's area for repaint, and counts the change.
    void changed();

private:
    int lastTopRow() const;
    void keepInView(int row);
    void itemsShrank();  // selection and topRow back within the items
    std::string& item(int i) const { return m_items[m_dropped + static_cast<std::size_t>(i - 1)]; }  // 1-based
    // An entry's text, cursor and anchor put back as they were (undo, redo).
    void setEntry(std::string text, int cursor, int anchor);

private:
    friend class Form;
    Form& m_form;
    Object* m_container;
    Kind m_kind;
    std::string m_name;
    NameId m_nameId;
    std::vector<std::unique_ptr<Object>> m_children;
    void checkPlace(const Rect& r) const;

    std::uint64_t m_revision = 0;

    Rect m_rect;
    Look m_look;
    bool m_visible = true;

    std::string m_text;
    int m_topLine = 1;
    LineSpacing m_lineSpacing = LineSpacing::Single;

    Value m_value;
    std::uint64_t m_valueWrites = 0;
    int m_cursor = 0, m_anchor = 0;
    std::uint64_t m_entryChanges = 0;  // a one-line entry's cursor and selection, in bytes
    bool m_touched = false;
    std::string m_hint;
    std::string m_control;
    bool m_multiLine = false;
    FieldKind m_fieldKind = FieldKind::Text;
    std::string m_readOnlyWhy;
    FieldRules m_fieldRules;
    RecordCursor* m_recordCursor = nullptr;
    // The items from m_items[m_dropped] on: a removal near the front leaves
    // the places before it empty rather than moving every later item.
    mutable Items m_items;
    mutable std::size_t m_dropped = 0;
    int m_selection = 0;
    int m_topRow = 1;
    Picture m_picture;
    Accessibility m_accessibility;

    std::vector<std::pair<NameId, Method>> m_methods;
    std::vector<std::pair<NameId, Variable>> m_variables;
};

}  // namespace tabulon
