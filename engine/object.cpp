/*
 * Keeps the tree of objects on a form, in which an object owns its children and lies relative to
 * its container. A typical setter checks its input, returns early when nothing would change,
 * stores the new state and calls changed(), which raises the revision, stamps the form and asks it
 * to repaint. property() and setProperty() reach the same state by folded name, and writes by name
 * end in those setters, so the same limits hold on both routes. A list's items, highlight and top
 * row depend on one another, so whatever shortens the list must pull the other two back.
 */
#include "engine/object.h"

#include <algorithm>
#include <cassert>

#include "engine/record_cursor.h"
#include "engine/error.h"
#include "engine/form.h"
#include "engine/text_view.h"
#include "engine/utf8.h"

namespace tabulon {

namespace {
// An empty text counts as one line, and a break at the end opens another: "a\n" has two. Bytes can
// be counted without decoding, since no multi-byte UTF-8 character contains the byte of a line
// break.
std::size_t utf8LineCount(const std::string& s) {
    std::size_t n = 1;
    for (char c : s)
        if (c == '\n') ++n;
    return n;
}
}  // namespace

std::string_view kindName(Kind k) {
    switch (k) {
        case Kind::Form: return "Form";
        case Kind::Page: return "Page";
        case Kind::Box: return "Box";
        case Kind::Text: return "Text";
        case Kind::Button: return "Button";
        case Kind::Bitmap: return "Bitmap";
        case Kind::Field: return "Field";
        case Kind::List: return "List";
        case Kind::Group: return "Group";
    }
    return "?";
}

// In twips. Lists divide their inner height by it to find how many rows they show, so it must
// never be 0.
int lineHeight(TextStyle style) {
    switch (style) {
        case TextStyle::Label:
        case TextStyle::BoldLabel: return 195;
        case TextStyle::Wheel: return 240;
        case TextStyle::Title: return 435;
    }
    return 195;
}

// The space a frame takes on each side. The two wide styles take double their width, so a WideA
// frame of 15 insets by 30.
int frameInset(const Frame& f) {
    if (f.style == FrameStyle::None) return 0;
    if (f.style == FrameStyle::WideA || f.style == FrameStyle::WideB) return 2 * f.width;
    return f.width;
}

Object::Object(Form& form, Object* container, Kind kind, std::string_view name, Rect rect, Look look)
    : m_form(form), m_container(container), m_kind(kind), m_name(name), m_nameId(intern(name)), m_rect(rect),
      m_look(look) {
    // Fields start as an empty string and buttons as false; the other kinds start with no value.
    if (kind == Kind::Field) m_value = Value(std::string());
    if (kind == Kind::Button) m_value = Value(false);
    // Comes last because it reads the container, and describe() for its message needs the name and
    // kind. When it raises, add() has not yet put the object among the children, so the tree stays
    // as it was.
    checkPlace(rect);
}

Object::~Object() = default;

Object& Object::add(Kind kind, std::string_view name, Rect rect, Look look) {
    assert(kind != Kind::Form && "a form holds no other form");
    m_children.push_back(std::make_unique<Object>(m_form, this, kind, name, rect, look));
    m_form.treeChanged();
    // The children are held by pointer, so this reference stays good while more of them are added.
    return *m_children.back();
}

void Object::setName(std::string_view name) {
    m_name.assign(name);
    m_nameId = intern(name);
    m_form.treeChanged();
}

// A name wins; without one, a button or text is told by its words, and anything else by its place
// among all children of its container, counted from 1. The container is described the same way, so
// an unnamed box that is the third child of "main" reads "main/Box#3".
std::string Object::describe() const {
    if (!m_name.empty()) return m_name;
    if (m_kind == Kind::Page) return "page";
    if (m_kind == Kind::Form) return "form";
    std::string s(kindName(m_kind));
    // Quoted as a script writes it, so that a message naming it stays on one line.
    if (m_kind == Kind::Button) return s + " " + quoteText(labelText());
    if (m_kind == Kind::Text) return s + " " + quoteText(m_text.substr(0, 24));
    if (m_container) {
        int i = 1;
        for (const auto& c : m_container->children()) {
            if (c.get() == this) break;
            ++i;
        }
        return m_container->describe() + "/" + s + "#" + std::to_string(i);
    }
    return s;
}

namespace {

// The corners of what an object covers in form twips, wide enough that no
// sum of positions and sizes overflows.
struct Span {
    std::int64_t left, top, right, bottom;
    // Takes in both ends of each side, so a negative size counts too: x = 100 with a width of -50
    // covers 50 to 100.
    void cover(std::int64_t x, std::int64_t y, const Rect& r) {
        left = std::min({left, x, x + r.w});
        right = std::max({right, x, x + r.w});
        top = std::min({top, y, y + r.h});
        bottom = std::max({bottom, y, y + r.h});
    }
    // The limit itself is still allowed.
    bool within(std::int64_t limit) const { return left >= -limit && top >= -limit && right <= limit && bottom <= limit; }
};

// Widens `span` by the contents of `o`, whose corner lies at x, y.
void coverContents(const Object& o, std::int64_t x, std::int64_t y, Span& span) {
    for (const auto& c : o.children()) {
        // A child's position is relative to its container's corner, so the corners add up on the
        // way down.
        const std::int64_t cx = x + c->rect().x, cy = y + c->rect().y;
        span.cover(cx, cy, c->rect());
        coverContents(*c, cx, cy, span);
    }
}

}  // namespace

// Tests a rectangle given relative to the container, before it is stored. The containers'
// positions are added to get form twips, then the contents are measured as if the object already
// lay there, because moving it moves them too. In a container at x = 60,000,000, an x of
// 50,000,000 is refused: the sum is past 100,000,000.
void Object::checkPlace(const Rect& r) const {
    std::int64_t x = r.x, y = r.y;
    for (const Object* c = m_container; c; c = c->m_container) {
        x += c->m_rect.x;
        y += c->m_rect.y;
    }
    // Starts as the object's own corner, not as zeros, which would count the form's corner as
    // covered.
    Span span{x, y, x, y};
    span.cover(x, y, r);
    coverContents(*this, x, y, span);
    if (!span.within(kPlaceLimit))
        raise(ErrorCode::erValueRange, describe() + " cannot be placed at " + std::to_string(r.x) + ", " +
                                           std::to_string(r.y) + " with a size of " + std::to_string(r.w) + " x " +
                                           std::to_string(r.h) + ": an object and what it holds lie within " +
                                           std::to_string(kPlaceLimit) + " twips of the form's corner");
}

void Object::setRect(const Rect& r) {
    if (r == m_rect) return;
    // Raises before anything is touched, so a refused move leaves the object where it was.
    checkPlace(r);
    // Called before and after the move: the first call has the old area repainted, the second the
    // new one. Without the first, the object's old picture could stay on the form.
    changed();
    m_rect = r;
    changed();
}

// In form twips. checkPlace has kept these sums within kPlaceLimit, so plain int addition does not
// overflow.
Rect Object::absoluteRect() const {
    Rect r = m_rect;
    for (const Object* c = m_container; c; c = c->m_container) r = r.translated(c->m_rect.x, c->m_rect.y);
    return r;
}

// Relative to the object's own corner. A frame wider than the object gives a negative size, which
// callers must allow for, as visibleRows() does.
Rect Object::innerRect() const {
    const int in = frameInset(m_look.frame);
    return {in, in, m_rect.w - 2 * in, m_rect.h - 2 * in};
}

void Object::setVisible(bool v) {
    if (v == m_visible) return;
    m_visible = v;
    changed();
}

// A hidden container hides what it holds without changing the contents' own flags, so they come
// back as they were when it is shown again.
bool Object::shown() const {
    for (const Object* o = this; o; o = o->m_container)
        if (!o->m_visible) return false;
    return true;
}

void Object::setColor(Color c) {
    if (c == m_look.fill) return;
    m_look.fill = c;
    changed();
}

void Object::setFrameStyle(FrameStyle s) {
    if (s == m_look.frame.style) return;
    m_look.frame.style = s;
    changed();
}

void Object::setTextColor(Color c) {
    if (c == m_look.textColor) return;
    m_look.textColor = c;
    changed();
}

void Object::setText(std::string text) {
    if (text == m_text) return;
    m_text = std::move(text);
    changed();
}

int Object::lineCount() const { return static_cast<int>(utf8LineCount(m_text)); }

// Refuses a line the text does not have, counting only the line breaks in it; scrollTo() instead
// clamps, and goes by the laid-out lines.
void Object::setTopLine(int line) {
    if (line < 1 || line > lineCount())
        raise(ErrorCode::erValueRange, "topLine " + std::to_string(line) + " is not a line of " + describe());
    if (line == m_topLine) return;
    m_topLine = line;
    changed();
}

void Object::scrollTo(int line) {
    // The last top line comes from the layout, so a request past the end stops there rather than
    // raising.
    line = std::clamp(line, 1, textLayout(*this).lastTopLine());
    if (line == m_topLine) return;
    m_topLine = line;
    changed();
}

void Object::setLineSpacing(LineSpacing s) {
    // Setting the spacing lays the text out again, so it repaints even when unchanged.
    m_lineSpacing = s;
    changed();
}

// The label is the first Text among the children in the order they were added, or null when there
// is none. Reading the label text then gives an empty string, while writing it raises.
Object* Object::label() const {
    for (const auto& c : m_children)
        if (c->kind() == Kind::Text) return c.get();
    return nullptr;
}

std::string Object::labelText() const {
    const Object* l = label();
    return l ? l->text() : std::string();
}

void Object::setLabelText(std::string text) {
    Object* l = label();
    if (!l) raise(ErrorCode::erPropertySet, describe() + " has no label");
    l->setText(std::move(text));
}

void Object::setValue(Value v) {
    // Only an assigned value of the same type can count as unchanged. Setting no value over no
    // value therefore goes on and is counted as a write.
    if (m_value.isAssigned() && v.isAssigned() && m_value.type() == v.type() && m_value == v) return;
    m_value = std::move(v);
    // Counts values set as a whole. Typing and setEntry() leave it alone and raise only
    // m_entryChanges, so the two counts tell a new value from an edit.
    ++m_valueWrites;
    ++m_entryChanges;
    // The cursor goes to the end with nothing selected; for a value that is no string the entry
    // text is empty, so that is 0.
    m_cursor = m_anchor = static_cast<int>(entryText().size());
    // A field's new value (the next record's) shows from its first line.
    if (m_kind == Kind::Field) m_topLine = 1;
    changed();
}

// A field is typed into only when it is of the Text kind and does not hold a list as its first
// child; such a list takes the field's place as what the user works with.
bool Object::isEntry() const {
    return m_kind == Kind::Field && m_fieldKind == FieldKind::Text && !(first() && first()->kind() == Kind::List);
}

void Object::setFieldKind(FieldKind k) {
    if (k == m_fieldKind) return;
    m_fieldKind = k;
    // A check box holds a state: a text it held before is no state.
    if (k == FieldKind::CheckBox && m_value.isAssigned() && m_value.type() != Type::Logical) m_value = Value();
    // Screen readers hear a toggle whose state is its value (no method), unless it was told otherwise.
    if (k == FieldKind::CheckBox && m_accessibility.role == AccessibleRole::ByKind) {
        m_accessibility.role = AccessibleRole::Toggle;
        m_accessibility.onWord = "checked";
        m_accessibility.offWord = "not checked";
    }
    changed();
}

const std::string& Object::entryText() const {
    // A value that is no string reads as this lasting empty text, so a reference can be returned
    // in either case.
    static const std::string none;
    return m_value.isString() ? m_value.asString() : none;
}

// Positions are byte offsets into the entry text, and the cursor must not stand inside a
// character: with "é", two bytes long, position 1 goes back to 0. A negative position means the
// start.
void Object::moveCursor(int pos, Selecting how) {
    const std::string& t = entryText();
    const auto at = static_cast<int>(utf8::boundaryAtOrBefore(t, static_cast<std::size_t>(std::max(0, pos))));
    // While selecting, the anchor stays where the selection began, cut to the text's length;
    // otherwise it joins the cursor and nothing is selected.
    const int anchor = how == Selecting::Yes ? std::min(m_anchor, static_cast<int>(t.size())) : at;
    if (at == m_cursor && anchor == m_anchor) return;
    m_cursor = at;
    m_anchor = anchor;
    ++m_entryChanges;
    changed();
}

std::string Object::selectedEntryText() const {
    const std::string& t = entryText();
    // The cursor may stand on either side of the anchor, so the two are put in order first.
    const auto [from, to] = std::minmax({m_cursor, m_anchor});
    return t.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
}

void Object::replaceSelection(std::string_view text) {
    // Edited in place: typing at the end of a long text costs only the new characters.
    if (!m_value.isString()) m_value = Value(std::string());
    // With nothing selected both ends are equal and the text is inserted; an empty text deletes.
    // In "hello" with the cursor at 1 and the anchor at 3, "X" gives "hXlo" and leaves the cursor
    // at 2.
    const auto [from, to] = std::minmax({m_cursor, m_anchor});
    m_value.editString().replace(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from), text);
    m_cursor = m_anchor = from + static_cast<int>(text.size());
    ++m_entryChanges;
    changed();
}

