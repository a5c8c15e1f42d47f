#include "data/sqlite_table.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <functional>

#include "engine/names.h"

namespace tabulon {

namespace {

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : "") + parts[i];
    return out;
}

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

// Another program's connection to the same file.
class SqliteOther : public OtherConnection {
public:
    explicit SqliteOther(const std::string& path) : m_db(Database::open(path)) {}
    void run(const std::string& sql) override { m_db->exec(sql.c_str()); }

private:
    std::shared_ptr<Database> m_db;
};

}  // namespace

// Each query selects the rowid where no column is it (rowid tables only),
// then every column of the table.
struct SqliteTable::Statements {
    Statements(Database& db, const std::string& t, const std::string& select, const std::vector<std::string>& key,
               const std::string& rowid)
        : first(db, select + " ORDER BY " + joined(key, ", ") + " LIMIT 1"),
          last(db, select + " ORDER BY " + descending(key) + " LIMIT 1"),
          after(db, select + " WHERE " + tuple(key) + " > " + parameters(key.size(), 1) + " ORDER BY " +
                        joined(key, ", ") + " LIMIT 1"),
          before(db, select + " WHERE " + tuple(key) + " < " + parameters(key.size(), 1) + " ORDER BY " +
                         descending(key) + " LIMIT 1"),
          at(db, select + " WHERE " + (rowid.empty() ? tuple(key) + " = " + parameters(key.size(), 1) : rowid + " = ?1")),
          anyRow(db, "SELECT 1 FROM " + t + " LIMIT 1"),
          anyAfter(db, "SELECT 1 FROM " + t + " WHERE " + tuple(key) + " > " + parameters(key.size(), 1) + " LIMIT 1"),
          anyBefore(db, "SELECT 1 FROM " + t + " WHERE " + tuple(key) + " < " + parameters(key.size(), 1) + " LIMIT 1"),
          countAll(db, "SELECT count(*) FROM " + t),
          countBefore(db, "SELECT count(*) FROM " + t + " WHERE " + tuple(key) + " < " + parameters(key.size(), 1)),
          value(db, "SELECT ?1") {}
    Statement first, last, after, before, at, anyRow, anyAfter, anyBefore, countAll, countBefore, value;
};

SqliteTable::SqliteTable(std::shared_ptr<Database> db, std::string_view table)
    : m_db(std::move(db)), m_table(table), m_watch(m_db->path()) {
    const std::vector<ColumnInfo> cols = m_db->columns(table);
    if (cols.empty()) throw DataError(m_db->path() + " has no table " + std::string(table));
    for (const ColumnInfo& c : cols) {
        ColumnType type{affinityOf(c.type), c.notNull, c.hasDefault || c.generated};
        type.number = declaredNumber(c.type);
        type.bytes = declaredBytes(c.type);
        type.generated = c.generated;
        type.boolean = declaredBoolean(c.type);
        m_columns.push_back({c.name, type, c.primaryKey});
    }
    chooseKey(cols);
    // Each column once (a table may have as many as SQLite's result rows
    // hold), the rowid before them where no column is it; the key's values
    // are read from where they lie among them.
    std::vector<std::string> select;
    if (!m_rowid.empty() && !m_rowidIsColumn) select.push_back(m_rowid);
    const int first = static_cast<int>(select.size());
    for (const TableColumn& c : m_columns) select.push_back(quoteIdentifier(c.name));
    std::vector<std::string> keyParts = m_keyColumns;
    if (!m_rowid.empty()) keyParts.push_back(m_rowid);
    for (const std::string& part : keyParts) {
        const auto at = std::find(select.begin() + first, select.end(), part);
        m_keyFrom.push_back(at == select.end() ? 0 : static_cast<int>(at - select.begin()));
    }
    const std::string t = quoteIdentifier(m_table);
    m_select = "SELECT " + joined(select, ", ") + " FROM " + t;
    try {
        m_sql = std::make_unique<Statements>(*m_db, t, m_select, m_keyTerms, m_rowid);
    } catch (const DataError& e) {
        // A key whose collation this program does not have, say.
        throw DataError("the records of the table " + m_table + " in " + m_db->path() + " cannot be walked: " + e.what(),
                        e.code());
    }
    m_dataVersion = m_db->dataVersion();
}

