#pragma once
// A record cursor over one table: what the fields bound to that table show,
// and what the record services (atFirst, edit, action, ...) of those fields
// run on. Every move is one query on the table's key:
//
//   table                                       | records go in the order of      | a record is
//   --------------------------------------------+---------------------------------+--------------
//   INTEGER PRIMARY KEY (the rowid)             | the key                         | its key
//   WITHOUT ROWID                               | the primary key, compared with  | its key
//                                               | its own collations              |
//   another primary key, every column NOT NULL  | the primary key, likewise       | its key
//   a primary key that may be NULL (such as     | the rowid                       | its rowid
//   INTEGER PRIMARY KEY DESC), or none          |                                 |
//
// A view, a virtual table, or a rowid table whose rowid every name of it
// (rowid, _rowid_, oid) hides, cannot be walked and is refused when the
// source is made. A record written (inserted, or with its key edited) is
// found again by following its row through the write and the triggers that
// write fires, so a trigger that changes the key leaves the cursor on the row.
//
//   state            | shown in the fields          | a move, insert or endEdit
//   -----------------+------------------------------+-------------------------------
//   view             | the current row              | moves; nothing to post
//   edit, clean      | the current row              | moves; nothing to post
//   edit, modified   | the row with the user's edits| posts first; stays when that fails
//   edit, new        | a record not yet in the table| posts it (a blank, untouched one is
//                    | (it sorts last)              | dropped instead); stays when that fails
//
// Posting is one transaction that writes only the columns whose fields were
// edited (see field_value.h for what typed text posts as). It fails, leaving
// the table and the edits as they were, on a broken constraint, a lock held past the busy timeout, a read-only
// file, a full disk, or when another connection changed or deleted the row
// since it was read: an UPDATE or DELETE only matches the row as it was read.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/data/sqlite.h"
#include "engine/error.h"

namespace tabulon {

class Object;

// A read the database refused (an I/O error, a damaged page, a table another
// program dropped) as the engine error that every path into the data shows
// like any other: erRecord, with the database's reason.
EngineError readFailure(const DataError& e);

// The six record actions of action(...); the numbers are the engine constants'.
enum class RecordAction { Prior = 1, Next, Cancel, Unlock, Insert, Delete };

class RecordSource {
public:
    // Binds to `table`, which must exist and be one the cursor can walk (see
    // above); throws DataError otherwise, with a message that says why.
    RecordSource(std::shared_ptr<Database> db, std::string_view table);
    ~RecordSource();

    // Binds a field to a column of the table; throws DataError for a column
    // the table does not have.
    void bind(Object& field, std::string_view column);
    // Shows the first record (or none in an empty table).
    void showFirst();

    bool atFirst();
    bool atLast();
    bool isEdit() const { return m_edit; }
    bool edit();     // enters Edit mode; false on a read-only file
    bool endEdit();  // posts and leaves Edit mode; stays in it when the post fails
    bool isNew() const { return m_new; }
    bool isModified() const { return m_modified; }
    bool hasRecord() const { return m_key.has_value() || m_new; }
    // Unsaved changes: a modified record, or a new one the user has typed into.
    bool dirty() const { return m_modified; }

    bool action(RecordAction a);
    bool post();

    // 1-based place of the current record and the number of records; a new
    // record counts as the last one. Exact also after other connections'
    // changes.
    long long position();
    long long count();
    struct Place {
        long long position, count;
    };
    Place place();  // both at once

    // A field's value was changed by the user or by code. Only in Edit mode.
    // The edit is kept even when telling the listeners fails: a read they
    // make that the database refuses is raised as readFailure().
    void fieldEdited(Object& field);
    // Why the last post, insert, delete or edit() failed.
    const std::string& failure() const { return m_failure; }
    // What the status line says when a bound field is typed into outside Edit mode.
    static constexpr std::string_view kEditHint = "Not in Edit mode: press F9 (Record > Edit mode) to change records";

    // Told why a post, insert, delete or entry into Edit mode failed.
    void setOnFailure(std::function<void(const std::string&)> fn) { m_onFailure = std::move(fn); }
    // Listeners run after every change of the record shown, of its status,
    // of Edit mode or of the table. A listener that goes away first removes itself.
    int addOnChange(std::function<void()> fn);
    void removeOnChange(int id);

    const std::string& table() const { return m_table; }
    Database& database() { return *m_db; }

private:
    struct Binding {
        Object* field;
        int column;  // index into m_columns
    };
    enum class Towards { First, Last, After, Before };
    // A record's place in the walk: the values of the key columns.
    using Key = std::vector<StoredValue>;

    void chooseKey(const std::vector<ColumnInfo>& cols);
    bool load(Towards where, const Key* from = nullptr);
    bool reload(const Key& key);
    bool reloadFollowed(const RowFollower& follow);
    bool takeRow(Statement& s);
    void bindKey(Statement& s, const Key& key, int first);
    FieldValue postedValue(std::size_t column) const;
    std::vector<std::pair<std::size_t, FieldValue>> changedColumns() const;
    void show();
    void startNew();
    void dropNew();
    bool postNew();
    bool postUpdate();
    bool removeCurrent();
    bool failed(std::string_view what, const std::string& why);
    void changed();
    void refreshCounts();
    bool exists(Towards where, const Key* from);
    void clearRecord();

    std::shared_ptr<Database> m_db;
    std::string m_table;
    std::vector<std::string> m_columns;  // every column, in table order
    std::vector<ColumnType> m_types;     // theirs, likewise
    std::vector<std::string> m_keyTerms;  // the key's columns as the walk compares them (with COLLATE)
    std::vector<std::string> m_keyColumns;  // the key's columns as selected
    std::vector<int> m_followColumns;    // WITHOUT ROWID: the key's places in the table; else empty
    std::string m_rowid;                 // rowid tables: a name of the rowid, selected first
    std::vector<Binding> m_bindings;

    std::optional<Key> m_key;           // the current row; none when empty or new
    std::int64_t m_rowidValue = 0;      // rowid tables: the current row's rowid
    std::optional<Key> m_keyBeforeNew;  // where Cancel returns from a new record
    std::vector<StoredValue> m_original;  // the row as read: what untouched columns keep, and the conflict check
    std::vector<Object*> m_edited;        // per column, the field the user changed it in; null when untouched
    bool m_edit = false;
    bool m_new = false;
    bool m_modified = false;

    long long m_position = 0;
    long long m_count = 0;
    std::int64_t m_dataVersion = -1;
    std::string m_failure;
    std::vector<std::pair<int, std::function<void()>>> m_onChange;
    int m_nextListener = 1;
    std::function<void(const std::string&)> m_onFailure;

    struct Statements;
    std::unique_ptr<Statements> m_sql;
};

}  // namespace tabulon
