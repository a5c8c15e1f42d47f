#include "data/record_source.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cassert>
#include <exception>
#include <type_traits>
#include <variant>

#include "data/sqlite_table.h"
#include "engine/names.h"
#include "engine/object.h"
#include "engine/utf8.h"
#include "engine/value.h"

namespace tabulon {

namespace {

// The reads between its making and its end as one, ended however the scope is left.
class ReadScope {
public:
    explicit ReadScope(TableBackend& b) : m_backend(b) { m_backend.beginReads(); }
    ~ReadScope() { m_backend.endReads(); }
    ReadScope(const ReadScope&) = delete;
    ReadScope& operator=(const ReadScope&) = delete;

private:
    TableBackend& m_backend;
};

}  // namespace

namespace {

RecordSource::Counting g_counting = RecordSource::Counting::Wait;

}  // namespace

void RecordSource::setCounting(Counting c) { g_counting = c; }

RecordSource::RecordSource(std::unique_ptr<TableBackend> table) : m_backend(std::move(table)), m_counting(g_counting) {
    if (m_counting == Counting::Background) {
        m_backend->countsAway();
        m_watch = epoll_create1(EPOLL_CLOEXEC);
        epoll_event e{};
        e.events = EPOLLIN;
        for (const BackgroundCount* c : {&m_counter, &m_placeCounter})
            if (m_watch >= 0 && c->descriptor() >= 0) epoll_ctl(m_watch, EPOLL_CTL_ADD, c->descriptor(), &e);
    }
    for (const TableColumn& c : m_backend->columns()) {
        m_columns.push_back(c.name);
        m_types.push_back(c.type);
    }
    m_original.resize(m_columns.size());
    m_edited.resize(m_columns.size());
}

RecordSource::RecordSource(std::shared_ptr<Database> db, std::string_view table)
    : RecordSource(std::make_unique<SqliteTable>(std::move(db), table)) {}

RecordSource::~RecordSource() {
    if (m_watch >= 0) close(m_watch);
}

// One descriptor for the event loop: the backend's (which may change, as a
// server's socket does when it reconnects) beside the count's.
int RecordSource::changeSocket() const {
    const int change = m_backend->changeSocket();
    if (m_watch < 0) return change;
    if (change != m_watched && m_watched >= 0) epoll_ctl(m_watch, EPOLL_CTL_DEL, m_watched, nullptr);
    m_watched = change;
    // Without a socket of its own, the backend is looked at from time to time, and the count taken in then.
    if (change < 0) return -1;
    epoll_event e{};
    e.events = EPOLLIN;
    // Added again each time: a socket closed and opened again under the same number leaves the epoll.
    if (epoll_ctl(m_watch, EPOLL_CTL_ADD, change, &e) != 0 && errno != EEXIST) return change;
    return m_watch;
}

void RecordSource::bind(Object& field, std::string_view column) {
    std::optional<std::size_t> found;
    for (std::size_t i = 0; i < m_columns.size() && !found; ++i)
        if (m_columns[i] == column) found = i;
    for (std::size_t i = 0; i < m_columns.size() && !found; ++i)
        if (m_backend->sameName(column, m_columns[i])) found = i;
    if (!found)
        throw DataError("the table " + table() + " in " + m_backend->where() + " has no column " + std::string(column));
    m_bindings.push_back({&field, static_cast<int>(*found), field.readOnlyWhy()});
    field.setRecordCursor(this);
    show();
}

void RecordSource::showFirst() {
    m_new = m_modified = false;
    if (!load(Towards::First)) clearRecord();
    m_positionStale = false;
    placeAt(m_key ? 1 : 0);
    m_countStale = true;
    changed();
    // Counted from the start away from the form; waiting, only once N is asked for.
    if (m_counting == Counting::Background) startCount();
}

// ---- Reading ----

bool RecordSource::load(Towards where, const Key* from) { return takeRow(m_backend->row(where, from)); }

bool RecordSource::reload(const Key& key) { return takeRow(m_backend->at(key)); }

// Makes the row the current record, unedited.
bool RecordSource::takeRow(std::optional<Row> row) {
    if (!row) return false;
    m_key = std::move(row->key);
    m_original = std::move(row->values);
    m_new = m_modified = false;
    show();
    return true;
}

bool RecordSource::exists(Towards where, const Key* from) { return m_backend->exists(where, from); }

// No record: an empty table.
void RecordSource::clearRecord() {
    m_key.reset();
    std::fill(m_original.begin(), m_original.end(), FieldValue::null());
    m_new = m_modified = false;
    show();
}

void RecordSource::show() {
    for (const Binding& b : m_bindings) {
        const FieldValue& v = m_original[static_cast<std::size_t>(b.column)];
        showValue(b, v);
        b.field->setTouched(false);
        applyReadOnly(b, v);
    }
    std::fill(m_edited.begin(), m_edited.end(), nullptr);
}

// A field's value for the column's: its text, the size of a BLOB, or a check box's state.
void RecordSource::showValue(const Binding& b, const FieldValue& v) const {
    Object& f = *b.field;
    if (f.isCheckBox()) {
        const std::optional<CheckState> s = checkStateOf(v, m_types[static_cast<std::size_t>(b.column)]);
        f.setValue(s && *s != CheckState::NoValue ? Value(*s == CheckState::On) : Value());
        return;
    }
    const bool size = f.fieldRules().blobSize && v.kind == FieldValue::Kind::Blob;
    f.setValue(Value(size ? "(" + std::to_string(v.bytes.size()) + " bytes)" : displayText(v)));
}

// Whether the field still shows what the column held when it was read.
bool RecordSource::showsAsRead(const Object& field, std::size_t column) const {
    const FieldValue& v = m_original[column];
    if (field.isCheckBox()) {
        const std::optional<CheckState> s = checkStateOf(v, m_types[column]);
        const Value& now = field.value();
        if (!s || *s == CheckState::NoValue) return !now.isAssigned();
        return now.type() == Type::Logical && now.asLogical() == (*s == CheckState::On);
    }
    return field.value().isString() && tabulon::showsAsRead(field.value().asString(), v);
}

// What the field takes now: what the form said, else what its column and
// the record shown allow.
void RecordSource::applyReadOnly(const Binding& b, const FieldValue& v) const {
    const auto c = static_cast<std::size_t>(b.column);
    const std::string& name = m_columns[c];
    std::string why = b.fixedWhy;
    if (m_types[c].generated) {
        why = name + " is computed by the database and is read-only";
    } else if (!why.empty()) {
    } else if (b.field->fieldRules().blobSize && v.kind == FieldValue::Kind::Blob) {
        why = name + " holds binary data and is read-only here";
    } else if (b.field->isCheckBox() && !checkStateOf(v, m_types[c])) {
        // What a check box cannot show it cannot post back either: the value stays as it is.
        std::string shown = v.kind == FieldValue::Kind::Blob ? "binary data" : displayText(v);
        std::size_t end = 0;
        for (int n = 0; n < 20 && end < shown.size(); ++n) end = utf8::next(shown, end);
        if (end < shown.size()) shown = shown.substr(0, end) + "...";
        why = name + " holds \"" + escapeControls(shown) + "\" here, which is neither on nor off: read-only";
    } else if (b.field->fieldRules().newOnly && !m_new) {
        why = name + " is the record's key: it is typed only into a new record";
    }
    if (b.field->readOnlyWhy() != why) b.field->setReadOnly(why);
}

// ---- Position and other users' changes ----

void RecordSource::noteOthers() {
    if (!m_backend->takeChanged()) return;
    if (!m_backend->changeKeptCount()) m_positionStale = m_countStale = true;
    m_othersChanged = true;
}

void RecordSource::refreshCounts() {
    noteOthers();
    // A background count that ended is left to checkForChanges(), which its
    // wake-up calls and which tells the listeners; taken in here, N would be
    // known but never shown.
    if (m_countStale) startCount();
    if (!m_positionStale) return;
    m_positionStale = false;
    if (!m_key) return placeAt(0);
    if (m_counting == Counting::Background) {
        if (BackgroundCount::Counter c = m_backend->counterBefore(*m_key)) {
            // After a Find the place shows as counting; after a change it
            // stays what it was meanwhile, as N does.
            m_placeMoves = 0;
            if (m_placed == Count::Failed) m_placed = Count::Counting;
            m_placeCounter.start(std::move(c));
            return;
        }
    }
    placeAt(m_backend->countBefore(*m_key) + 1);
}

// The place is known without a count; one under way is dropped.
void RecordSource::placeAt(long long n) {
    m_placeCounter.cancel();
    m_position = n;
    m_placed = Count::Counted;
}

// Takes in the count of the rows before the current record once it has
// ended (waiting for it with `wait`); true when the place became known or failed.
bool RecordSource::takePlace(bool wait) {
    const std::optional<BackgroundCount::Result> r = wait ? m_placeCounter.wait() : m_placeCounter.take();
    if (!r) return false;
    if (r->rows) {
        const long long was = m_placed == Count::Counted ? m_position : 0;
        m_position = *r->rows + 1 + m_placeMoves;
        m_placed = Count::Counted;
        return m_position != was;
    }
    if (m_placed != Count::Failed) say("The place of the record in " + table() + " cannot be counted: " + r->why);
    m_placed = Count::Failed;
    return true;
}

// Counts the rows: at once, or on the counting thread while the form goes on.
void RecordSource::startCount() {
    m_countStale = false;
    if (m_counting == Counting::Wait) {
        try {
            m_count = m_backend->count();
            m_counted = Count::Counted;
        } catch (const DataError& e) {
            if (m_counted != Count::Failed) say("The records of " + table() + " cannot be counted: " + e.what());
            m_counted = Count::Failed;
        }
        return;
    }
    // A count under way ends first; its result stands for what it saw, and this one follows.
    if (m_counter.running()) {
        m_countStale = true;
        return;
    }
    if (m_counted == Count::Failed) m_counted = Count::Counting;
    m_countOvertaken = false;
    m_counter.start(m_backend->counter());
}

// Takes in the result of a count that has ended (waiting for it with `wait`);
// true when N changed.
bool RecordSource::takeCount(bool wait) {
    const std::optional<BackgroundCount::Result> r = wait ? m_counter.wait() : m_counter.take();
    if (!r) return false;
    if (m_countOvertaken) {
        // It may or may not have seen this program's writes: counted again.
        m_countStale = true;
        return false;
    }
    if (r->rows) {
        const bool moved = m_counted != Count::Counted || m_count != *r->rows;
        m_count = *r->rows;
        m_counted = Count::Counted;
        return moved;
    }
    if (m_counted != Count::Failed) say("The records of " + table() + " cannot be counted: " + r->why);
    m_counted = Count::Failed;
    return true;
}

// This program's own insert or delete: N follows without a count.
void RecordSource::countMoved(int by) {
    m_count += by;
    if (m_counter.running()) m_countOvertaken = true;
    // Likewise the place's: counted again.
    if (m_placeCounter.running()) {
        m_placeCounter.cancel();
        m_positionStale = true;
    }
}

// A count's read lock would keep the write waiting past the busy timeout
// where readers hold writers off; there the write waits for the count.
void RecordSource::settleCountForWrite() {
    if (!(m_counter.running() || m_placeCounter.running()) || !m_backend->countHoldsWrites()) return;
    if (m_counter.running()) takeCount(true);
    // The place is counted again after the write, which may move it anyway.
    if (m_placeCounter.running()) {
        m_placeCounter.cancel();
        m_positionStale = true;
    }
}

RecordSource::Place RecordSource::place() {
    refreshCounts();
    if (m_new) return {m_count + 1, m_count + 1, m_counted};
    return {m_position, m_count, m_counted, m_placed};
}

long long RecordSource::position() {
    Place p = place();
    if (p.placed == Count::Counting) {
        takePlace(true);
        p = place();
    }
    return p.position;
}

long long RecordSource::count() {
    Place p = place();
    if (p.counted == Count::Counting) {
        takeCount(true);
        p = place();
    }
    return p.counted == Count::Failed ? 0 : p.count;
}

bool RecordSource::atFirst() {
    if (m_new) return !exists(Towards::First, nullptr);
    return !m_key || !exists(Towards::Before, &*m_key);
}

bool RecordSource::atLast() { return m_new || !m_key || !exists(Towards::After, &*m_key); }

// Asked a few times a second, so a database that cannot be read is said once
// on the status line rather than raised at every look; an action meets it
// as usual.
bool RecordSource::checkForChanges() {
    // A count that ended is taken in first: a look that fails below does not lose it.
    const bool counted = takeCount(false) | takePlace(false);
    try {
        noteOthers();
        if (!m_othersChanged) {
            if (m_trouble == Trouble::Lost) say("Connected to the database again");
            m_trouble = Trouble::None;
            if (m_countStale && m_counting == Counting::Background) startCount();
            if (counted) changed();
            return counted;
        }
        m_othersChanged = false;
        // The user's unsaved edits stay as they are; a post settles them with the other user's.
        if (!m_new && !m_modified) {
            if (!m_key) {
                load(Towards::First);
            } else if (const Key was = *m_key; !reload(was)) {
                replaceGone(was);
                say("Another user deleted the record you were on");
            }
        }
        if (m_trouble == Trouble::Lost) say("Connected to the database again");
        m_trouble = Trouble::None;
        changed();
        if (m_countStale && m_counting == Counting::Background) startCount();
        return true;
    } catch (const DataError& e) {
        const Trouble now = m_backend->connectionLost() ? Trouble::Lost : Trouble::Unreadable;
        if (now != m_trouble)
            say(now == Trouble::Lost ? "The connection to " + m_backend->where() + " was lost; trying again"
                                     : "Other users' changes cannot be read: " + std::string(e.what()));
        m_trouble = now;
        m_othersChanged = true;  // read again at the next look
        m_positionStale = m_countStale = true;
        return false;
    }
}

// The record after a row that went takes its place; at the end, the one before.
void RecordSource::replaceGone(const Key& was) {
    if (!load(Towards::After, &was) && !load(Towards::Before, &was)) clearRecord();
    m_positionStale = m_countStale = true;
}

// ---- Edit mode and the edits ----

bool RecordSource::edit() {
    if (m_edit) return true;
    if (m_backend->readOnly()) return failed("Edit mode is not available", m_backend->readOnlyWhy());
    m_edit = true;
    changed();
    return true;
}

bool RecordSource::endEdit() {
    if (!m_edit) return true;
    if (m_modified && !post()) return false;
    if (m_new) {
        dropNew();
        say(std::string(kBlankDropped));
    }
    m_edit = false;
    changed();
    return true;
}

Object* RecordSource::fieldOf(std::string_view column) const {
    for (const Binding& b : m_bindings)
        if (m_columns[static_cast<std::size_t>(b.column)] == column) return b.field;
    return nullptr;
}

// Notes which field changed the column: the text is read when the record is
// posted. Whether it is back to what was read is a comparison that a text of
// another length ends at once, so a keystroke in a long field costs little more.
void RecordSource::fieldEdited(Object& field) {
    assert(m_edit && "a bound field was changed outside Edit mode");
    for (const Binding& b : m_bindings) {
        if (b.field != &field) continue;
        const bool wasClean = !m_modified;
        if (!hasRecord()) {
            const Value v = field.value();
            startNew();  // typing into an empty table starts its first record
            field.setValue(v);
        }
        const auto column = static_cast<std::size_t>(b.column);
        // A field of a stored record typed back to what it showed holds no change.
        const bool asRead = !m_new && showsAsRead(field, column);
        m_edited[column] = asRead ? nullptr : &field;
        m_modified = m_new || std::any_of(m_edited.begin(), m_edited.end(), [](const Object* f) { return f != nullptr; });
        try {
            if (wasClean != !m_modified) changed();
        } catch (const DataError& e) {
            throw readFailure(e);
        }
    }
}

// What an edited column posts: text by the rules of field_value.h, a value
// that code wrote as the engine type it holds.
FieldValue RecordSource::postedValue(std::size_t column) const {
    const Value v = m_edited[column]->value();
    return std::visit(
        [&](const auto& x) -> FieldValue {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::string>) return valueFromText(x, m_types[column], m_original[column]);
            else if constexpr (std::is_same_v<T, bool>) return checkedValue(x, m_types[column]);
            else if constexpr (std::is_same_v<T, std::int16_t> || std::is_same_v<T, std::int32_t>) return FieldValue::ofInteger(x);
            else if constexpr (std::is_same_v<T, double>) return FieldValue::ofReal(x);
            else if constexpr (std::is_same_v<T, Unassigned>) return FieldValue::null();
            else return FieldValue::ofText(v.toDisplay());
        },
        v.storage());
}

