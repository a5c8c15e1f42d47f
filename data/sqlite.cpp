#include "data/sqlite.h"

// The pre-update hook, which reports every row a statement and its triggers
// change, is part of the SQLite that Debian ships; its declarations are only
// visible with this switch.
#define SQLITE_ENABLE_PREUPDATE_HOOK 1
#include <sqlite3.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace tabulon {

namespace {

// The last error on a connection. SQLite reports a write that a full disk
// refused while it grew its journal, write-ahead log or shared-memory file as
// an I/O error; the system's error number tells it apart as a full disk.
DataError lastError(sqlite3* db, const std::string& what) {
    if (!db) return DataError(what + "out of memory", SQLITE_NOMEM);
    const int code = sqlite3_extended_errcode(db);
    if ((code & 0xff) == SQLITE_IOERR && sqlite3_system_errno(db) == ENOSPC)
        return DataError(what + sqlite3_errstr(SQLITE_FULL), SQLITE_FULL);
    return DataError(what + sqlite3_errmsg(db), code);
}

[[noreturn]] void fail(sqlite3* db, const std::string& what) { throw lastError(db, what + ": "); }

// Why a name cannot be opened as a plain file, or nothing when it can. SQLite
// reads a name that starts with "file:" as a URI whatever the open flags say
// (this build takes URIs everywhere), ":memory:" and "" as databases that
// keep nothing; a query such as "?mode=memory" is a URI's too.
std::optional<std::string> notAFileName(const std::string& path) {
    if (path.empty()) return "an empty name is not a file";
    if (path == ":memory:") return ":memory: is a database in memory, which keeps nothing: name a file";
    if (path.size() >= 5 && std::equal(path.begin(), path.begin() + 5, "file:", [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) == b;
        }))
        return path + " is an SQLite URI, not a file name: name the file itself";
    const std::size_t q = path.find('?');
    if (q != std::string::npos) {
        const std::size_t eq = path.find('=', q);
        const std::size_t amp = path.find('&', q);
        if (eq != std::string::npos && eq > q + 1 && (amp == std::string::npos || amp > eq))
            return path + " has URI parameters, not a file name: name the file itself";
    }
    return std::nullopt;
}

// What a path that exists but is not a regular file is.
std::optional<std::string> notARegularFile(const struct stat& st) {
    if (S_ISREG(st.st_mode)) return std::nullopt;
    if (S_ISDIR(st.st_mode)) return "a directory";
    if (S_ISCHR(st.st_mode)) return "a character device";
    if (S_ISBLK(st.st_mode)) return "a block device";
    if (S_ISFIFO(st.st_mode)) return "a named pipe";
    if (S_ISSOCK(st.st_mode)) return "a socket";
    return "not a regular file";
}

}  // namespace

std::shared_ptr<Database> Database::open(const std::string& path, IfMissing missing) {
    if (auto why = notAFileName(path)) throw DataError(*why);
    struct stat st {};
    const bool existed = ::stat(path.c_str(), &st) == 0;
    if (existed) {
        if (auto what = notARegularFile(st)) throw DataError(path + " is not a database file: it is " + *what);
    } else if (missing == IfMissing::Refuse) {
        throw DataError(path + ": " + (errno == ENOENT ? std::string("no such file") : std::strerror(errno)));
    }
    sqlite3* db = nullptr;
    const int create = missing == IfMissing::Create ? SQLITE_OPEN_CREATE : 0;
    const int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | create | SQLITE_OPEN_EXRESCODE, nullptr);
    if (rc != SQLITE_OK) {
        const std::string msg = db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
        sqlite3_close(db);
        if (!existed) ::unlink(path.c_str());
        throw DataError("cannot open the database " + path + ": " + msg, rc);
    }
    std::shared_ptr<Database> d(new Database(db, path));
    d->m_created = !existed;
    sqlite3_busy_timeout(db, kBusyTimeoutMs);
    // Reading the schema is the first access to the file; a file that is not a
    // database fails here, before anything could be written to it.
    if (sqlite3_exec(db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr) != SQLITE_OK) {
        const int code = sqlite3_extended_errcode(db);
        const std::string msg = sqlite3_errmsg(db);
        discardCreated(std::move(d));  // closes it, and removes it when it was made here
        if ((code & 0xff) == SQLITE_NOTADB) throw DataError(path + " is not a database", code);
        // Reading a database in WAL mode needs its -shm file, which a read-only directory cannot take.
        if ((code & 0xff) == SQLITE_READONLY)
            throw DataError("cannot read the database " + path + ": it and its directory are read-only", code);
        throw DataError("cannot read the database " + path + ": " + msg, code);
    }
    // Foreign keys are kept: a write that would point at no parent, or leave
    // children without one, is refused with the database's reason.
    sqlite3_exec(db, "PRAGMA foreign_keys = ON", nullptr, nullptr, nullptr);
    return d;
}