void Object::deleteBackward() {
    if (m_cursor != m_anchor) return replaceSelection({});
    const std::string& t = entryText();
    if (m_cursor == 0) return;
    // Selects the character before the cursor and lets replaceSelection() remove it whole. After
    // "aé" the cursor is at 3 and the anchor goes to 1, so both bytes of the "é" go.
    m_anchor = static_cast<int>(utf8::previous(t, static_cast<std::size_t>(m_cursor)));
    replaceSelection({});
}

void Object::deleteForward() {
    if (m_cursor != m_anchor) return replaceSelection({});
    const std::string& t = entryText();
    if (m_cursor >= static_cast<int>(t.size())) return;
    // The same as deleting backward, but with the anchor put after the next character; at the end
    // of the text nothing happens.
    m_anchor = static_cast<int>(utf8::next(t, static_cast<std::size_t>(m_cursor)));
    replaceSelection({});
}

// Puts back a text together with its cursor and selection. The offsets are stored as given, so the
// caller must pass character boundaries within the text. Unlike setValue(), it keeps the top line
// and does not count as a value write.
void Object::setEntry(std::string text, int cursor, int anchor) {
    m_value = Value(std::move(text));
    m_cursor = cursor;
    m_anchor = anchor;
    ++m_entryChanges;
    changed();
}