SqliteTable::~SqliteTable() = default;

bool SqliteTable::sameName(std::string_view given, std::string_view name) const {
    return foldName(given) == foldName(name);
}

// How the walk goes through the table and tells its records apart: the table
// of the header, read off the schema.
void SqliteTable::chooseKey(const std::vector<ColumnInfo>& cols) {
    const std::string where = "the table " + m_table + " in " + m_db->path();
    Statement kind(*m_db, "SELECT type, wr, name FROM pragma_table_list(?1) WHERE schema = 'main'");
    kind.bind(1, std::optional<std::string>(m_table));
    if (!kind.step()) throw DataError(m_db->path() + " has no table " + m_table);
    const std::string type = kind.text(0).value_or("");
    const bool withoutRowid = kind.integer(1) != 0;
    // The name as the schema spells it, for every message and for the form.
    m_table = kind.text(2).value_or(m_table);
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
        m_rowidIsColumn = true;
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

// ---- Reading ----

// The key is the walk's columns, then the rowid where the table has one.
void SqliteTable::bindWalk(Statement& s, const Key& key, int first) const {
    for (std::size_t i = 0; i < m_keyTerms.size(); ++i) s.bind(first + static_cast<int>(i), key[i]);
}

int SqliteTable::bindIdentity(Statement& s, const Key& key, int first) const {
    if (!m_rowid.empty()) {
        s.bind(first, key.back());
        return first + 1;
    }
    bindWalk(s, key, first);
    return first + static_cast<int>(m_keyTerms.size());
}

// The term that finds one row: its rowid, else its key.
std::string SqliteTable::identity(int first) const {
    if (!m_rowid.empty()) return m_rowid + " = ?" + std::to_string(first);
    return tuple(m_keyTerms) + " = " + parameters(m_keyTerms.size(), first);
}

std::optional<TableBackend::Row> SqliteTable::take(Statement& s) {
    if (!s.step()) {
        s.reset();
        return std::nullopt;
    }
    Row r;
    r.key.reserve(m_keyFrom.size());
    r.values.reserve(m_columns.size());
    try {
        const int first = m_rowid.empty() || m_rowidIsColumn ? 0 : 1;
        for (std::size_t i = 0; i < m_columns.size(); ++i) r.values.push_back(s.field(first + static_cast<int>(i)));
        // The key's values lie among the columns (or are the rowid before them).
        for (const int at : m_keyFrom)
            r.key.push_back(at >= first ? r.values[static_cast<std::size_t>(at - first)] : s.field(at));
    } catch (...) {
        s.reset();
        throw;
    }
    s.finish();
    return r;
}

std::optional<TableBackend::Row> SqliteTable::row(Towards where, const Key* from) {
    Statement& s = where == Towards::First  ? m_sql->first
                   : where == Towards::Last ? m_sql->last
                   : where == Towards::After ? m_sql->after
                                             : m_sql->before;
    if (where == Towards::After || where == Towards::Before) bindWalk(s, *from, 1);
    return take(s);
}

std::optional<TableBackend::Row> SqliteTable::at(const Key& key) {
    bindIdentity(m_sql->at, key, 1);
    return take(m_sql->at);
}

bool SqliteTable::exists(Towards where, const Key* from) {
    Statement& s = where == Towards::After ? m_sql->anyAfter : where == Towards::Before ? m_sql->anyBefore : m_sql->anyRow;
    if (where == Towards::After || where == Towards::Before) bindWalk(s, *from, 1);
    const bool found = s.step();
    s.finish();
    return found;
}

long long SqliteTable::count() {
    m_sql->countAll.step();
    const long long n = m_sql->countAll.integer(0);
    m_sql->countAll.reset();
    return n;
}

// A count on a connection of the counting thread's own, which gives up at
// once when told to stop: SQLite asks the progress handler every few
// thousand steps. `walk` is bound to the query's parameters.
static BackgroundCount::Counter countAway(std::string path, std::string sql, TableBackend::Key walk) {
    return [path = std::move(path), sql = std::move(sql), walk = std::move(walk)](const std::atomic<bool>& stop) {
        const std::shared_ptr<Database> db = Database::open(path);
        sqlite3_progress_handler(
            db->handle(), 4096, [](void* flag) { return static_cast<const std::atomic<bool>*>(flag)->load() ? 1 : 0; },
            const_cast<std::atomic<bool>*>(&stop));
        Statement s(*db, sql);
        for (std::size_t i = 0; i < walk.size(); ++i) s.bind(static_cast<int>(i) + 1, walk[i]);
        s.step();
        return static_cast<long long>(s.integer(0));
    };
}

BackgroundCount::Counter SqliteTable::counter() {
    return countAway(m_db->path(), "SELECT count(*) FROM " + quoteIdentifier(m_table), {});
}

BackgroundCount::Counter SqliteTable::counterBefore(const Key& key) {
    return countAway(m_db->path(),
                     "SELECT count(*) FROM " + quoteIdentifier(m_table) + " WHERE " + tuple(m_keyTerms) + " < " +
                         parameters(m_keyTerms.size(), 1),
                     Key(key.begin(), key.begin() + static_cast<std::ptrdiff_t>(m_keyTerms.size())));
}

bool SqliteTable::countHoldsWrites() {
    Statement mode(*m_db, "PRAGMA journal_mode");
    return !mode.step() || mode.text(0).value_or("") != "wal";
}

long long SqliteTable::countBefore(const Key& key) {
    bindWalk(m_sql->countBefore, key, 1);
    m_sql->countBefore.step();
    const long long n = m_sql->countBefore.integer(0);
    m_sql->countBefore.reset();
    return n;
}

// Terms joined with OR as a balanced tree, so that a search of thousands
// of columns stays within SQLite's depth of expressions.
static std::string anyOf(const std::vector<std::string>& terms, std::size_t from, std::size_t to) {
    if (to - from == 1) return terms[from];
    const std::size_t mid = from + (to - from) / 2;
    return "(" + anyOf(terms, from, mid) + " OR " + anyOf(terms, mid, to) + ")";
}

std::optional<TableBackend::Row> SqliteTable::find(const Search& s, const Key* from) {
    const bool equal = s.match == Search::Match::Whole && !s.wildcards;
    std::vector<std::string> terms;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (s.column ? *s.column != c : m_columns[c].type.bytes) continue;
        const std::string q = quoteIdentifier(m_columns[c].name);
        terms.push_back(equal ? q + " = ?1" : q + " LIKE ?1 ESCAPE '\\'");
    }
    if (terms.empty()) return std::nullopt;
    std::string sql = m_select + " WHERE " + anyOf(terms, 0, terms.size());
    if (from) sql += " AND " + tuple(m_keyTerms) + " > " + parameters(m_keyTerms.size(), 2);
    sql += " ORDER BY " + joined(m_keyTerms, ", ") + " LIMIT 1";
    // Find Next runs the same search again and again: its query stays prepared.
    Found& kept = m_found[from ? 1 : 0];
    if (!kept.statement || kept.sql != sql) {
        kept.statement = std::make_unique<Statement>(*m_db, sql);
        kept.sql = sql;
    }
    Statement& st = *kept.statement;
    st.bind(1, std::optional<std::string>(equal ? s.text : likePattern(s)));
    if (from) bindWalk(st, *from, 2);
    return take(st);
}