void RecordSource::startNew() {
    m_keyBeforeNew = m_key;
    m_key.reset();
    std::fill(m_original.begin(), m_original.end(), FieldValue::null());
    m_new = true;
    m_modified = false;
    show();
}

// Back to the record that was current before the insert, or the nearest one
// if another connection removed it meanwhile.
void RecordSource::dropNew() {
    m_new = m_modified = false;
    const std::optional<Key> back = std::move(m_keyBeforeNew);
    m_keyBeforeNew.reset();
    if (back && (reload(*back) || load(Towards::After, &*back) || load(Towards::Before, &*back))) {
    } else if (!load(Towards::Last)) {
        clearRecord();
    }
    m_positionStale = true;
}

// ---- Actions ----

bool RecordSource::action(RecordAction a) {
    m_failure.clear();
    switch (a) {
        case RecordAction::Prior:
        case RecordAction::Next: {
            const Towards dir = a == RecordAction::Next ? Towards::After : Towards::Before;
            if (m_new && !m_modified) {
                // A blank record nobody typed into is dropped, not posted. It sorted last.
                dropNew();
                const bool moved = load(Towards::Last) && dir == Towards::Before;
                m_positionStale = true;
                say(std::string(kBlankDropped));
                changed();
                return moved;
            }
            if (m_modified && !post()) return false;
            if (!m_key) return false;
            const Key from = *m_key;
            // The row, the look for other users' changes and the neighbours
            // the form checks, as one read.
            ReadScope reads(*m_backend);
            if (!load(dir, &from)) return false;
            m_position += dir == Towards::After ? 1 : -1;
            m_placeMoves += dir == Towards::After ? 1 : -1;
            changed();
            return true;
        }
        case RecordAction::Cancel:
            if (m_new) {
                dropNew();
            } else {
                m_modified = false;
                show();
            }
            changed();
            return true;
        case RecordAction::Unlock: return post();
        case RecordAction::Insert:
            if (!m_edit) return failed("No record was inserted", "not in Edit mode");
            if (m_new && !m_modified) return true;
            if (m_modified && !post()) return false;
            startNew();
            changed();
            return true;
        case RecordAction::Delete:
            if (!m_edit) return failed("No record was deleted", "not in Edit mode");
            if (m_new) {
                dropNew();
                changed();
                return true;
            }
            if (!m_key) return failed("No record was deleted", "the table is empty");
            return removeCurrent();
    }
    return false;
}