const Items& Object::items() const {
    // removeSelectedItem() may leave emptied slots at the front instead of moving a long list.
    // They are erased here in one go, so callers get just the items.
    if (m_dropped > 0) {
        m_items.erase(m_items.begin(), m_items.begin() + static_cast<std::ptrdiff_t>(m_dropped));
        m_dropped = 0;
    }
    return m_items;
}

void Object::setItems(Items items) {
    if (items.size() > static_cast<std::size_t>(kMaxListItems))
        raise(ErrorCode::erListFull, "A list holds at most " + std::to_string(kMaxListItems) + " items");
    m_items = std::move(items);
    // The new items have no emptied slots in front; a count left over from the old ones would hide
    // the first of them.
    m_dropped = 0;
    itemsShrank();
    changed();
}

void Object::setItemCount(int n) {
    if (n < 0 || n > itemCount())
        raise(ErrorCode::erValueRange,
              "list.count " + std::to_string(n) + " cannot be set: it can only drop items, down to 0");
    if (n == itemCount()) return;
    // The emptied front slots still take up room in the vector: with 2 of them, keeping 3 items
    // means a size of 5.
    m_items.resize(m_dropped + static_cast<std::size_t>(n));
    itemsShrank();
    changed();
}

// 0 means no highlight, 1 to count an item, and count + 1 the place where setSelectedText()
// appends.
void Object::setSelection(int s) {
    const int count = itemCount();
    if (s < 0 || s > count + 1)
        raise(ErrorCode::erValueRange, "list.selection " + std::to_string(s) + " is not an item of " + describe());
    // The place after the last item exists only while another item fits.
    if (s == count + 1 && count >= kMaxListItems)
        raise(ErrorCode::erListFull, "The list is full: it holds at most " + std::to_string(kMaxListItems) + " items");
    if (s == m_selection) return;
    m_selection = s;
    // For the append place the rows stop at the last full page, since the item is not there yet;
    // setSelectedText() scrolls again once it is.
    keepInView(s);
    changed();
}