std::optional<TableBackend::Row> SqliteTable::nth(long long n) {
    if (n < 1) return std::nullopt;
    if (!m_nth) m_nth = std::make_unique<Statement>(*m_db, m_select + " ORDER BY " + joined(m_keyTerms, ", ") + " LIMIT 1 OFFSET ?1");
    m_nth->bind(1, static_cast<std::int64_t>(n - 1));
    return take(*m_nth);
}

bool SqliteTable::takeChanged() {
    // Where the files are watched, a look that heard no write since a while
    // ago has nothing to ask: the data version moves only with a write. A
    // write heard lately is asked about at every look until it has settled,
    // because the log's index is written through memory, which the watch
    // does not see, and may move a little after the log itself. Where the
    // watch is off, the data version is asked at every look.
    //
    //
    // A look inside a move's reads, once they opened their transaction, asks
    // the file's version as that transaction found it, which costs neither a
    // call to the system nor a statement; only when it moved (this
    // program's own commits move it too) is the data version asked. The
    // watch stays readable for the event loop, whose look reads it.
    if (m_inReads) {
        if (const std::optional<std::int64_t> seen = m_db->versionInRead()) {
            if (*seen == m_fileVersion) return false;
            m_fileVersion = *seen;
        }
    } else if (m_watch.descriptor() >= 0) {
        const auto now = std::chrono::steady_clock::now();
        if (m_watch.drain()) m_lastHeard = now;
        else if (now - m_lastHeard > kWriteSettles) return false;
    }
    const std::int64_t v = m_db->dataVersion();
    if (v == m_dataVersion) return false;
    m_dataVersion = v;
    return true;
}