// ---- Find, Go To, First and Last ----

std::optional<std::size_t> RecordSource::columnOf(const Object& field) const {
    for (const Binding& b : m_bindings)
        if (b.field == &field) return static_cast<std::size_t>(b.column);
    return std::nullopt;
}

// What a move does before it leaves the record: a blank new record is
// dropped, changes are posted; false when the post failed.
bool RecordSource::settleForMove() {
    m_failure.clear();
    if (m_new && !m_modified) {
        dropNew();
        say(std::string(kBlankDropped));
        return true;
    }
    return !m_modified || post();
}

// `at` is the row's place where the move knows it; 0: counted.
bool RecordSource::moveToRow(const std::optional<TableBackend::Row>& row, long long at) {
    if (!takeRow(row)) return false;
    if (at > 0) {
        m_positionStale = false;
        placeAt(at);
    } else {
        m_positionStale = true;
        m_placed = Count::Counting;
    }
    changed();
    return true;
}

RecordSource::Found RecordSource::find(const Search& s) {
    if (!settleForMove()) return Found::NotPosted;
    ReadScope reads(*m_backend);
    const std::optional<Key> from = m_key;
    if (moveToRow(m_backend->find(s, from ? &*from : nullptr))) return Found::Next;
    if (!from) return Found::None;
    // Round from the first record: a match there lies before this one, or is this one.
    const std::optional<Row> row = m_backend->find(s, nullptr);
    if (!row) return Found::None;
    if (row->key == *from) return Found::OnlyThis;
    moveToRow(row);
    return Found::Wrapped;
}