const std::string& Object::selectedText() const {
    static const std::string none;
    const int s = m_selection;
    // No highlight and the append place both read as an empty text.
    return (s >= 1 && s <= itemCount()) ? item(s) : none;
}

void Object::setSelectedText(std::string text) {
    const int s = m_selection;
    if (s == itemCount() + 1) {
        // setSelection refuses this place on a full list, and the items never grow otherwise.
        assert(itemCount() < kMaxListItems && "a full list has no place after its last item");
        m_items.push_back(std::move(text));
        // The new item raises the last possible top row by one, so the row the highlight already
        // stands on can now be scrolled into view.
        keepInView(s);
        return changed();
    }
    if (s < 1) raise(ErrorCode::erPropertySet, "No item of " + describe() + " is highlighted to write list.value into");
    std::string& at = item(s);
    if (at == text) return;
    at = std::move(text);
    changed();
}

void Object::removeSelectedItem() {
    const int count = itemCount();
    if (count == 0 || m_selection == 0) return;
    // A highlight on the append place removes the last item.
    const int s = std::min(m_selection, count);
    // The walk it stands for: the highlight to the last item, the last item
    // dropped, then the highlight up from the new last item to s, each item
    // on the way taking the text of the one after it. A step onto the item
    // already highlighted scrolls nothing.
    if (m_selection != count) {
        m_selection = count;
        keepInView(count);
    }
    const auto at = m_dropped + static_cast<std::size_t>(s - 1);
    // Moves the shorter side. With 20 items and s = 3, the two items before it shift up one slot
    // and an emptied slot stays in front; otherwise the items after it close the gap. Removing the
    // first item of a long list thus moves nothing.
    if (s - 1 < count - s) {
        // Goes from the back because source and target overlap: each item moves one slot up, the
        // last of them over the one removed.
        std::move_backward(m_items.begin() + static_cast<std::ptrdiff_t>(m_dropped),
                           m_items.begin() + static_cast<std::ptrdiff_t>(at), m_items.begin() + static_cast<std::ptrdiff_t>(at) + 1);
        // Gives the text's memory back now, as the slot itself may stay until items() is next
        // called.
        m_items[m_dropped].clear();
        m_items[m_dropped].shrink_to_fit();
        ++m_dropped;
    } else {
        m_items.erase(m_items.begin() + static_cast<std::ptrdiff_t>(at));
    }
    itemsShrank();  // the highlight on the new last item
    if (s <= count - 2) {
        // The first step that moves the highlight scrolls it into view; the
        // later ones go up a row at a time, so the rows follow them up to s.
        m_selection = count - 2;
        keepInView(count - 2);
        // With 20 items, 8 rows shown and s = 5, the walk scrolls to 13, the shorter list pulls
        // that back to 12, and going up to 5 makes 5 the top row. For s = 15 the top stays at 12,
        // as that row is already in view.
        m_topRow = std::min(m_topRow, s);
    }
    // When the last item was removed, the highlight stays where itemsShrank() put it: on the new
    // last item, or at 0 in an emptied list.
    if (s <= count - 1) m_selection = s;
    changed();
}

