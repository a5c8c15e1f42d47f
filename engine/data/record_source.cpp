#include "engine/data/record_source.h"

#include <sqlite3.h>

#include <cassert>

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

struct RecordSource::Statements {
    Statements(Database& db, const std::string& t, const std::string& key, const std::string& cols)
        : first(db, "SELECT " + key + ", " + cols + " FROM " + t + " ORDER BY " + key + " LIMIT 1"),
          last(db, "SELECT " + key + ", " + cols + " FROM " + t + " ORDER BY " + key + " DESC LIMIT 1"),
          after(db, "SELECT " + key + ", " + cols + " FROM " + t + " WHERE " + key + " > ?1 ORDER BY " + key + " LIMIT 1"),
          before(db, "SELECT " + key + ", " + cols + " FROM " + t + " WHERE " + key + " < ?1 ORDER BY " + key +
                         " DESC LIMIT 1"),
          at(db, "SELECT " + key + ", " + cols + " FROM " + t + " WHERE " + key + " = ?1"),
          anyRow(db, "SELECT 1 FROM " + t + " LIMIT 1"),
          anyAfter(db, "SELECT 1 FROM " + t + " WHERE " + key + " > ?1 LIMIT 1"),
          anyBefore(db, "SELECT 1 FROM " + t + " WHERE " + key + " < ?1 LIMIT 1"),
          countAll(db, "SELECT count(*) FROM " + t),
          countBefore(db, "SELECT count(*) FROM " + t + " WHERE " + key + " < ?1") {}
    Statement first, last, after, before, at, anyRow, anyAfter, anyBefore, countAll, countBefore;
    // Built when first needed, after the fields are bound.
    std::unique_ptr<Statement> insert, update, remove;
};

RecordSource::RecordSource(std::shared_ptr<Database> db, std::string_view table) : m_db(std::move(db)), m_table(table) {
    const std::vector<ColumnInfo> cols = m_db->columns(table);
    if (cols.empty()) throw DataError(m_db->path() + " has no table " + std::string(table));
    int keys = 0;
    for (const ColumnInfo& c : cols) {
        if (c.primaryKey) {
            ++keys;
            if (foldName(c.type) == "integer") m_keyColumn = c.name;
        } else {
            m_columns.push_back(c.name);
        }
    }
    if (keys != 1 || m_keyColumn.empty())
        throw DataError("the table " + std::string(table) + " in " + m_db->path() + " has no INTEGER PRIMARY KEY column");
    std::vector<std::string> quoted;
    for (const std::string& c : m_columns) quoted.push_back(quoteIdentifier(c));
    m_sql = std::make_unique<Statements>(*m_db, quoteIdentifier(m_table), quoteIdentifier(m_keyColumn),
                                         quoted.empty() ? std::string("NULL") : joined(quoted, ", "));
    m_original.resize(m_columns.size());
    m_buffer.resize(m_columns.size());
}

RecordSource::~RecordSource() = default;

void RecordSource::bind(Object& field, std::string_view column) {
    const std::string wanted = foldName(column);
    for (std::size_t i = 0; i < m_columns.size(); ++i) {
        if (foldName(m_columns[i]) != wanted) continue;
        m_bindings.push_back({&field, static_cast<int>(i)});
        field.setRecordSource(this);
        m_sql->insert.reset();
        m_sql->update.reset();
        show();
        return;
    }
    throw DataError("the table " + m_table + " in " + m_db->path() + " has no column " + std::string(column));
}

void RecordSource::showFirst() {
    m_new = m_modified = false;
    if (!load(Towards::First)) {
        m_key.reset();
        std::fill(m_buffer.begin(), m_buffer.end(), std::nullopt);
        show();
    }
    m_dataVersion = -1;
    changed();
}

// ---- Reading ----

bool RecordSource::load(Towards where, std::int64_t from) {
    Statement& s = where == Towards::First  ? m_sql->first
                   : where == Towards::Last ? m_sql->last
                   : where == Towards::After ? m_sql->after
                                             : m_sql->before;
    if (where == Towards::After || where == Towards::Before) s.bind(1, from);
    return takeRow(s);
}

bool RecordSource::reload(std::int64_t key) {
    m_sql->at.bind(1, key);
    return takeRow(m_sql->at);
}