bool RecordSource::goTo(long long n) {
    if (!settleForMove()) return false;
    ReadScope reads(*m_backend);
    if (moveToRow(m_backend->nth(n), n)) return true;
    changed();  // a blank new record dropped shows its neighbour
    const long long n_ = count();
    m_failure = "There is no record " + std::to_string(n) + ": the table has " + std::to_string(n_) +
                (n_ == 1 ? " record" : " records");
    return false;
}

bool RecordSource::moveToEnd(Towards where) {
    if (!settleForMove()) return false;
    ReadScope reads(*m_backend);
    // The last record's place is N where N is known as the table stands.
    const bool known = m_counted == Count::Counted && !m_countStale && !m_counter.running();
    if (moveToRow(m_backend->row(where, nullptr), where == Towards::First ? 1 : known ? m_count : 0)) return true;
    changed();
    return false;
}

bool RecordSource::failed(std::string_view what, const std::string& why) {
    m_failure = std::string(what) + ": " + why;
    say(m_failure);
    m_failureSaid = true;
    return false;
}

bool RecordSource::failedWrite(std::string_view what, const DataError& e) { return failed(what, m_backend->reason(e)); }

// Names and reasons from the database are shown with their control characters escaped.
void RecordSource::say(const std::string& text) {
    m_failureSaid = false;  // what is said now stands instead
    if (m_onFailure) m_onFailure(escapeControls(text));
}