void Object::setTopRow(int row) {
    // Clamped rather than refused, so the wheel and the scroll bar can ask for a row past either
    // end. The highlight does not move.
    row = std::clamp(row, 1, lastTopRow());
    if (row == m_topRow) return;
    m_topRow = row;
    changed();
}

// Counts whole rows only, but at least one, so a list lower than a line can still scroll and page.
int Object::visibleRows() const { return std::max(1, innerRect().h / lineHeight(m_look.font)); }

// The top row that puts the last item on the last row shown, or 1 when the items all fit.
int Object::lastTopRow() const { return std::max(1, itemCount() - visibleRows() + 1); }

// Scrolls no further than needed. With 8 rows shown from 5, row 13 makes 6 the top row, while row
// 12 changes nothing. Row 0, no highlight, leaves the rows where they are unless they lie past the
// last page.
void Object::keepInView(int row) {
    int top = m_topRow;
    if (row >= 1 && row < top) top = row;
    if (row >= top + visibleRows()) top = row - visibleRows() + 1;
    m_topRow = std::clamp(top, 1, lastTopRow());
}

// Must follow whatever makes the list shorter, before changed(). An emptied list ends with no
// highlight and top row 1.
void Object::itemsShrank() {
    m_selection = std::min(m_selection, itemCount());
    m_topRow = std::clamp(m_topRow, 1, lastTopRow());
}

