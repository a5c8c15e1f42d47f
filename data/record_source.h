#pragma once
// A record cursor over one table: what the fields bound to that table show,
// and what the record services (atFirst, edit, action, ...) of those fields
// run on. The table lives behind a backend (table_backend.h): a file of
// SQLite (sqlite_table.h says how its keys are walked) or a PostgreSQL server
// (pg_backend.h). Every move is one query on the table's key.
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
// the table and the edits as they were, on a broken constraint, a lock held
// past the busy timeout, a read-only file, a full disk, or a lost connection.
//
// An UPDATE or DELETE only matches the row as it was read. When another user
// changed the row since, the two are merged field by field:
//
//   this user   | the other user | the post writes
//   ------------+----------------+------------------------------------------
//   changed f   | left f         | this user's f
//   left f      | changed f      | nothing: f keeps the other's value, shown
//   changed f   | changed f alike| nothing
//   changed f   | changed f to   | asked (conflict box, one line a field):
//               | another value  | keep this user's, take the other's, or
//               |                | cancel: nothing posted, the edits kept
//
// and the post then matches the row as it stands now. A delete of a row the
// other user changed shows their values and asks again; one they deleted is
// gone already. A row another user deleted while this user was not editing
// it gives way to its neighbour, with a status line saying so.
//
// Changes other users commit are taken in by checkForChanges(), which the
// event loop calls: the current record's fields refresh when this user holds
// no unsaved change of it, and "Record n of N" follows.
//
// The last record deleted is kept while the source lives: undoDelete() puts it
// back with its key and every value, unless another record took the key.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/sqlite.h"
#include "data/table_backend.h"
#include "engine/error.h"
#include "engine/record_cursor.h"

namespace tabulon {

class Object;

// The engine's record cursor (engine/record_cursor.h) on a table. A read the
// database refuses (an I/O error, a damaged page, a table another program
// dropped) leaves it as a DataError, which every path into the data shows as
// the engine's erRecord with the database's reason (readFailure).
class RecordSource : public RecordCursor {
public:
    using Towards = TableBackend::Towards;
    explicit RecordSource(std::unique_ptr<TableBackend> table);
    // A table in an SQLite file, which must exist and be one the cursor can
    // walk; throws DataError otherwise, with a message that says why.
    RecordSource(std::shared_ptr<Database> db, std::string_view table);
    ~RecordSource() override;

    // The record source behind a form's cursor; null for a cursor of another kind.
    static RecordSource* of(RecordCursor* cursor) { return dynamic_cast<RecordSource*>(cursor); }
    static const RecordSource* of(const RecordCursor* cursor) { return dynamic_cast<const RecordSource*>(cursor); }

    // Binds a field to a column of the table, found by its name as the
    // database reads names (TableBackend::sameName), the exact spelling
    // first; throws DataError for a column the table does not have. A field
    // is read-only, besides where the form made it so, while it shows a
    // BLOB as "(N bytes)", when its column is generated, and (newOnly) on a
    // record the table has.
    void bind(Object& field, std::string_view column);
    // The field bound to `column` (named as the table names it); null when none is.
    Object* fieldOf(std::string_view column) const;
    // Shows the first record (or none in an empty table).
    void showFirst();

    bool atFirst() override;
    bool atLast() override;
    bool isEdit() const override { return m_edit; }
    bool edit() override;     // enters Edit mode; false on a read-only file
    bool endEdit() override;  // posts and leaves Edit mode; stays in it when the post fails
    bool isNew() const override { return m_new; }
    bool isModified() const override { return m_modified; }
    bool hasRecord() const { return m_key.has_value() || m_new; }
    // Unsaved changes: a modified record, or a new one the user has typed into.
    bool dirty() const override { return m_modified; }

    bool action(RecordAction a) override;
    bool post();
    // The place in the table's columns of the column `field` is bound to; none when it is bound to none here.
    std::optional<std::size_t> columnOf(const Object& field) const;