// Steps the statement onto its row (the key, then the bound columns) and
// makes that row the current record, its buffer unedited.
bool RecordSource::takeRow(Statement& s) {
    const bool found = s.step();
    if (found) {
        m_key = s.integer(0);
        for (std::size_t i = 0; i < m_columns.size(); ++i) {
            m_original[i] = StoredValue(s.value(static_cast<int>(i) + 1));
            m_buffer[i] = s.text(static_cast<int>(i) + 1);
        }
    }
    s.reset();
    if (found) {
        m_new = m_modified = false;
        show();
    }
    return found;
}

bool RecordSource::exists(Towards where, std::int64_t from) {
    Statement& s = where == Towards::After ? m_sql->anyAfter : where == Towards::Before ? m_sql->anyBefore : m_sql->anyRow;
    if (where == Towards::After || where == Towards::Before) s.bind(1, from);
    const bool found = s.step();
    s.reset();
    return found;
}

void RecordSource::show() {
    for (const Binding& b : m_bindings) {
        b.field->setValue(Value(m_buffer[static_cast<std::size_t>(b.column)].value_or(std::string())));
        b.field->setTouched(false);
    }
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
        m_sql->countBefore.bind(1, *m_key);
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
    if (m_new) return !exists(Towards::First, 0);
    return !m_key || !exists(Towards::Before, *m_key);
}

bool RecordSource::atLast() { return m_new || !m_key || !exists(Towards::After, *m_key); }

// ---- Edit mode and the buffer ----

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

void RecordSource::fieldEdited(Object& field) {
    assert(m_edit && "a bound field was changed outside Edit mode");
    for (const Binding& b : m_bindings) {
        if (b.field != &field) continue;
        const bool wasClean = !m_modified;
        const Value v = field.value();
        if (!hasRecord()) {
            startNew();  // typing into an empty table starts its first record
            field.setValue(v);
        }
        m_buffer[static_cast<std::size_t>(b.column)] = v.isString() ? v.asString() : v.toDisplay();
        m_modified = true;
        if (wasClean) changed();
    }
}

std::optional<std::string> RecordSource::bufferValue(int column) const {
    const auto& v = m_buffer[static_cast<std::size_t>(column)];
    if (!v || v->empty()) return std::nullopt;  // an empty field posts as NULL
    return v;
}

void RecordSource::startNew() {
    m_keyBeforeNew = m_key;
    m_key.reset();
    for (auto& o : m_original) o = StoredValue();
    std::fill(m_buffer.begin(), m_buffer.end(), std::nullopt);
    m_new = true;
    m_modified = false;
    show();
}