Database::Database(sqlite3* db, std::string path) : m_db(db), m_path(std::move(path)) {}

void Database::discardCreated(std::shared_ptr<Database> db) {
    if (!db || !db->created()) return;
    const std::string path = db->path();
    db.reset();
    for (const char* suffix : {"", "-journal", "-wal", "-shm"}) ::unlink((path + suffix).c_str());
}

Database::~Database() {
    m_dataVersion.reset();
    sqlite3_close_v2(m_db);
}

bool Database::readOnly() const { return sqlite3_db_readonly(m_db, "main") == 1; }

void Database::useWriteAheadLog() {
    Statement s(*this, "PRAGMA journal_mode=WAL");
    s.step();
}

void Database::exec(const char* sql) {
    if (m_reading && sqlite3_strnicmp(sql, "BEGIN", 5) == 0) endRead();
    if (sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) fail(m_db, sql);
}

void Database::rollback() noexcept {
    if (!sqlite3_get_autocommit(m_db)) sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
}

void Database::beginRead() noexcept {
    if (m_reading || !sqlite3_get_autocommit(m_db)) return;
    m_reading = true;
}

void Database::endRead() noexcept {
    m_reading = false;
    if (m_held) m_held->release();
}

std::vector<ColumnInfo> Database::columns(std::string_view table) {
    // table_xinfo, unlike table_info, lists generated columns too (hidden 2
    // and 3); hidden 1 is a virtual table's hidden column, which no form shows.
    Statement s(*this, "SELECT name, type, pk, \"notnull\", cid, dflt_value IS NOT NULL, hidden "
                       "FROM pragma_table_xinfo(?1) WHERE hidden <> 1");
    s.bind(1, std::optional<std::string>(std::string(table)));
    std::vector<ColumnInfo> out;
    while (s.step())
        out.push_back({s.text(0).value_or(""), s.text(1).value_or(""), s.integer(2) != 0, static_cast<int>(s.integer(2)),
                       s.integer(3) != 0, static_cast<int>(s.integer(4)), s.integer(5) != 0, s.integer(6) >= 2});
    return out;
}

std::string Database::integrityCheck() {
    Statement s(*this, "PRAGMA integrity_check");
    std::string out;
    while (s.step()) {
        if (!out.empty()) out += "\n";
        out += s.text(0).value_or("");
    }
    return out;
}

std::int64_t Database::dataVersion() {
    if (!m_dataVersion) m_dataVersion = std::make_unique<Statement>(*this, "PRAGMA data_version");
    m_dataVersion->step();
    const std::int64_t v = m_dataVersion->integer(0);
    m_dataVersion->reset();
    return v;
}

std::optional<std::int64_t> Database::versionInRead() {
    if (!m_held) return std::nullopt;
    unsigned int v = 0;
    if (sqlite3_file_control(m_db, "main", SQLITE_FCNTL_DATA_VERSION, &v) != SQLITE_OK) return std::nullopt;
    return v;
}

std::string Database::lastError() const { return sqlite3_errmsg(m_db); }

// ---- Statement ----

Statement::Statement(Database& db, const std::string& sql) : m_db(db) {
    if (sqlite3_prepare_v3(db.handle(), sql.c_str(), static_cast<int>(sql.size()), SQLITE_PREPARE_PERSISTENT, &m_stmt,
                           nullptr) != SQLITE_OK)
        fail(db.handle(), "cannot prepare \"" + sql + "\"");
}

Statement::~Statement() {
    if (m_db.m_held == this) m_db.m_held = nullptr;
    sqlite3_finalize(m_stmt);
}

void Statement::release() {
    if (m_db.m_held != this) return;
    m_db.m_held = nullptr;
    sqlite3_reset(m_stmt);
}

void Statement::finish() {
    if (m_db.m_reading && !m_db.m_held && sqlite3_stmt_busy(m_stmt)) {
        m_db.m_held = this;
        return;
    }
    if (m_db.m_held != this) sqlite3_reset(m_stmt);
}