int RecordSource::addOnChange(std::function<void()> fn) {
    m_onChange.emplace_back(m_nextListener, std::move(fn));
    return m_nextListener++;
}

void RecordSource::removeOnChange(int id) {
    std::erase_if(m_onChange, [id](const auto& l) { return l.first == id; });
}

// Every listener hears of the change even when one of them cannot read the
// table; the first failure is raised when all have run.
void RecordSource::changed() {
    // A refusal said before no longer holds once something went through: it is taken back.
    if (m_failureSaid) {
        m_failureSaid = false;
        if (m_onFailure) m_onFailure("");
    }
    // A copy: a listener may add or remove listeners.
    const auto listeners = m_onChange;
    std::exception_ptr first;
    for (const auto& [id, fn] : listeners) {
        try {
            fn();
        } catch (const DataError&) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

// ---- Writing ----

bool RecordSource::post() {
    m_failure.clear();
    if (!m_modified) return true;
    if (!m_edit) return failed("The record was not posted", "not in Edit mode");
    // A field that takes numbers only refuses other text before anything is written; the edit stays.
    for (const Binding& b : m_bindings) {
        if (!b.field->fieldRules().numbersOnly || !m_edited[static_cast<std::size_t>(b.column)]) continue;
        const std::string& text = b.field->entryText();
        const FieldValue v = valueFromText(text, ColumnType{Affinity::Real, false, false}, FieldValue::null());
        if (!text.empty() && v.kind != FieldValue::Kind::Integer && v.kind != FieldValue::Kind::Real)
            return failed("The record was not posted",
                          m_columns[static_cast<std::size_t>(b.column)] + " takes a number, not \"" + text + "\"");
    }
    return m_new ? postNew() : postUpdate();
}

// The columns a post writes, with their values: those the user changed. A
// field whose text is still what it showed is not written, so an untouched
// value keeps its kind and every bit.
TableBackend::Changes RecordSource::changedColumns() const {
    TableBackend::Changes out;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_types[c].generated) continue;  // the database computes it
        if (m_edited[c]) {
            if (!showsAsRead(*m_edited[c], c)) {
                out.emplace_back(c, postedValue(c));
                continue;
            }
        }
        // A new record's field left empty, where the column takes '' and has no default of its own.
        const bool bound = std::any_of(m_bindings.begin(), m_bindings.end(),
                                       [&](const Binding& b) { return static_cast<std::size_t>(b.column) == c; });
        if (!m_new || !bound || m_types[c].hasDefault) continue;
        FieldValue empty = valueFromText("", m_types[c], FieldValue::null());
        if (empty.kind != FieldValue::Kind::Null) out.emplace_back(c, std::move(empty));
    }
    return out;
}

