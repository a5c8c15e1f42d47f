#include "engine/data/record_source.h"

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <exception>
#include <type_traits>
#include <variant>

#include "engine/names.h"
#include "engine/object.h"

namespace tabulon {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : "") + parts[i];
    return out;
}

// The user's words for why SQLite refused a write.
std::string reason(const DataError& e) {
    switch (e.code() & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "the table is locked by another program";
        case SQLITE_READONLY: return "the database is read-only";
        case SQLITE_FULL: return "the disk is full";
        default: return e.what();
    }
}

// Thrown inside a transaction when the row is no longer as it was read.
struct Conflict {};

}  // namespace

EngineError readFailure(const DataError& e) {
    return EngineError(ErrorCode::erRecord, std::string("The table could not be read: ") + e.what());
}

namespace {

// The key as a term of a comparison: one column as it is, more as a row value.
std::string tuple(const std::vector<std::string>& terms) {
    return terms.size() == 1 ? terms[0] : "(" + joined(terms, ", ") + ")";
}

std::string parameters(std::size_t n, int first) {
    std::vector<std::string> p;
    for (std::size_t i = 0; i < n; ++i) p.push_back("?" + std::to_string(first + static_cast<int>(i)));
    return tuple(p);
}

std::string descending(const std::vector<std::string>& terms) {
    std::vector<std::string> out;
    for (const std::string& t : terms) out.push_back(t + " DESC");
    return joined(out, ", ");
}

}  // namespace

// Each query selects the rowid (rowid tables only), then the key's columns,
// then every column of the table.
struct RecordSource::Statements {
    Statements(Database& db, const std::string& t, const std::string& select, const std::vector<std::string>& key,
               const std::string& rowid)
        : first(db, select + " ORDER BY " + joined(key, ", ") + " LIMIT 1"),
          last(db, select + " ORDER BY " + descending(key) + " LIMIT 1"),
          after(db, select + " WHERE " + tuple(key) + " > " + parameters(key.size(), 1) + " ORDER BY " +
                        joined(key, ", ") + " LIMIT 1"),
          before(db, select + " WHERE " + tuple(key) + " < " + parameters(key.size(), 1) + " ORDER BY " +
                         descending(key) + " LIMIT 1"),
          at(db, select + " WHERE " + tuple(key) + " = " + parameters(key.size(), 1)),
          anyRow(db, "SELECT 1 FROM " + t + " LIMIT 1"),
          anyAfter(db, "SELECT 1 FROM " + t + " WHERE " + tuple(key) + " > " + parameters(key.size(), 1) + " LIMIT 1"),
          anyBefore(db, "SELECT 1 FROM " + t + " WHERE " + tuple(key) + " < " + parameters(key.size(), 1) + " LIMIT 1"),
          countAll(db, "SELECT count(*) FROM " + t),
          countBefore(db, "SELECT count(*) FROM " + t + " WHERE " + tuple(key) + " < " + parameters(key.size(), 1)) {
        if (!rowid.empty()) atRowid = std::make_unique<Statement>(db, select + " WHERE " + rowid + " = ?1");
    }
    Statement first, last, after, before, at, anyRow, anyAfter, anyBefore, countAll, countBefore;
    std::unique_ptr<Statement> atRowid;  // rowid tables only
};

RecordSource::RecordSource(std::shared_ptr<Database> db, std::string_view table) : m_db(std::move(db)), m_table(table) {
    const std::vector<ColumnInfo> cols = m_db->columns(table);
    if (cols.empty()) throw DataError(m_db->path() + " has no table " + std::string(table));
    for (const ColumnInfo& c : cols) {
        m_columns.push_back(c.name);
        m_types.push_back({affinityOf(c.type), c.notNull});
    }
    chooseKey(cols);
    std::vector<std::string> select;
    if (!m_rowid.empty()) select.push_back(m_rowid);
    for (const std::string& k : m_keyColumns) select.push_back(k);
    for (const std::string& c : m_columns) select.push_back(quoteIdentifier(c));
    const std::string t = quoteIdentifier(m_table);
    try {
        m_sql = std::make_unique<Statements>(*m_db, t, "SELECT " + joined(select, ", ") + " FROM " + t, m_keyTerms,
                                             m_rowid);
    } catch (const DataError& e) {
        // A key whose collation this program does not have, say.
        throw DataError("the records of the table " + m_table + " in " + m_db->path() + " cannot be walked: " + e.what(),
                        e.code());
    }
    m_original.resize(m_columns.size());
    m_edited.resize(m_columns.size());
}

