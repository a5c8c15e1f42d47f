#pragma once
// A thin layer over SQLite's C API: a database connection and prepared
// statements that take bound parameters only. Names of tables and columns are
// never bound; they are checked against the schema and quoted instead.

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "data/field_value.h"
#include "engine/record_cursor.h"

struct sqlite3;
struct sqlite3_stmt;
struct sqlite3_value;

namespace tabulon {

// Something the database could not do, with a one-line message for the user.
class DataError : public RecordError {
public:
    DataError(std::string message, int code = 0) : RecordError(std::move(message)), m_code(code) {}
    int code() const { return m_code; }  // SQLite's extended result code, 0 when none

private:
    int m_code;
};

class Statement;

struct ColumnInfo {
    std::string name;
    std::string type;  // as declared
    bool primaryKey = false;
    int keyPart = 0;  // 1-based place in the primary key, 0 when not in it
    bool notNull = false;
    int cid = 0;  // the column's place in the table, from 0
    bool hasDefault = false;
    bool generated = false;  // GENERATED ALWAYS AS (...), VIRTUAL or STORED: never written
};

class Database {
public:
    // What open() does with a path where no file is: refuse it ("no such
    // file"), leaving nothing behind, or create the database there (the
    // program's own catalogue).
    enum class IfMissing { Refuse, Create };
    // Opens the file, creating it when it does not exist and `missing` says so. The path is read
    // literally: a name SQLite would take for a URI or for a database in
    // memory (":memory:", "file:...", "x.db?mode=memory", "") is refused, and
    // so is anything that is not a regular file (a device, a directory, a
    // pipe). A file that is not a database, or one that cannot be opened,
    // throws DataError and is left as it was: nothing is written before the
    // schema has been read.
    static std::shared_ptr<Database> open(const std::string& path, IfMissing missing = IfMissing::Refuse);
    // The file did not exist before open() made it.
    bool created() const { return m_created; }
    // Closes a database that open() created and removes its files (with the
    // journal, the write-ahead log and its index): the way out when making
    // its first tables failed, so that no empty file is left behind.
    static void discardCreated(std::shared_ptr<Database> db);
    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    sqlite3* handle() const { return m_db; }
    const std::string& path() const { return m_path; }
    bool readOnly() const;

    // Write-ahead logging, so that readers never wait for a writer. Only for a
    // writable file.
    void useWriteAheadLog();

    // Runs SQL that takes no parameters (BEGIN, COMMIT, CREATE TABLE ...).
    void exec(const char* sql);
    // Rolls back the open transaction, if SQLite has not already rolled it
    // back after a failed write; never throws, so the failure that led here
    // is the one reported.
    void rollback() noexcept;
    // One read transaction around a few reads in a row, so that they take
    // the file's lock and check its header once rather than each on its own.
    // It costs no statement of its own: the first read's statement is kept
    // on its row (Statement::finish) until endRead, and SQLite's read
    // transaction lasts while a statement is under way, so the reads after it
    // share it; a single read costs what it costs alone. It opens only when
    // no transaction is open, and is never kept across events: a writer
    // elsewhere waits no longer than the reads take. A BEGIN run while one is
    // open ends it first, so a write inside still starts its own
    // transaction. Neither call throws.
    void beginRead() noexcept;
    void endRead() noexcept;
    // The table's columns as the schema declares them, generated ones
    // included; empty when there is no such table. The name is the table's
    // whole (a dot in it is part of it), matched as SQLite matches names:
    // ASCII letters without regard to case, every other character exactly.
    std::vector<ColumnInfo> columns(std::string_view table);
    // The result of PRAGMA integrity_check: "ok" when the file is sound.
    std::string integrityCheck();
    // Grows whenever another connection commits a change to the file.
    std::int64_t dataVersion();
    // While beginRead's transaction is open: a number that moves whenever
    // the file changed (by this connection's commits too) before the
    // transaction began, read without running a statement; none otherwise.
    std::optional<std::int64_t> versionInRead();

    // The text SQLite gives for its last error on this connection.
    std::string lastError() const;

