#pragma once
// The record cursor behind bound fields: what the engine asks of a table's
// current record. A field bound to a column shows the cursor's current
// record; the record services every object answers as built-in methods
// (record_services.h) run on the cursor of the object they are called on,
// and the form tells the cursor of each edit of a bound field.
//
// The engine knows nothing of where the records live. The data layer
// implements this on tables in SQLite files and on PostgreSQL servers, and
// the program gives the form its cursors (Form::addRecordCursor) as it binds
// the form's fields.
//
// A cursor's calls may fail inside the data access, with a RecordError that
// says why; whatever path the call came by (a key, the mouse, a timer, a
// method), the form shows it as the engine error erRecord.

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/error.h"
#include "engine/host.h"

namespace tabulon {

class Object;

// A failure inside the data access: the database refused a read or a write,
// or cannot be reached. The message is the user's reason, with no secret in it.
class RecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A read the database refused, as the engine error the form shows.
EngineError readFailure(const RecordError& e);

// The six record actions of action(...); the numbers are the engine constants'.
enum class RecordAction { Prior = 1, Next, Cancel, Unlock, Insert, Delete };

// Another user's connection to the same database, for the driver's `other`
// lines: run() commits the SQL and returns once this program's connection
// could have heard of it.
class OtherConnection {
public:
    virtual ~OtherConnection() = default;
    // Throws RecordError when the SQL fails.
    virtual void run(const std::string& sql) = 0;
};

class RecordCursor {
public:
    virtual ~RecordCursor() = default;

    // The record services (record_services.h).
    virtual bool atFirst() = 0;
    virtual bool atLast() = 0;
    virtual bool isEdit() const = 0;
    virtual bool edit() = 0;     // enters Edit mode; false where the table cannot be written
    virtual bool endEdit() = 0;  // posts and leaves Edit mode; stays in it when the post fails
    virtual bool isNew() const = 0;
    virtual bool isModified() const = 0;
    // False when the action failed; the cursor says why through setOnFailure.
    virtual bool action(RecordAction a) = 0;
    // Puts the last deleted record back with its key and every value.
    virtual bool undoDelete() = 0;

    // Unsaved changes: a modified record, or a new one the user has typed into.
    virtual bool dirty() const = 0;
    // A bound field's value was changed by the user or by code; only in Edit mode.
    virtual void fieldEdited(Object& field) = 0;
    // Takes in what other users committed to the table since the last call;
    // true when something changed.
    virtual bool checkForChanges() = 0;
    // A socket that becomes readable when another user's change may have come
    // in, for an event loop to wait on; -1 when the cursor has none and
    // checkForChanges must be called from time to time instead.
    virtual int changeSocket() const = 0;
    // What the status line says once when the form opens; empty when nothing.
    virtual std::string notice() const = 0;
    // Another user's connection to the same database.
    virtual std::unique_ptr<OtherConnection> openOtherConnection() = 0;

    // Told why a post, insert, delete or entry into Edit mode failed, and
    // given the other lines for the status line. An empty line takes back a
    // failure told before, at the next change that goes through.
    virtual void setOnFailure(std::function<void(const std::string&)> fn) = 0;
    // Asks about a field both users changed (TABLE.COLUMN, yours, theirs), and
    // a question box (title, text). Without them every such question is cancelled.
    struct Prompts {
        std::function<Answer(std::string_view, std::string_view, std::string_view)> conflict;
        std::function<Answer(std::string_view, std::string_view)> question;
    };
    virtual void setPrompts(Prompts p) = 0;
    // Listeners run after every change of the record shown, of its status,
    // of Edit mode or of the table. A listener that goes away first removes itself.
    virtual int addOnChange(std::function<void()> fn) = 0;
    virtual void removeOnChange(int id) = 0;

    // What the status line says when a bound field is typed into outside Edit mode.
    static constexpr std::string_view kEditHint = "Not in Edit mode: press F9 (Record > Edit mode) to change records";
};

}  // namespace tabulon