RecordSource::~RecordSource() = default;

// How the walk goes through the table and tells its records apart: the table
// of the header, read off the schema.
void RecordSource::chooseKey(const std::vector<ColumnInfo>& cols) {
    const std::string where = "the table " + m_table + " in " + m_db->path();
    Statement kind(*m_db, "SELECT type, wr FROM pragma_table_list(?1) WHERE schema = 'main'");
    kind.bind(1, std::optional<std::string>(m_table));
    if (!kind.step()) throw DataError(m_db->path() + " has no table " + m_table);
    const std::string type = kind.text(0).value_or("");
    const bool withoutRowid = kind.integer(1) != 0;
    kind.reset();
    if (type != "table")
        throw DataError(where + " is a " + (type == "virtual" ? std::string("virtual table") : type) +
                        ": its records cannot be walked and posted");

    std::vector<const ColumnInfo*> key;
    for (const ColumnInfo& c : cols)
        if (c.keyPart > 0) key.push_back(&c);
    std::sort(key.begin(), key.end(), [](auto* a, auto* b) { return a->keyPart < b->keyPart; });
    // An INTEGER PRIMARY KEY that is the rowid has no index of its own.
    Statement index(*m_db, "SELECT name FROM pragma_index_list(?1) WHERE origin = 'pk'");
    index.bind(1, std::optional<std::string>(m_table));
    const std::optional<std::string> keyIndex = index.step() ? index.text(0) : std::nullopt;
    index.reset();

    auto rowidName = [&]() -> std::string {
        for (const char* n : {"rowid", "_rowid_", "oid"}) {
            const bool hidden = std::any_of(cols.begin(), cols.end(), [&](const ColumnInfo& c) { return foldName(c.name) == n; });
            if (!hidden) return n;
        }
        throw DataError(where + " has columns named rowid, _rowid_ and oid and no primary key that tells every record "
                                "apart: its records cannot be walked");
    };
    const bool keyNotNull = std::all_of(key.begin(), key.end(), [](auto* c) { return c->notNull; });
    if (!withoutRowid && key.size() == 1 && !keyIndex) {
        m_rowid = quoteIdentifier(key[0]->name);
        m_keyColumns = m_keyTerms = {m_rowid};
    } else if (!key.empty() && keyIndex && (withoutRowid || keyNotNull)) {
        // Walk in the order of the key's own index, with its collations, so
        // that records the key tells apart are never taken for one another.
        Statement coll(*m_db, "SELECT coll FROM pragma_index_xinfo(?1) WHERE key = 1 ORDER BY seqno");
        coll.bind(1, keyIndex);
        for (const ColumnInfo* c : key) {
            const std::string q = quoteIdentifier(c->name);
            const std::string collation = coll.step() ? coll.text(0).value_or("BINARY") : "BINARY";
            m_keyColumns.push_back(q);
            m_keyTerms.push_back(q + " COLLATE " + quoteIdentifier(collation));
            if (withoutRowid) m_followColumns.push_back(c->cid);
        }
        coll.reset();
        if (!withoutRowid) m_rowid = rowidName();
    } else {
        m_rowid = rowidName();
        m_keyColumns = m_keyTerms = {m_rowid};
    }
}

void RecordSource::bind(Object& field, std::string_view column) {
    const std::string wanted = foldName(column);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (foldName(m_columns[i]) != wanted) continue;
        m_bindings.push_back({&field, static_cast<int>(i)});
        field.setRecordSource(this);
        show();
        return;
    }
    throw DataError("the table " + m_table + " in " + m_db->path() + " has no column " + std::string(column));
}

void RecordSource::showFirst() {
    m_new = m_modified = false;
    if (!load(Towards::First)) clearRecord();
    m_dataVersion = -1;
    changed();
}

// ---- Reading ----