void SqliteTable::beginReads() {
    m_inReads = true;
    m_db->beginRead();
}

void SqliteTable::endReads() noexcept {
    m_inReads = false;
    m_db->endRead();
}

// ---- Writing ----

// The first n values of the key as SQLite holds them, for following a row.
std::vector<StoredValue> SqliteTable::stored(const Key& key, std::size_t n) {
    std::vector<StoredValue> out;
    for (std::size_t i = 0; i < n; ++i) {
        m_sql->value.bind(1, key[i]);
        m_sql->value.step();
        out.emplace_back(m_sql->value.value(0));
        m_sql->value.reset();
    }
    return out;
}

// The row a write followed, where it ended; none when the write or its
// triggers deleted it.
std::optional<TableBackend::Row> SqliteTable::followed(const RowFollower& follow) {
    if (!follow.alive()) return std::nullopt;
    if (m_rowid.empty()) {
        Statement& s = m_sql->at;
        for (std::size_t i = 0; i < follow.key().size(); ++i) s.bind(static_cast<int>(i) + 1, follow.key()[i].get());
        return take(s);
    }
    m_sql->at.bind(1, follow.rowid());
    return take(m_sql->at);
}

// Runs one write in a transaction. With `mustMatch`, a write that touched no
// row leaves `matched` false and changes nothing.
TableBackend::Written SqliteTable::write(const std::string& sql, const std::function<void(Statement&)>& bind,
                                         RowFollower* follow, bool mustMatch, bool& matched) {
    bool onlyItself = false;
    matched = true;
    Statement s(*m_db, sql);
    inTransaction(*m_db, [&] {
        bind(s);
        const auto before = sqlite3_total_changes64(m_db->handle());
        s.run();
        if (mustMatch && sqlite3_changes(m_db->handle()) != 1) {
            matched = false;
            return;
        }
        onlyItself = sqlite3_total_changes64(m_db->handle()) - before == 1;
        if (follow && !follow->started() && !m_rowid.empty()) follow->startAt(sqlite3_last_insert_rowid(m_db->handle()));
    });
    // Our own commits leave the data version as it was.
    m_dataVersion = m_db->dataVersion();
    if (!matched) return {};
    if (!follow) return {std::nullopt, !onlyItself, {}};
    return {followed(*follow), !onlyItself, {}};
}

TableBackend::Written SqliteTable::insert(const Changes& values) { return insertRow(writable(values), std::nullopt); }

// The values without those of generated columns, which the database computes.
TableBackend::Changes SqliteTable::writable(const Changes& values) const {
    Changes out;
    for (const auto& cv : values)
        if (!m_columns[cv.first].type.generated) out.push_back(cv);
    return out;
}

// With a rowid, the row goes in under it (a rowid table's record put back
// where it was).
TableBackend::Written SqliteTable::insertRow(const Changes& values, std::optional<std::int64_t> rowid) {
    std::vector<std::string> cols, params;
    if (rowid) {
        cols.push_back(m_rowid);
        params.push_back("?1");
    }
    for (const auto& [c, v] : values) {
        cols.push_back(quoteIdentifier(m_columns[c].name));
        params.push_back("?" + std::to_string(params.size() + 1));
    }
    const std::string t = quoteIdentifier(m_table);
    const std::string sql = cols.empty() ? "INSERT INTO " + t + " DEFAULT VALUES"
                                         : "INSERT INTO " + t + " (" + joined(cols, ", ") + ") VALUES (" +
                                               joined(params, ", ") + ")";
    RowFollower follow(*m_db, m_table, m_followColumns);
    bool matched = true;
    return write(
        sql,
        [&](Statement& s) {
            int i = 1;
            if (rowid) s.bind(i++, *rowid);
            for (const auto& [c, v] : values) s.bind(i++, v);
        },
        &follow, false, matched);
}