void Object::setPicture(Picture p) {
    m_picture = std::move(p);
    changed();
}

Object& Object::method(std::string_view name, std::vector<Param> params, Type result, MethodFn fn,
                       std::source_location where) {
    Method m;
    m.name = std::string(name);
    m.params = std::move(params);
    m.result = result;
    m.fn = std::move(fn);
    m.file = where.file_name();
    m.line = where.line();
    return method(std::move(m));
}

Object& Object::method(Method m) {
    const NameId id = intern(m.name);
    m_form.stamp();  // a method can make an object pressable, a stop for the keys
    // A method of the same name, whatever its case, is replaced in its place, and the new one
    // remembers where the old one was defined.
    for (auto& [mid, existing] : m_methods)
        if (mid == id) {
            m.replacedFile = existing.file;
            m.replacedLine = existing.line;
            m.replacedLanguage = existing.language;
            existing = std::move(m);
            return *this;
        }
    m_methods.emplace_back(id, std::move(m));
    return *this;
}

const Method* Object::ownMethod(NameId id) const {
    for (const auto& [mid, m] : m_methods)
        if (mid == id) return &m;
    return nullptr;
}

Object& Object::declare(std::string_view name, Type type) {
    const NameId id = intern(name);
    // Declaring a name again keeps the first type and the value it holds now.
    if (!ownVariable(id)) m_variables.emplace_back(id, Variable{std::string(name), type, Value()});
    return *this;
}

Variable* Object::ownVariable(NameId id) {
    for (auto& [vid, v] : m_variables)
        if (vid == id) return &v;
    return nullptr;
}

void Object::setTimer(int ms) { m_form.startTimer(*this, ms); }
void Object::killTimer() { m_form.stopTimer(*this); }

// Whatever alters how the object looks ends here. It does not compare anything, so callers that
// want to avoid needless repaints check for a change first.
void Object::changed() {
    ++m_revision;
    m_form.stamp();
    m_form.invalidate(*this);
}

void Object::setAccessibility(Accessibility a) {
    m_accessibility = std::move(a);
    // Stamps the form without a repaint, as nothing drawn changes.
    m_form.stamp();
}

// ---- The property table ----

namespace {
// Lets a field answer for the list that is its first child, so "list.count" works on either. The
// const_cast lets the const reader and the writer share this lookup.
Object& listOf(const Object& o, std::string_view prop) {
    if (o.kind() == Kind::List) return const_cast<Object&>(o);
    if (o.kind() == Kind::Field && o.first() && o.first()->kind() == Kind::List) return *o.first();
    raise(ErrorCode::erPropertyGet, o.describe() + " has no property " + std::string(prop));
}
}  // namespace