    // Find, Go To, First and Last: each moves to the row the database
    // finds, posting the current record's changes first as a move does (a
    // blank new record is dropped instead); nothing else is read.
    //
    //   find(s)               | moves to
    //   ----------------------+------------------------------------------
    //   Found::Next           | the next record after this one that matches
    //   Found::Wrapped        | none after: the first that matches from the first record on
    //   Found::OnlyThis       | none: this record is the only one that matches
    //   Found::None           | none: no record matches
    //   Found::NotPosted      | none: the post of this record's changes failed
    enum class Found { Next, Wrapped, OnlyThis, None, NotPosted };
    Found find(const Search& s);
    // Moves to the n-th record (from 1); false, not moving, when there is no
    // such record or the post failed (failure() says which).
    bool goTo(long long n);
    // The first or the last record; false when the post failed or the table is empty.
    bool moveToEnd(Towards where);
    // Puts the last deleted record back (see above) and shows it.
    bool undoDelete() override;
    bool canUndoDelete() const { return m_lastDeleted.has_value(); }
    // Takes in what other users committed to the table since the last call;
    // true when something changed. Reads the table only when it changed.
    bool checkForChanges() override;
    // Readable when another user's change may have come in or a count
    // under way has ended (see Counting below).
    int changeSocket() const override;
    // Another user's connection to the same database (for the driver's `other` lines).
    std::unique_ptr<OtherConnection> openOtherConnection() override { return m_backend->openOther(); }

    // 1-based place of the current record and the number of records; a new
    // record counts as the last one. Exact also after other connections'
    // changes, once they are taken in.
    //
    // The place is known at once: it moves with each move, is the number
    // asked for after Go To and 1 or N after First or Last, and is counted
    // again on the database only after a Find or a change that may have
    // moved it. Counting in the Background, that count too runs away from
    // the form, the moves made meanwhile kept: the place is Counting after a
    // Find until it ends, and after a change stays what it was meanwhile; it
    // is Failed when it could not be made (said once), and a count overtaken
    // by this user's writes is made again. The number of records is counted on the database
    // when the table is opened and after other users' changes, and follows
    // this program's own inserts and deletes without a count:
    //
    //   counting   | the count runs                | until it ends, N is
    //   -----------+-------------------------------+-------------------------------
    //   Wait       | at once, on the table's own   | -
    //              | connection (scripts, tools)   |
    //   Background | on a thread and a connection  | Counting at the first count (or
    //              | of its own; the event loop    | after one that failed), else the
    //              | takes the result in through   | last count, kept by this user's
    //              | changeSocket() and tells the  | inserts and deletes; a count
    //              | listeners (the window)        | overtaken by them is made again
    //
    // A table that cannot be counted (a lock held past the busy timeout, a
    // server that does not answer) leaves N Failed, its reason said once on
    // the status line; the form works on, and the next change counts again.
    enum class Counting { Wait, Background };
    // How the record sources made from now on count their tables.
    static void setCounting(Counting c);
    enum class Count { Counted, Counting, Failed };
    struct Place {
        long long position, count;
        Count counted = Count::Counted;  // whether `count` holds
        Count placed = Count::Counted;   // whether `position` holds
    };
    Place place();  // both at once
    // The place of the current record, waiting for a count of it under way.
    long long position();
    // The number of records, waiting for a count under way; 0 when the table cannot be counted.
    long long count();

    // A field's value was changed by the user or by code. Only in Edit mode.
    // The edit is kept even when telling the listeners fails: a read they
    // make that the database refuses is raised as readFailure().
    void fieldEdited(Object& field) override;
    // Why the last post, insert, delete or edit() failed.
    const std::string& failure() const { return m_failure; }
    // How many posts have written the table.
    std::uint64_t posts() const { return m_posts; }

    // Told why a post, insert, delete or entry into Edit mode failed, and
    // given the other lines for the status line (a record restored, one
    // another user deleted). An empty line takes back a failure told before,
    // at the next change that goes through.
    void setOnFailure(std::function<void(const std::string&)> fn) override { m_onFailure = std::move(fn); }
    // Asks about a field both users changed (TABLE.COLUMN, yours, theirs), and
    // a question box (title, text). Without them every such question is cancelled.
    void setPrompts(Prompts p) override { m_prompts = std::move(p); }
    static constexpr std::string_view kDeletedHint = "Record deleted. Undo: Ctrl+Z";
    // What the status line says when a move or leaving Edit mode drops a new record nobody typed into.
    static constexpr std::string_view kBlankDropped = "The new record was left blank, so it was not saved";
    // Listeners run after every change of the record shown, of its status,
    // of Edit mode or of the table. A listener that goes away first removes itself.
    int addOnChange(std::function<void()> fn) override;
    void removeOnChange(int id) override;