bool RecordSource::postNew() {
    TableBackend::Written w;
    settleCountForWrite();
    try {
        w = m_backend->insert(changedColumns());
    } catch (const DataError& e) {
        return failedWrite("The record was not posted", e);
    }
    if (!w.said.empty()) say(w.said);
    ++m_posts;
    if (takeRow(w.row)) {
        m_keyBeforeNew.reset();
        // Count what changed here rather than the whole table again.
        // It sorts last where no record follows it: N, when N is known as
        // the table stands (no count of other users' changes under way).
        const bool known = m_counted == Count::Counted && !m_countStale && !m_counter.running();
        countMoved(1);
        if (known) {
            placeAt(m_count);
        } else {
            m_positionStale = true;
            m_placed = Count::Counting;  // the place shown was another record's
        }
        if (w.others) m_countStale = true;
        if (w.others || exists(Towards::After, &*m_key)) m_positionStale = true;
    } else {
        // A trigger deleted the row as it went in: the post went through, and
        // the cursor goes back to where the insert started.
        dropNew();
    }
    changed();
    return true;
}

// Where a write left the record: on its row, or on the neighbour of a row a
// trigger deleted.
void RecordSource::afterWrite(const TableBackend::Written& w, const Key& was) {
    if (!w.said.empty()) say(w.said);
    if (!takeRow(w.row)) replaceGone(was);
    else if (w.others) m_positionStale = m_countStale = true;
}