Value Object::property(std::string_view name) const {
    // Compared as a view: lengths first, so most names are passed over without reading them.
    const std::string folded = foldName(name);
    const std::string_view p = folded;
    // Declared to return a Value so that it can stand in the conditional expressions below, though
    // raise() never comes back.
    auto missing = [&]() -> Value {
        raise(ErrorCode::erPropertyGet, describe() + " has no property " + std::string(name));
    };
    if (p == "visible") return Value(m_visible);
    if (p == "color") return Value(m_look.fill);
    if (p == "x") return Value(static_cast<std::int32_t>(m_rect.x));
    if (p == "y") return Value(static_cast<std::int32_t>(m_rect.y));
    if (p == "w") return Value(static_cast<std::int32_t>(m_rect.w));
    if (p == "h") return Value(static_cast<std::int32_t>(m_rect.h));
    if (p == "frame.style") return Value(m_look.frame.style);
    if (p == "font.color") return Value(m_look.textColor);
    if (p == "text") return m_kind == Kind::Text ? Value(m_text) : missing();
    if (p == "topline")
        return m_kind == Kind::Text || (m_kind == Kind::Field && m_multiLine) ? Value(static_cast<std::int16_t>(m_topLine)) : missing();
    if (p == "linespacing") return m_kind == Kind::Text ? Value(m_lineSpacing) : missing();
    if (p == "labeltext") return m_kind == Kind::Button ? Value(labelText()) : missing();
    if (p == "value") return (m_kind == Kind::Field || m_kind == Kind::Button) ? m_value : missing();
    if (p == "touched") return m_kind == Kind::Field ? Value(m_touched) : missing();
    // A list property not named here falls through to the error at the end.
    if (p.starts_with("list.")) {
        const Object& l = listOf(*this, name);
        if (p == "list.count") return Value(static_cast<std::int16_t>(l.itemCount()));
        if (p == "list.selection") return Value(static_cast<std::int16_t>(l.selection()));
        if (p == "list.items") return Value(l.items());
        if (p == "list.value") return Value(l.selectedText());
    }
    return missing();
}

// Values are converted before the setter runs, so one of the wrong type raises with nothing
// changed. "touched" and "list.items" can be read but not written, and end in the error at the
// bottom.
void Object::setProperty(std::string_view name, const Value& v) {
    // Compared as a view: lengths first, so most names are passed over without reading them.
    const std::string folded = foldName(name);
    const std::string_view p = folded;
    auto missing = [&] { raise(ErrorCode::erPropertySet, describe() + " has no property " + std::string(name)); };
    if (p == "visible") return setVisible(v.asLogical());
    if (p == "color") return setColor(v.asColor());
    if (p == "frame.style") return setFrameStyle(v.asFrameStyle());
    if (p == "font.color") return setTextColor(v.asColor());
    if (p == "x" || p == "y" || p == "w" || p == "h") {
        // Changes one side of a copy and hands the whole to setRect(), so the placement limit
        // holds for a single coordinate too.
        Rect r = m_rect;
        const int n = v.asLongInt();
        (p == "x" ? r.x : p == "y" ? r.y : p == "w" ? r.w : r.h) = n;
        return setRect(r);
    }
    if (p == "text" && m_kind == Kind::Text) return setText(v.asString());
    if (p == "topline" && m_kind == Kind::Text) return setTopLine(v.asSmallInt());
    if (p == "topline" && m_kind == Kind::Field && m_multiLine) {
        const int line = v.asSmallInt();
        // A field's lines are those of its layout. A line that exists is accepted, but scrollTo()
        // may stop earlier, at the last top line.
        if (line < 1 || line > textLayout(*this).lineCount())
            raise(ErrorCode::erValueRange, "topLine " + std::to_string(line) + " is not a line of " + describe());
        return scrollTo(line);
    }
    if (p == "linespacing" && m_kind == Kind::Text) return setLineSpacing(v.asLineSpacing());
    if (p == "labeltext" && m_kind == Kind::Button) return setLabelText(v.asString());
    if (p == "value" && m_kind == Kind::Button) return setValue(Value(v.asLogical()));
    if (p == "value" && m_kind == Kind::Field) {
        // A check box holds a state: a Logical, or no value.
        const Value given = isCheckBox() && v.isAssigned() ? Value(v.asLogical()) : v;
        if (!m_recordCursor) return setValue(given);
        // A bound field holds the record being edited: it changes only in Edit mode.
        if (!m_recordCursor->isEdit())
            raise(ErrorCode::erPropertySet, describe() + " can only be changed in Edit mode");
        // Stored first, because the cursor is handed only the field and not the value. It is told
        // even when the value was the same as before.
        setValue(given);
        return m_recordCursor->fieldEdited(*this);
    }
    if (p.starts_with("list.")) {
        Object& l = listOf(*this, name);
        if (p == "list.count") return l.setItemCount(v.asSmallInt());
        // A LongInt, so that count + 1 on a full list is refused as erListFull rather than out of range.
        if (p == "list.selection") return l.setSelection(v.asLongInt());
        if (p == "list.value") return l.setSelectedText(v.asString());
    }
    missing();
}

}  // namespace tabulon