    const std::string& table() const { return m_backend->table(); }
    // What the status line says once when the form opens (see TableBackend::notice).
    std::string notice() const override { return m_backend->notice(); }
    TableBackend& backend() { return *m_backend; }

private:
    bool settleForMove();
    bool moveToRow(const std::optional<TableBackend::Row>& row, long long at = 0);
    void placeAt(long long n);
    struct Binding {
        Object* field;
        int column;  // index into m_columns
        std::string fixedWhy;  // why the form made the field read-only; empty when it did not
    };
    void applyReadOnly(const Binding& b, const FieldValue& v) const;
    void showValue(const Binding& b, const FieldValue& v) const;
    bool showsAsRead(const Object& field, std::size_t column) const;
    using Key = TableBackend::Key;
    using Row = TableBackend::Row;
    enum class Merge { Merged, Cancelled };

    bool load(Towards where, const Key* from = nullptr);
    bool reload(const Key& key);
    bool takeRow(std::optional<Row> row);
    Row originalRow() const { return {*m_key, m_original}; }
    FieldValue postedValue(std::size_t column) const;
    TableBackend::Changes changedColumns() const;
    void show();
    void startNew();
    void dropNew();
    bool postNew();
    bool postUpdate();
    Merge merge(const Row& now, TableBackend::Changes& values);
    void afterWrite(const TableBackend::Written& w, const Key& was);
    bool removeCurrent();
    void replaceGone(const Key& was);
    bool failed(std::string_view what, const std::string& why);
    bool failedWrite(std::string_view what, const DataError& e);
    void say(const std::string& text);
    void changed();
    void noteOthers();
    void refreshCounts();
    void startCount();
    bool takeCount(bool wait);
    bool takePlace(bool wait);
    void countMoved(int by);
    void settleCountForWrite();
    bool exists(Towards where, const Key* from);
    void clearRecord();

    std::unique_ptr<TableBackend> m_backend;
    std::vector<std::string> m_columns;  // every column, in table order
    std::vector<ColumnType> m_types;     // theirs, likewise
    std::vector<Binding> m_bindings;

    std::optional<Key> m_key;           // the current row; none when empty or new
    std::optional<Key> m_keyBeforeNew;  // where Cancel returns from a new record
    std::vector<FieldValue> m_original;  // the row as read: what untouched columns keep, and the conflict check
    std::vector<Object*> m_edited;       // per column, the field the user changed it in; null when untouched
    std::optional<Row> m_lastDeleted;
    bool m_edit = false;
    bool m_new = false;
    bool m_modified = false;

    long long m_position = 0;
    long long m_count = 0;
    bool m_positionStale = true;  // the place to be counted again
    bool m_countStale = true;     // the number of records to be counted again
    Counting m_counting;
    Count m_counted = Count::Counting;
    BackgroundCount m_counter;       // the count under way away from the form
    bool m_countOvertaken = false;  // this program's writes changed the rows while it ran
    // The count of the rows before the current record, away from the form,
    // and the moves made since it started.
    BackgroundCount m_placeCounter;
    long long m_placeMoves = 0;
    Count m_placed = Count::Counted;
    int m_watch = -1;               // an epoll of the backend's change socket and the counts' descriptors
    mutable int m_watched = -1;     // the backend's socket in it
    bool m_othersChanged = false;  // another user committed a change not yet taken in
    // What the last look for changes met, said once on the status line.
    enum class Trouble { None, Lost, Unreadable };
    Trouble m_trouble = Trouble::None;
    std::string m_failure;
    bool m_failureSaid = false;  // a failure is on the status line, to be taken back
    std::uint64_t m_posts = 0;
    std::vector<std::pair<int, std::function<void()>>> m_onChange;
    int m_nextListener = 1;
    std::function<void(const std::string&)> m_onFailure;
    Prompts m_prompts;
};

}  // namespace tabulon