bool Statement::anyUnderWay(Database& db) {
    for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s))
        if (sqlite3_stmt_busy(s)) return true;
    return false;
}

Statement& Statement::bind(int i, const std::optional<std::string>& text) {
    release();
    const int rc = text ? sqlite3_bind_text64(m_stmt, i, text->data(), text->size(), SQLITE_TRANSIENT, SQLITE_UTF8)
                        : sqlite3_bind_null(m_stmt, i);
    if (rc != SQLITE_OK) fail(m_db.handle(), "cannot bind parameter " + std::to_string(i));
    return *this;
}

Statement& Statement::bind(int i, std::int64_t v) {
    release();
    if (sqlite3_bind_int64(m_stmt, i, v) != SQLITE_OK) fail(m_db.handle(), "cannot bind parameter " + std::to_string(i));
    return *this;
}

Statement& Statement::bind(int i, const sqlite3_value* v) {
    release();
    const int rc = v ? sqlite3_bind_value(m_stmt, i, v) : sqlite3_bind_null(m_stmt, i);
    if (rc != SQLITE_OK) fail(m_db.handle(), "cannot bind parameter " + std::to_string(i));
    return *this;
}

Statement& Statement::bind(int i, const FieldValue& v) {
    release();
    int rc = SQLITE_OK;
    switch (v.kind) {
        case FieldValue::Kind::Null: rc = sqlite3_bind_null(m_stmt, i); break;
        case FieldValue::Kind::Integer: rc = sqlite3_bind_int64(m_stmt, i, v.integer); break;
        case FieldValue::Kind::Real: rc = sqlite3_bind_double(m_stmt, i, v.real); break;
        case FieldValue::Kind::Text:
            rc = sqlite3_bind_text64(m_stmt, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
            break;
        case FieldValue::Kind::Blob:
            rc = sqlite3_bind_blob64(m_stmt, i, v.bytes.data(), v.bytes.size(), SQLITE_TRANSIENT);
            break;
    }
    if (rc != SQLITE_OK) fail(m_db.handle(), "cannot bind parameter " + std::to_string(i));
    return *this;
}

bool Statement::step() {
    release();
    const int rc = sqlite3_step(m_stmt);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    // Keep the error's text before the reset replaces it.
    DataError e = lastError(m_db.handle(), "");
    sqlite3_reset(m_stmt);
    throw e;
}

void Statement::run() {
    while (step()) {
    }
    reset();
}

void Statement::reset() {
    if (m_db.m_held == this) m_db.m_held = nullptr;
    sqlite3_reset(m_stmt);
    sqlite3_clear_bindings(m_stmt);
}

std::optional<std::string> Statement::text(int col) const {
    if (sqlite3_column_type(m_stmt, col) == SQLITE_NULL) return std::nullopt;
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
    return std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col)));
}

std::int64_t Statement::integer(int col) const { return sqlite3_column_int64(m_stmt, col); }

const sqlite3_value* Statement::value(int col) const { return sqlite3_column_value(m_stmt, col); }

// Read by the type the value is stored as, so no conversion changes it: the
// text and the bytes are taken as they lie in the row, once.
FieldValue Statement::field(int col) const {
    switch (sqlite3_column_type(m_stmt, col)) {
        case SQLITE_INTEGER: return FieldValue::ofInteger(sqlite3_column_int64(m_stmt, col));
        case SQLITE_FLOAT: return FieldValue::ofReal(sqlite3_column_double(m_stmt, col));
        case SQLITE_TEXT: {
            const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, col));
            if (!p) throw lastError(m_db.handle(), "cannot read a value: ");
            return FieldValue::ofText(std::string(p, static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col))));
        }
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, col));
            const auto n = static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, col));
            if (!p && n > 0) throw lastError(m_db.handle(), "cannot read a value: ");
            return FieldValue::ofBlob(p ? std::string(p, n) : std::string());
        }
        default: return FieldValue::null();
    }
}

// ---- StoredValue ----

StoredValue::StoredValue(const sqlite3_value* v) : m_v(v ? sqlite3_value_dup(v) : nullptr) {
    if (v && !m_v) throw DataError("out of memory copying a value", SQLITE_NOMEM);
}

StoredValue::StoredValue(const StoredValue& o) : StoredValue(o.m_v) {}