// Every value but the generated ones, which the database computes again. A
// table whose rowid is no column of its own gets the row back under its old
// rowid, so that it goes back to its place; when another row took that
// rowid meanwhile, under a new one.
TableBackend::Written SqliteTable::restore(const Row& row) {
    Changes all;
    for (std::size_t c = 0; c < m_columns.size(); ++c) all.emplace_back(c, row.values[c]);
    all = writable(all);
    const bool rowidOfItsOwn = !m_rowid.empty() && !m_rowidIsColumn && row.key.back().kind == FieldValue::Kind::Integer;
    if (!rowidOfItsOwn) return insertRow(all, std::nullopt);
    try {
        return insertRow(all, row.key.back().integer);
    } catch (const DataError& e) {
        if (e.code() != SQLITE_CONSTRAINT_ROWID && e.code() != SQLITE_CONSTRAINT_PRIMARYKEY) throw;
        return insertRow(all, std::nullopt);
    }
}

std::optional<TableBackend::Written> SqliteTable::update(const Row& original, const Changes& changes) {
    const Changes values = writable(changes);
    std::vector<std::string> sets, same;
    int p = 1;
    for (const auto& [c, v] : values) sets.push_back(quoteIdentifier(m_columns[c].name) + " = ?" + std::to_string(p++));
    if (sets.empty()) sets.push_back(m_keyColumns[0] + " = " + m_keyColumns[0]);
    const int keyAt = p;
    const std::string row = identity(keyAt);
    p += m_rowid.empty() ? static_cast<int>(m_keyTerms.size()) : 1;
    const int originalAt = p;
    for (std::size_t c = 0; c < m_columns.size(); ++c)
        same.push_back(quoteIdentifier(m_columns[c].name) + " IS ?" + std::to_string(p++));
    const std::string sql = "UPDATE " + quoteIdentifier(m_table) + " SET " + joined(sets, ", ") + " WHERE " + row +
                            " AND " + joined(same, " AND ");
    RowFollower follow(*m_db, m_table, m_followColumns);
    if (m_rowid.empty()) follow.startAt(stored(original.key, m_keyTerms.size()));
    else follow.startAt(original.key.back().integer);
    bool matched = false;
    Written w = write(
        sql,
        [&](Statement& s) {
            int i = 1;
            for (const auto& [c, v] : values) s.bind(i++, v);
            bindIdentity(s, original.key, keyAt);
            for (std::size_t c = 0; c < m_columns.size(); ++c) s.bind(originalAt + static_cast<int>(c), original.values[c]);
        },
        &follow, true, matched);
    if (!matched) return std::nullopt;
    if (w.row && !std::equal(original.key.begin(), original.key.end(), w.row->key.begin(), w.row->key.end()))
        w.others = true;  // the key moved: the places of records changed
    return w;
}

std::optional<TableBackend::Written> SqliteTable::remove(const Row& original) {
    std::string sql = "DELETE FROM " + quoteIdentifier(m_table) + " WHERE " + identity(1);
    int p = 1 + (m_rowid.empty() ? static_cast<int>(m_keyTerms.size()) : 1);
    const int originalAt = p;
    for (std::size_t i = 0; i < m_columns.size(); ++i)
        sql += " AND " + quoteIdentifier(m_columns[i].name) + " IS ?" + std::to_string(p++);
    bool matched = false;
    Written w = write(
        sql,
        [&](Statement& s) {
            bindIdentity(s, original.key, 1);
            for (std::size_t c = 0; c < m_columns.size(); ++c) s.bind(originalAt + static_cast<int>(c), original.values[c]);
        },
        nullptr, true, matched);
    if (!matched) return std::nullopt;
    return w;
}

std::string SqliteTable::reason(const DataError& e) const {
    switch (e.code() & 0xff) {
        case SQLITE_BUSY:
        case SQLITE_LOCKED: return "the table is locked by another program";
        case SQLITE_READONLY: return "the database is read-only";
        case SQLITE_FULL: return "the disk is full";
        default: return e.what();
    }
}

std::unique_ptr<OtherConnection> SqliteTable::openOther() { return std::make_unique<SqliteOther>(m_db->path()); }

}  // namespace tabulon