void RecordSource::bindKey(Statement& s, const Key& key, int first) {
    for (std::size_t i = 0; i < key.size(); ++i) s.bind(first + static_cast<int>(i), key[i].get());
}

bool RecordSource::load(Towards where, const Key* from) {
    Statement& s = where == Towards::First  ? m_sql->first
                   : where == Towards::Last ? m_sql->last
                   : where == Towards::After ? m_sql->after
                                             : m_sql->before;
    if (where == Towards::After || where == Towards::Before) bindKey(s, *from, 1);
    return takeRow(s);
}

bool RecordSource::reload(const Key& key) {
    bindKey(m_sql->at, key, 1);
    return takeRow(m_sql->at);
}

// The row a write followed, where it ended; false when the write or its
// triggers deleted it.
bool RecordSource::reloadFollowed(const RowFollower& follow) {
    if (!follow.alive()) return false;
    if (m_rowid.empty()) return reload(follow.key());
    m_sql->atRowid->bind(1, follow.rowid());
    return takeRow(*m_sql->atRowid);
}

// Steps the statement onto its row and makes that row the current record,
// unedited.
bool RecordSource::takeRow(Statement& s) {
    const bool found = s.step();
    if (found) {
        int c = 0;
        if (!m_rowid.empty()) m_rowidValue = s.integer(c++);
        Key key;
        for (std::size_t i = 0; i < m_keyColumns.size(); ++i) key.emplace_back(s.value(c++));
        for (std::size_t i = 0; i < m_columns.size(); ++i) m_original[i] = StoredValue(s.value(c++));
        m_key = std::move(key);
    }
    s.reset();
    if (found) {
        m_new = m_modified = false;
        show();
    }
    return found;
}

bool RecordSource::exists(Towards where, const Key* from) {
    Statement& s = where == Towards::After ? m_sql->anyAfter : where == Towards::Before ? m_sql->anyBefore : m_sql->anyRow;
    if (where == Towards::After || where == Towards::Before) bindKey(s, *from, 1);
    const bool found = s.step();
    s.reset();
    return found;
}

// No record: an empty table.
void RecordSource::clearRecord() {
    m_key.reset();
    for (auto& o : m_original) o = StoredValue();
    m_new = m_modified = false;
    show();
}

void RecordSource::show() {
    for (const Binding& b : m_bindings) {
        b.field->setValue(Value(displayText(m_original[static_cast<std::size_t>(b.column)].field())));
        b.field->setTouched(false);
    }
    std::fill(m_edited.begin(), m_edited.end(), nullptr);
}

// ---- Position ----

void RecordSource::refreshCounts() {
    const std::int64_t version = m_db->dataVersion();
    if (version == m_dataVersion) return;
    m_dataVersion = version;
    m_sql->countAll.step();
    m_count = m_sql->countAll.integer(0);
    m_sql->countAll.reset();
    m_position = 0;
    if (m_key) {
        bindKey(m_sql->countBefore, *m_key, 1);
        m_sql->countBefore.step();
        m_position = m_sql->countBefore.integer(0) + 1;
        m_sql->countBefore.reset();
    }
}

RecordSource::Place RecordSource::place() {
    refreshCounts();
    return m_new ? Place{m_count + 1, m_count + 1} : Place{m_position, m_count};
}

long long RecordSource::position() { return place().position; }
long long RecordSource::count() { return place().count; }

bool RecordSource::atFirst() {
    if (m_new) return !exists(Towards::First, nullptr);
    return !m_key || !exists(Towards::Before, &*m_key);
}

bool RecordSource::atLast() { return m_new || !m_key || !exists(Towards::After, &*m_key); }

// ---- Edit mode and the edits ----

bool RecordSource::edit() {
    if (m_edit) return true;
    if (m_db->readOnly()) return failed("Edit mode is not available", "the database is read-only");
    m_edit = true;
    changed();
    return true;
}

bool RecordSource::endEdit() {
    if (!m_edit) return true;
    if (m_modified && !post()) return false;
    if (m_new) dropNew();
    m_edit = false;
    changed();
    return true;
}