StoredValue& StoredValue::operator=(const StoredValue& o) {
    if (this != &o) *this = StoredValue(o);
    return *this;
}

StoredValue& StoredValue::operator=(StoredValue&& o) noexcept {
    if (this != &o) {
        sqlite3_value_free(m_v);
        m_v = o.m_v;
        o.m_v = nullptr;
    }
    return *this;
}

StoredValue::~StoredValue() { sqlite3_value_free(m_v); }

std::optional<std::string> StoredValue::text() const {
    if (!m_v || sqlite3_value_type(m_v) == SQLITE_NULL) return std::nullopt;
    // sqlite3_value_text converts in place; read from a copy to keep the stored type intact.
    sqlite3_value* copy = sqlite3_value_dup(m_v);
    if (!copy) throw DataError("out of memory copying a value", SQLITE_NOMEM);
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(copy));
    std::optional<std::string> out(std::in_place, p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(copy)));
    sqlite3_value_free(copy);
    return out;
}

FieldValue StoredValue::field() const {
    if (!m_v) return FieldValue::null();
    switch (sqlite3_value_type(m_v)) {
        case SQLITE_INTEGER: return FieldValue::ofInteger(sqlite3_value_int64(m_v));
        case SQLITE_FLOAT: return FieldValue::ofReal(sqlite3_value_double(m_v));
        case SQLITE_TEXT: return FieldValue::ofText(text().value_or(""));
        case SQLITE_BLOB: {
            const auto* p = static_cast<const char*>(sqlite3_value_blob(m_v));
            return FieldValue::ofBlob(std::string(p ? p : "", static_cast<std::size_t>(sqlite3_value_bytes(m_v))));
        }
        default: return FieldValue::null();
    }
}

// ---- RowFollower ----

namespace {

// The same kind and the same bits or bytes, whatever the column's collation.
bool sameValue(const sqlite3_value* a, sqlite3_value* b) {
    StoredValue x(a), y(b);
    return x.field() == y.field();
}

}  // namespace

RowFollower::RowFollower(Database& db, std::string table, std::vector<int> keyColumns)
    : m_db(db), m_table(std::move(table)), m_keyColumns(std::move(keyColumns)) {
    sqlite3_preupdate_hook(m_db.handle(), &RowFollower::onChange, this);
}

RowFollower::~RowFollower() { sqlite3_preupdate_hook(m_db.handle(), nullptr, nullptr); }

void RowFollower::onChange(void* self, sqlite3* db, int op, const char* schema, const char* table,
                           long long oldRowid, long long newRowid) {
    auto& f = *static_cast<RowFollower*>(self);
    if (std::strcmp(schema, "main") != 0 || sqlite3_stricmp(table, f.m_table.c_str()) != 0) return;
    try {
        if (op == SQLITE_INSERT) {
            // The write's own INSERT runs at depth 0; a trigger's inserts run deeper.
            if (!f.m_started && sqlite3_preupdate_depth(db) == 0) {
                f.take(db, newRowid);
                f.m_started = f.m_alive = true;
            }
        } else if (f.m_alive && f.isFollowed(db, oldRowid)) {
            if (op == SQLITE_DELETE) f.m_alive = false;
            else f.take(db, newRowid);
        }
    } catch (const DataError&) {
        // A value that cannot be copied: the row is lost from sight, not the write.
        f.m_alive = false;
    }
}

bool RowFollower::isFollowed(sqlite3* db, std::int64_t oldRowid) const {
    if (m_keyColumns.empty()) return oldRowid == m_rowid;
    for (std::size_t i = 0; i < m_keyColumns.size(); ++i) {
        sqlite3_value* v = nullptr;
        if (sqlite3_preupdate_old(db, m_keyColumns[i], &v) != SQLITE_OK || !sameValue(m_key[i].get(), v)) return false;
    }
    return true;
}

void RowFollower::take(sqlite3* db, std::int64_t newRowid) {
    m_rowid = newRowid;
    if (m_keyColumns.empty()) return;
    m_key.clear();
    for (int c : m_keyColumns) {
        sqlite3_value* v = nullptr;
        if (sqlite3_preupdate_new(db, c, &v) != SQLITE_OK) throw DataError("cannot read a new key value");
        m_key.emplace_back(v);
    }
}

std::string quoteIdentifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + "\"";
}

}  // namespace tabulon