    // How long a write waits for another connection's lock before it fails.
    static constexpr int kBusyTimeoutMs = 250;

private:
    Database(sqlite3* db, std::string path);
    sqlite3* m_db;
    std::string m_path;
    bool m_created = false;
    friend class Statement;
    bool m_reading = false;       // between beginRead and endRead
    Statement* m_held = nullptr;  // the statement kept on its row, whose transaction the reads share
    std::unique_ptr<Statement> m_dataVersion;  // asked at every record shown
};

// A prepared statement. Text is bound and read with its length, so any bytes
// (quotes, control characters, NUL) go in and come out exactly.
class Statement {
public:
    Statement(Database& db, const std::string& sql);
    ~Statement();
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Parameters count from 1. An empty optional binds NULL.
    Statement& bind(int i, const std::optional<std::string>& text);
    Statement& bind(int i, std::int64_t v);
    Statement& bind(int i, const sqlite3_value* v);
    Statement& bind(int i, const FieldValue& v);

    // One step: true while it yields a row. Throws DataError on failure.
    bool step();
    // Steps to the end, resets and clears the bindings.
    void run();
    void reset();
    // Done with the row read: between Database::beginRead and endRead the
    // first statement so finished is kept on it, for the reads after it to
    // share its read transaction; else reset, its bindings left to be
    // bound again.
    void finish();
    // Whether a statement of `db` is under way (kept on a row, say).
    static bool anyUnderWay(Database& db);

    std::optional<std::string> text(int col) const;  // NULL as nullopt
    std::int64_t integer(int col) const;
    const sqlite3_value* value(int col) const;  // valid until the next step or reset
    // The column's value with its kind, copied straight out of the row.
    FieldValue field(int col) const;

private:
    friend class Database;
    void release();  // a statement kept on its row is reset before it is used again

    Database& m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// A value copied out of a row, kept exactly as stored (type and bytes).
class StoredValue {
public:
    StoredValue() = default;
    explicit StoredValue(const sqlite3_value* v);
    StoredValue(const StoredValue& o);
    StoredValue& operator=(const StoredValue& o);
    StoredValue(StoredValue&& o) noexcept : m_v(o.m_v) { o.m_v = nullptr; }
    StoredValue& operator=(StoredValue&& o) noexcept;
    ~StoredValue();
    const sqlite3_value* get() const { return m_v; }
    // The value as text; NULL (or no value) as nullopt.
    std::optional<std::string> text() const;
    // The value with its kind; no value as Null.
    FieldValue field() const;

private:
    sqlite3_value* m_v = nullptr;
};

// Follows one row of a table through a write and the triggers it fires, which
// may move it to another key or delete it: the row that the write's own INSERT
// adds, or the row it starts from. A rowid table's row is followed by its
// rowid, a WITHOUT ROWID table's by the values of its primary-key columns
// (given by their places in the table). Only one follower at a time on a
// connection; it listens while it lives.
class RowFollower {
public:
    RowFollower(Database& db, std::string table, std::vector<int> keyColumns);
    ~RowFollower();
    RowFollower(const RowFollower&) = delete;
    RowFollower& operator=(const RowFollower&) = delete;

    void startAt(std::int64_t rowid) { m_rowid = rowid, m_alive = m_started = true; }
    void startAt(std::vector<StoredValue> key) { m_key = std::move(key), m_alive = m_started = true; }

    bool started() const { return m_started; }
    bool alive() const { return m_alive; }  // started and not deleted since
    std::int64_t rowid() const { return m_rowid; }
    const std::vector<StoredValue>& key() const { return m_key; }

private:
    static void onChange(void* self, sqlite3* db, int op, const char* schema, const char* table, long long oldRowid,
                         long long newRowid);
    bool isFollowed(sqlite3* db, std::int64_t oldRowid) const;
    void take(sqlite3* db, std::int64_t newRowid);

    Database& m_db;
    std::string m_table;
    std::vector<int> m_keyColumns;  // empty: the rowid
    bool m_started = false;
    bool m_alive = false;
    std::int64_t m_rowid = 0;
    std::vector<StoredValue> m_key;
};

// "name" with embedded quotes doubled: an identifier SQL cannot misread.
std::string quoteIdentifier(std::string_view name);

}  // namespace tabulon