// Only notes which field changed the column: the text is read when the record
// is posted, so a keystroke costs the same in a long field as in a short one.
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
        m_edited[static_cast<std::size_t>(b.column)] = &field;
        m_modified = true;
        try {
            if (wasClean) changed();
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
            if constexpr (std::is_same_v<T, std::string>) return valueFromText(x, m_types[column], m_original[column].field());
            else if constexpr (std::is_same_v<T, bool>) return FieldValue::ofInteger(x ? 1 : 0);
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
    for (auto& o : m_original) o = StoredValue();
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
    m_dataVersion = -1;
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
                m_dataVersion = -1;
                changed();
                return moved;
            }
            if (m_modified && !post()) return false;
            if (!m_key) return false;
            const Key from = *m_key;
            if (!load(dir, &from)) return false;
            m_position += dir == Towards::After ? 1 : -1;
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

bool RecordSource::failed(std::string_view what, const std::string& why) {
    m_failure = std::string(what) + ": " + why;
    if (m_onFailure) m_onFailure(m_failure);
    return false;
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

namespace {

// One write transaction: BEGIN IMMEDIATE waits for other writers up to the
// busy timeout; anything that goes wrong inside rolls the whole of it back.
template <class Fn>
void inTransaction(Database& db, Fn&& body) {
    db.exec("BEGIN IMMEDIATE");
    try {
        body();
        db.exec("COMMIT");
    } catch (...) {
        if (!sqlite3_get_autocommit(db.handle())) sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

}  // namespace

bool RecordSource::post() {
    m_failure.clear();
    if (!m_modified) return true;
    if (!m_edit) return failed("The record was not posted", "not in Edit mode");
    return m_new ? postNew() : postUpdate();
}

// The columns a post writes, with their values: those the user changed. A
// field whose text is still what it showed is not written, so an untouched
// value keeps its kind and every bit.
std::vector<std::pair<std::size_t, FieldValue>> RecordSource::changedColumns() const {
    std::vector<std::pair<std::size_t, FieldValue>> out;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (!m_edited[c]) continue;
        const Value v = m_edited[c]->value();
        if (v.isString() && v.asString() == displayText(m_original[c].field())) continue;
        out.emplace_back(c, postedValue(c));
    }
    return out;
}

bool RecordSource::postNew() {
    const auto values = changedColumns();
    std::vector<std::string> cols;
    std::vector<std::string> params;
    for (const auto& [c, v] : values) {
        cols.push_back(quoteIdentifier(m_columns[c]));
        params.push_back("?" + std::to_string(params.size() + 1));
    }
    const std::string t = quoteIdentifier(m_table);
    const std::string sql = cols.empty() ? "INSERT INTO " + t + " DEFAULT VALUES"
                                         : "INSERT INTO " + t + " (" + joined(cols, ", ") + ") VALUES (" +
                                               joined(params, ", ") + ")";
    bool onlyItself = false;
    RowFollower follow(*m_db, m_table, m_followColumns);
    try {
        Statement s(*m_db, sql);
        inTransaction(*m_db, [&] {
            int i = 1;
            for (const auto& [c, v] : values) s.bind(i++, v);
            const auto before = sqlite3_total_changes64(m_db->handle());
            s.run();
            onlyItself = sqlite3_total_changes64(m_db->handle()) - before == 1;
            if (!follow.started() && !m_rowid.empty()) follow.startAt(sqlite3_last_insert_rowid(m_db->handle()));
        });
    } catch (const DataError& e) {
        return failed("The record was not posted", reason(e));
    }
    if (reloadFollowed(follow)) {
        m_keyBeforeNew.reset();
        // Our own writes leave the data version as it was: count what changed here.
        m_count += 1;
        m_position = m_count;
        if (!onlyItself || exists(Towards::After, &*m_key)) m_dataVersion = -1;
    } else {
        // A trigger deleted the row as it went in: the post went through, and
        // the cursor goes back to where the insert started.
        dropNew();
    }
    changed();
    return true;
}

bool RecordSource::postUpdate() {
    const auto values = changedColumns();
    if (values.empty()) {
        // Nothing to write: the fields hold what they showed.
        m_modified = false;
        show();
        changed();
        return true;
    }
    std::vector<std::string> sets, same;
    int p = 1;
    for (const auto& [c, v] : values) sets.push_back(quoteIdentifier(m_columns[c]) + " = ?" + std::to_string(p++));
    const int keyAt = p;
    const std::string row = m_rowid.empty() ? tuple(m_keyTerms) + " = " + parameters(m_keyTerms.size(), keyAt)
                                            : m_rowid + " = ?" + std::to_string(keyAt);
    p += m_rowid.empty() ? static_cast<int>(m_keyTerms.size()) : 1;
    const int originalAt = p;
    for (std::size_t c = 0; c < m_columns.size(); ++c) same.push_back(quoteIdentifier(m_columns[c]) + " IS ?" + std::to_string(p++));
    const std::string sql = "UPDATE " + quoteIdentifier(m_table) + " SET " + joined(sets, ", ") + " WHERE " + row +
                            " AND " + joined(same, " AND ");
    bool onlyItself = false;
    RowFollower follow(*m_db, m_table, m_followColumns);
    if (m_rowid.empty()) follow.startAt(*m_key);
    else follow.startAt(m_rowidValue);
    try {
        Statement s(*m_db, sql);
        inTransaction(*m_db, [&] {
            int i = 1;
            for (const auto& [c, v] : values) s.bind(i++, v);
            if (m_rowid.empty()) bindKey(s, *m_key, keyAt);
            else s.bind(keyAt, m_rowidValue);
            for (std::size_t c = 0; c < m_columns.size(); ++c) s.bind(originalAt + static_cast<int>(c), m_original[c].get());
            const auto before = sqlite3_total_changes64(m_db->handle());
            s.run();
            if (sqlite3_changes(m_db->handle()) != 1) throw Conflict{};
            onlyItself = sqlite3_total_changes64(m_db->handle()) - before == 1;
        });
    } catch (const DataError& e) {
        return failed("The record was not posted", reason(e));
    } catch (const Conflict&) {
        return failed("The record was not posted", "another user changed or deleted it since it was read");
    }
    const Key was = *m_key;
    if (!reloadFollowed(follow)) {
        // A trigger deleted the row: the record after takes its place.
        if (!load(Towards::After, &was) && !load(Towards::Before, &was)) clearRecord();
        m_dataVersion = -1;
    } else if (!onlyItself || !std::equal(was.begin(), was.end(), m_key->begin(), m_key->end(),
                                          [](const StoredValue& a, const StoredValue& b) { return a.field() == b.field(); })) {
        m_dataVersion = -1;  // the key moved, or a trigger changed other rows: count again
    }
    changed();
    return true;
}

bool RecordSource::removeCurrent() {
    std::string sql = "DELETE FROM " + quoteIdentifier(m_table) + " WHERE ";
    int p = 1;
    if (m_rowid.empty()) {
        sql += tuple(m_keyTerms) + " = " + parameters(m_keyTerms.size(), 1);
        p += static_cast<int>(m_keyTerms.size());
    } else {
        sql += m_rowid + " = ?1";
        p += 1;
    }
    const int originalAt = p;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        sql += " AND " + quoteIdentifier(m_columns[i]) + " IS ?" + std::to_string(p++);
    const Key key = *m_key;
    bool onlyItself = false;
    try {
        Statement s(*m_db, sql);
        inTransaction(*m_db, [&] {
            if (m_rowid.empty()) bindKey(s, key, 1);
            else s.bind(1, m_rowidValue);
            for (std::size_t c = 0; c < m_columns.size(); ++c) s.bind(originalAt + static_cast<int>(c), m_original[c].get());
            const auto before = sqlite3_total_changes64(m_db->handle());
            s.run();
            if (sqlite3_changes(m_db->handle()) != 1) throw Conflict{};
            onlyItself = sqlite3_total_changes64(m_db->handle()) - before == 1;
        });
    } catch (const DataError& e) {
        return failed("The record was not deleted", reason(e));
    } catch (const Conflict&) {
        return failed("The record was not deleted", "another user changed or deleted it since it was read");
    }
    // The record after takes its place; at the end, the one before.
    m_count -= 1;
    if (!load(Towards::After, &key)) {
        if (load(Towards::Before, &key)) {
            m_position -= 1;
        } else {
            clearRecord();
            m_position = 0;
        }
    }
    if (!onlyItself) m_dataVersion = -1;
    changed();
    return true;
}

}  // namespace tabulon