// Back to the record that was current before the insert, or the nearest one
// if another connection removed it meanwhile.
void RecordSource::dropNew() {
    m_new = m_modified = false;
    const std::optional<std::int64_t> back = m_keyBeforeNew;
    m_keyBeforeNew.reset();
    if (back && (reload(*back) || load(Towards::After, *back) || load(Towards::Before, *back))) {
    } else if (!load(Towards::Last)) {
        m_key.reset();
        std::fill(m_buffer.begin(), m_buffer.end(), std::nullopt);
        show();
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
            if (!m_key || !load(dir, *m_key)) return false;
            m_position += dir == Towards::After ? 1 : -1;
            changed();
            return true;
        }
        case RecordAction::Cancel:
            if (m_new) {
                dropNew();
            } else {
                for (std::size_t i = 0; i < m_columns.size(); ++i) m_buffer[i] = m_original[i].text();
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

void RecordSource::changed() {
    // A copy: a listener may add or remove listeners.
    const auto listeners = m_onChange;
    for (const auto& [id, fn] : listeners) fn();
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

bool RecordSource::postNew() {
    if (!m_sql->insert) {
        std::vector<std::string> cols, params;
        for (const Binding& b : m_bindings) {
            cols.push_back(quoteIdentifier(m_columns[static_cast<std::size_t>(b.column)]));
            params.push_back("?" + std::to_string(params.size() + 1));
        }
        m_sql->insert = std::make_unique<Statement>(
            *m_db, cols.empty() ? "INSERT INTO " + quoteIdentifier(m_table) + " DEFAULT VALUES"
                                : "INSERT INTO " + quoteIdentifier(m_table) + " (" + joined(cols, ", ") +
                                      ") VALUES (" + joined(params, ", ") + ")");
    }
    std::int64_t key = 0;
    try {
        inTransaction(*m_db, [&] {
            Statement& s = *m_sql->insert;
            int i = 1;
            for (const Binding& b : m_bindings) s.bind(i++, bufferValue(b.column));
            s.run();
            key = sqlite3_last_insert_rowid(m_db->handle());
        });
    } catch (const DataError& e) {
        m_sql->insert->reset();
        return failed("The record was not posted", reason(e));
    }
    m_keyBeforeNew.reset();
    reload(key);
    // The new key is one past the largest, so the record is the last one.
    m_count += 1;
    m_position = m_count;
    if (exists(Towards::After, key)) m_dataVersion = -1;
    changed();
    return true;
}

bool RecordSource::postUpdate() {
    const auto n = static_cast<int>(m_bindings.size());
    if (!m_sql->update) {
        std::vector<std::string> sets, same;
        for (const Binding& b : m_bindings)
            sets.push_back(quoteIdentifier(m_columns[static_cast<std::size_t>(b.column)]) + " = ?" +
                           std::to_string(sets.size() + 1));
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            same.push_back(quoteIdentifier(m_columns[i]) + " IS ?" + std::to_string(n + 2 + static_cast<int>(i)));
        std::string sql = "UPDATE " + quoteIdentifier(m_table) + " SET " +
                          (sets.empty() ? quoteIdentifier(m_keyColumn) + " = " + quoteIdentifier(m_keyColumn)
                                        : joined(sets, ", ")) +
                          " WHERE " + quoteIdentifier(m_keyColumn) + " = ?" + std::to_string(n + 1);
        if (!same.empty()) sql += " AND " + joined(same, " AND ");
        m_sql->update = std::make_unique<Statement>(*m_db, sql);
    }
    try {
        inTransaction(*m_db, [&] {
            Statement& s = *m_sql->update;
            int i = 1;
            for (const Binding& b : m_bindings) s.bind(i++, bufferValue(b.column));
            s.bind(n + 1, *m_key);
            for (std::size_t c = 0; c < m_columns.size(); ++c) s.bind(n + 2 + static_cast<int>(c), m_original[c].get());
            s.run();
            if (sqlite3_changes(m_db->handle()) != 1) throw Conflict{};
        });
    } catch (const DataError& e) {
        m_sql->update->reset();
        return failed("The record was not posted", reason(e));
    } catch (const Conflict&) {
        return failed("The record was not posted", "another user changed or deleted it since it was read");
    }
    reload(*m_key);
    changed();
    return true;
}

bool RecordSource::removeCurrent() {
    if (!m_sql->remove) {
        std::string sql = "DELETE FROM " + quoteIdentifier(m_table) + " WHERE " + quoteIdentifier(m_keyColumn) + " = ?1";
        for (std::size_t i = 0; i < m_columns.size(); ++i)
            sql += " AND " + quoteIdentifier(m_columns[i]) + " IS ?" + std::to_string(i + 2);
        m_sql->remove = std::make_unique<Statement>(*m_db, sql);
    }
    const std::int64_t key = *m_key;
    try {
        inTransaction(*m_db, [&] {
            Statement& s = *m_sql->remove;
            s.bind(1, key);
            for (std::size_t c = 0; c < m_columns.size(); ++c) s.bind(static_cast<int>(c) + 2, m_original[c].get());
            s.run();
            if (sqlite3_changes(m_db->handle()) != 1) throw Conflict{};
        });
    } catch (const DataError& e) {
        m_sql->remove->reset();
        return failed("The record was not deleted", reason(e));
    } catch (const Conflict&) {
        return failed("The record was not deleted", "another user changed or deleted it since it was read");
    }
    // The record after takes its place; at the end, the one before.
    m_count -= 1;
    if (!load(Towards::After, key)) {
        if (load(Towards::Before, key)) {
            m_position -= 1;
        } else {
            m_key.reset();
            m_position = 0;
            std::fill(m_buffer.begin(), m_buffer.end(), std::nullopt);
            m_new = m_modified = false;
            show();
        }
    }
    changed();
    return true;
}

}  // namespace tabulon