bool RecordSource::postUpdate() {
    TableBackend::Changes values = changedColumns();
    // Each round meets the row as another user left it; one who keeps
    // changing it between the rounds wins after a few.
    for (int round = 0; round < 5; ++round) {
        if (values.empty()) {
            // Nothing to write: the fields hold what they showed.
            m_modified = false;
            show();
            changed();
            return true;
        }
        std::optional<TableBackend::Written> w;
        std::optional<Row> now;
        settleCountForWrite();
        try {
            w = m_backend->update(originalRow(), values);
            if (!w) now = m_backend->at(*m_key);
        } catch (const DataError& e) {
            return failedWrite("The record was not posted", e);
        }
        if (w) {
            ++m_posts;
            afterWrite(*w, *m_key);
            changed();
            return true;
        }
        if (!now) return failed("The record was not posted", "another user deleted it since it was read");
        if (merge(*now, values) == Merge::Cancelled)
            return failed("The record was not posted", "kept for editing beside the other user's changes");
    }
    return failed("The record was not posted", "another user keeps changing it; try again");
}

// Settles this user's edits with the row as another user left it (the table
// in record_source.h): asks about each field both changed to different
// values, then takes `now` as the row read, the edits kept on top of it.
RecordSource::Merge RecordSource::merge(const Row& now, TableBackend::Changes& values) {
    std::vector<bool> takeTheirs(m_columns.size(), false);
    TableBackend::Changes kept;
    for (const auto& [c, mine] : values) {
        const FieldValue& theirs = now.values[c];
        if (theirs == mine) {
            takeTheirs[c] = true;  // both made the same change
        } else if (theirs == m_original[c]) {
            kept.emplace_back(c, mine);  // only this user changed it
        } else {
            const Answer a = m_prompts.conflict
                                 ? m_prompts.conflict(table() + "." + m_columns[c], displayText(mine), displayText(theirs))
                                 : Answer::Cancel;
            if (a == Answer::Cancel) return Merge::Cancelled;
            if (a == Answer::Yes) kept.emplace_back(c, mine);
            else takeTheirs[c] = true;
        }
    }
    m_key = now.key;
    m_original = now.values;
    // Fields this user left, or gave up, show the other user's values.
    for (const Binding& b : m_bindings) {
        const auto c = static_cast<std::size_t>(b.column);
        if (m_edited[c] && !takeTheirs[c]) continue;
        showValue(b, m_original[c]);
        b.field->setTouched(false);
        m_edited[c] = nullptr;
    }
    values = std::move(kept);
    return Merge::Merged;
}

