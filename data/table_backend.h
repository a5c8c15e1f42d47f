#pragma once
// What a record source needs of the database a table lives in: one backend
// for a table in an SQLite file, one for a table on a PostgreSQL server. The
// record source keeps the record's state (Edit mode, new, modified, the row as
// read) and asks the backend for rows and writes; the backend owns the SQL,
// its names checked against the schema and quoted, its values bound.
//
// Rows come and go as FieldValues (field_value.h), so that what a field shows
// and what it posts follow one set of rules on every backend.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/background_count.h"
#include "data/field_value.h"
#include "engine/record_cursor.h"

namespace tabulon {

class DataError;

struct TableColumn {
    std::string name;
    ColumnType type;
    bool key = false;  // part of the table's primary key
};

// What Find looks for: `text` in one column (or in every column that holds
// no bytes), the whole value, its start or any part of it. The text is bound
// as a parameter whatever it holds; in a pattern (start, any part) the LIKE
// wildcards % and _ and the escape character are escaped, unless `wildcards`
// asks for them as typed. A whole value is compared as the column's type
// compares it (a number by value, a text exactly, with an index where the
// column has one); a start or any part ignores the case of ASCII letters
// (SQLite's LIKE) or of every letter (PostgreSQL, both sides lowered).
struct Search {
    enum class Match { Whole, Start, Anywhere };
    std::string text;
    std::optional<std::size_t> column;  // a place in columns(); none: every column
    Match match = Match::Whole;
    bool wildcards = false;
};

// The LIKE pattern `s` asks for, escaped with '\\' unless it asks for wildcards.
std::string likePattern(const Search& s);

class TableBackend {
public:
    // What finds a row again: opaque to the record source, which only hands
    // it back (the key's values, and for some SQLite tables the rowid).
    using Key = std::vector<FieldValue>;
    struct Row {
        Key key;
        std::vector<FieldValue> values;  // every column, in table order
    };
    using Changes = std::vector<std::pair<std::size_t, FieldValue>>;  // column, new value
    enum class Towards { First, Last, After, Before };

    // Where a write left its row: where it is now (none when a trigger
    // deleted it), and whether the write changed more than that row.
    struct Written {
        std::optional<Row> row;
        bool others = false;
        std::string said;  // what the status line tells of how the write went, when anything
    };

    virtual ~TableBackend() = default;

    virtual const std::string& table() const = 0;  // the table's name as the schema has it
    virtual const std::string& where() const = 0;  // the database, for messages (never a password)
    virtual const std::vector<TableColumn>& columns() const = 0;
    // Whether a name a form gives is the name of the table's column `name`
    // as this database reads names: exactly the same, or (SQLite, which
    // reads ASCII letters without regard to case) the same but for the case
    // of ASCII letters.
    virtual bool sameName(std::string_view given, std::string_view name) const { return given == name; }
    virtual bool readOnly() = 0;
    // Why readOnly() holds, in the user's words.
    virtual std::string readOnlyWhy() const { return "the database is read-only"; }
    // What the status line says once when the table is opened: what this
    // program cannot do with it here and why; empty when nothing.
    virtual std::string notice() const { return {}; }

    // The first or last row, or the one after or before `from`, in the walk's order.
    virtual std::optional<Row> row(Towards where, const Key* from) = 0;
    virtual std::optional<Row> at(const Key& key) = 0;
    virtual bool exists(Towards where, const Key* from) = 0;
    virtual long long count() = 0;
    // The same count, for a thread of its own: what it returns opens a
    // connection of its own there and counts on it (see BackgroundCount).
    virtual BackgroundCount::Counter counter() = 0;
    // Whether such a count under way holds this connection's writes off (an
    // SQLite file with a rollback journal, where a reader keeps writers
    // waiting): a write then waits for the count to end first.
    virtual bool countHoldsWrites() { return false; }
    virtual long long countBefore(const Key& key) = 0;
    // The same count of the rows before `key`, for a thread of its own;
    // empty where the backend has none, and countBefore is asked at once.
    virtual BackgroundCount::Counter counterBefore(const Key& key) {
        (void)key;
        return {};
    }
    // Told once, before any read, by a record source that asks for its
    // counts through counter() and counterBefore() on threads of their own:
    // a read then never counts on this connection unless count() or
    // countBefore() asks for it.
    virtual void countsAway() {}
    // The first row after `from` (none: from the first row) in the walk's
    // order that matches `s`: one query on the database, which reads the
    // rows there, not here. Throws DataError as the reads do.
    virtual std::optional<Row> find(const Search& s, const Key* from) = 0;
    // The n-th row (from 1) in the walk's order; none past the last.
    virtual std::optional<Row> nth(long long n) = 0;

    // Brackets a few reads that belong together (one move and what the form
    // shows of it), for a backend that can make them cheaper as one; the
    // reads give the same answers without it. endReads never throws.
    virtual void beginReads() {}
    virtual void endReads() noexcept {}

    // Each write is one transaction. They throw DataError when the database
    // refuses; update and remove give nothing when the row is no longer as
    // `original` read it (another user changed or deleted it).
    virtual Written insert(const Changes& values) = 0;
    virtual std::optional<Written> update(const Row& original, const Changes& values) = 0;
    virtual std::optional<Written> remove(const Row& original) = 0;
    // Inserts a row with every value given, its key included (undoing a
    // delete); throws DataError when the key is taken.
    virtual Written restore(const Row& row) = 0;

    // Whether another connection committed a change to the table since the
    // last call, found without reading the table.
    virtual bool takeChanged() = 0;
    // Whether what the last takeChanged() told changed rows in place only,
    // none put in, taken out or moved: the number of rows and every row's
    // place stand.
    virtual bool changeKeptCount() const { return false; }
    // A socket that becomes readable when a change may have come in, for an
    // event loop to wait on instead of asking again and again; -1 when the
    // backend has none and must be asked (see takeChanged).
    virtual int changeSocket() const { return -1; }
    // Whether the last failure lost the connection; the next call reconnects.
    virtual bool connectionLost() const { return false; }

    // The user's words for why the database refused a write.
    virtual std::string reason(const DataError& e) const = 0;

    virtual std::unique_ptr<OtherConnection> openOther() = 0;
};

}  // namespace tabulon