bool RecordSource::removeCurrent() {
    for (int round = 0; round < 5; ++round) {
        const Key key = *m_key;
        std::optional<TableBackend::Written> w;
        std::optional<Row> now;
        settleCountForWrite();
        try {
            w = m_backend->remove(originalRow());
            if (!w) now = m_backend->at(key);
        } catch (const DataError& e) {
            return failedWrite("The record was not deleted", e);
        }
        if (w || !now) {
            if (w) m_lastDeleted = originalRow();
            // The record after takes its place; at the end, the one before.
            countMoved(-1);
            if (!load(Towards::After, &key)) {
                if (load(Towards::Before, &key)) {
                    m_position -= 1;
                } else {
                    clearRecord();
                    placeAt(0);
                }
            }
            if (!w || w->others) m_positionStale = m_countStale = true;
            if (w && !w->said.empty()) say(w->said);
            say(w ? std::string(kDeletedHint) : "Another user had deleted the record already");
            changed();
            return true;
        }
        // Another user changed it since it was read: show what they made of it and ask again.
        takeRow(now);
        changed();
        const Answer a = m_prompts.question
                             ? m_prompts.question("Another user changed this record",
                                                  "The record now shows the other user's changes. Delete it anyway?")
                             : Answer::No;
        if (a != Answer::Yes) return failed("The record was not deleted", "another user changed it since it was read");
    }
    return failed("The record was not deleted", "another user keeps changing it; try again");
}

bool RecordSource::undoDelete() {
    m_failure.clear();
    if (!m_lastDeleted) return failed("Nothing to undo", "no record was deleted here");
    if (m_backend->readOnly()) return failed("The deleted record was not restored", m_backend->readOnlyWhy());
    // Whatever this user is in the middle of is settled first, as a move would.
    if (m_new && !m_modified) dropNew();
    if (m_modified && !post()) return false;
    TableBackend::Written w;
    settleCountForWrite();
    try {
        w = m_backend->restore(*m_lastDeleted);
    } catch (const DataError& e) {
        bool taken = false;
        try {
            taken = m_backend->at(m_lastDeleted->key).has_value();
        } catch (const DataError&) {
        }
        if (taken) return failed("The deleted record was not restored", "another record has its key now");
        return failedWrite("The deleted record was not restored", e);
    }
    m_lastDeleted.reset();
    if (!takeRow(w.row)) load(Towards::First);
    countMoved(1);
    m_positionStale = true;
    if (w.others) m_countStale = true;
    say("Deleted record restored");
    changed();
    return true;
}

}  // namespace tabulon
