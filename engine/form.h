#pragma once
// A form: the root of an object tree and the engine that runs it. It resolves
// names, dispatches events and custom methods, runs timers, keeps the focus
// and the error stack, and reaches the world only through its Host.

#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/error.h"
#include "engine/event.h"
#include "engine/host.h"
#include "engine/object.h"
#include "engine/record_cursor.h"

namespace tabulon {

// A built-in method every object answers (edit(), atFirst(), getPosition(), ...).
using BuiltinFn = std::function<Value(Call&, Object& target, std::vector<Value>& args)>;

class Form : public Object {
public:
    // The form's own area is its page's size plus 15 twips each way.
    Form(Host& host, std::string_view title, int pageWidth, int pageHeight);
    ~Form() override;

    Host& host() { return *m_host; }
    void setHost(Host& host) { m_host = &host; }
    const std::string& title() const { return m_title; }
    Object& page() const { return *first(); }

    // Delivers `open` to every object that defines it, containers before
    // their contents, in stored order. Call once, after every object exists.
    void open();

    // Name resolution: in `from`'s subtree, then each container's, outward.
    // Special names: self, container, subject, active, page, form.
    Object* resolve(const Object& from, NameId name) const;
    // The same for a name as written, which may be a path: in
    // "hall/testOnSwitch" each name after a '/' is looked for only inside
    // the object before it, so two pastes of one sample, named hall and
    // porch, are told apart.
    Object* resolve(const Object& from, std::string_view name) const;
    // An object named so inside `o` (in its contents, at any depth, first in
    // stored order), not `o` itself.
    Object* resolveInside(const Object& o, NameId name) const;
    // The nearest object from `target` outward that defines the method.
    Object* methodOwner(Object& target, NameId method) const;

    // Runs a custom or built-in method of `target` as outside code would,
    // with the arguments converted to the declared types. An engine error
    // the method does not catch propagates to the caller.
    Value invoke(Object& target, std::string_view method, std::vector<Value> args);
    Value invoke(Object& target, NameId method, std::vector<Value> args, Object* caller);
    bool hasMethod(Object& target, std::string_view method) const;

    // Built-in methods that any object answers (the record services among them).
    void addBuiltin(std::string_view name, BuiltinFn fn);
    const BuiltinFn* builtin(NameId id) const;

    // The record cursors the form's fields are bound to (record_cursor.h),
    // given by whoever binds the fields; the form owns them, writes their
    // failures to the status line and answers their questions with its boxes.
    template <class Cursor>
    Cursor& addRecordCursor(std::unique_ptr<Cursor> cursor) {
        Cursor& added = *cursor;
        adoptRecordCursor(std::move(cursor));
        return added;
    }
    const std::vector<std::unique_ptr<RecordCursor>>& recordCursors() const { return m_recordCursors; }
    // Some record holds changes not yet posted.
    bool unsavedChanges() const;
    // Lets every record cursor take in what other users committed to its
    // table (see RecordCursor::checkForChanges). The event loop calls it a few
    // times a second; it does nothing while a method runs or a box is open,
    // so that no record changes under a method's feet.
    void checkDataChanges();
    // The sockets to wait on for other users' changes, and whether some
    // table has none and must be asked from time to time instead.
    struct DataWatch {
        std::vector<int> sockets;
        bool poll = false;
    };
    DataWatch dataWatch() const;

    // Engine constants usable as arguments by name (On, Yes, DataNextRecord, ...).
    void addConstant(std::string_view name, Value v);
    const Value* constant(std::string_view name) const;

    // Events. An event method's uncaught error is shown and the form goes on.
    // While a modal box is open nothing is delivered. The method that runs
    // is the target's own, or for the mouse events and keyPress that of its
    // nearest container defining one; it reads the record through
    // Call::eventInfo(). The built-in handling runs at doDefault or after
    // the method, except that a keyPress method returning True takes its
    // key: the key's own meaning then does not run. Returns whether a
    // method took the event that way.
    bool deliver(const EventInfo& e);
    void deliver(Object& target, Event e) { deliver(EventInfo{e, &target}); }

    // The mouse, in form twips. A press, release and move as a person makes
    // them. While the button is held, the object pressed has the mouse: each
    // move is a mouseDrag to it and the release a mouseUp to it, wherever
    // they lie; mouseClick (and pushButton) follow only when the release
    // lies on the object pressed (or on the same button).
    Object* objectAt(Point p) const;
    void mouseMove(Point p);
    // The part of a move that belongs to the held button (the mouseDrag, a
    // list's thumb following), without the pointer's mouseEnter and
    // mouseExit: the driver's drag, which like its click sends none.
    void mouseDrag(Point p);
    void mouseLeave();
    void mouseDown(Point p);
    void mouseUp(Point p);
    void click(Point p) {
        mouseDown(p);
        mouseUp(p);
    }
    Object* hovered() const { return m_hovered; }
    // The mouse wheel over a list, or a multi-line field, scrolls it by `rows` (down when positive).
    void wheel(Point p, int rows);

    // The keyboard, in the active object. Typing goes into a one-line entry
    // a character at a time, so its value follows each keystroke; a paste
    // is one change. Left, Right, Home and End move an entry's cursor, and
    // with Selecting::Yes (Shift held) select the text they pass.
    void typeText(std::string_view text);
    void paste(std::string_view text);
    //
    // A key goes first to what takes it as editing: the active entry takes
    // Backspace, Delete, Left, Right, Home and End, a multi-line field Enter,
    // a check box Space,
    // the active list (or a field's list) Up, Down, PageUp, PageDown, Home and
    // End. Any other key is a keyPress to the key focus (the active object
    // when nothing holds it), passing outward to the nearest container with
    // a keyPress method; its built-in handling is the key's own meaning
    // (Tab and BackTab move the key focus, Space and Enter press the button
    // or box that holds it), which a keyPress method returning True takes
    // away.
    //
    // In a multi-line field Up and Down move the cursor a line, PageUp and
    // PageDown a page (scrolling with it), each to the column the first of
    // them set out from, across lines too short to reach it, until another
    // move or an edit; Home and End to the start and end of its line, or
    // with Reach::Text (Ctrl held) of the whole text; every edit and move
    // then scrolls as little as shows the cursor's line.
    enum class Reach { Line, Text };
    void key(Key k, Selecting how = Selecting::No, Reach reach = Reach::Line);
    // A check box turns to its other state (one showing no value to True),
    // as Space in it or a click on it does; where it takes no change (read
    // only, a bound record not in Edit mode) the status line says why.
    void toggle(Object& box);
    // Whether typing would change `o` now: an entry bound to nothing, or to a record in Edit mode.
    bool acceptsTyping(const Object& o) const;
    // The selection of the active entry removed as one edit (Cut, Edit > Delete).
    void deleteSelection();

    // Undo and redo of the keyboard's edits (typing, Backspace, Delete, a
    // paste, a cut) in the entry that holds the key focus. A run of typing,
    // or of deleting, that goes on where the last edit left the cursor is one
    // step; a paste, a cut or a deleted selection is a step of its own. The
    // history is one entry's: it starts afresh when another entry is edited
    // or something other than the keyboard writes the entry's value (a record
    // move, code). An undo is an edit like any other, so a bound field undone
    // back to its value as read holds no change.
    //
    //   state                          | canUndo | canRedo | an edit
    //   -------------------------------+---------+---------+---------------------
    //   nothing edited                 | no      | no      | starts the history
    //   edited                         | yes     | no      | joins or adds a step
    //   some steps undone              | yes/no  | yes     | drops what was undone
    //   focus elsewhere, value written | no      | no      | starts it afresh
    //     by code, typing refused      |         |         |
    bool canUndoTyping() const;
    bool canRedoTyping() const;
    void undoTyping();
    void redoTyping();

    // The focus. Initially the page.
    Object& active() const { return m_active ? *m_active : page(); }
    void setActive(Object& o);

    // The keyboard focus: where Tab has got to. It is the active object, or
    // a button or a pressable box (one with its own mouseDown or mouseClick
    // method), which take the keys without becoming active, so that a
    // navigator button still acts on the field the user was in. Null until
    // something is focused. Typing and the editing keys reach the active
    // object only while it holds the key focus too.
    //
    //   change                        | keyFocus                  | active
    //   ------------------------------+---------------------------+----------
    //   setActive(o), a click on o    | o                         | o
    //     (a field or list)           |                           |
    //   Tab / BackTab to a            |                           |
    //     field or list               | it                        | it
    //     button or box               | it                        | unchanged
    //   Space/Enter hides the box     | its shown sibling stop,   | unchanged
    //     (a knob swapped for another)| else the next stop        |
    Object* keyFocus() const { return m_keyFocus; }
    // Tab stops in reading order: shown fields, lists outside a field, buttons
    // and pressable boxes. A container's contents read in rows top to bottom
    // where empty bands across them part rows, else in columns left to right
    // where bands part columns, each row or column read the same way; so a
    // sample's stops stay together, and a tall sample beside a column of
    // fields comes after the column (engine/reading_order.h); screen readers
    // read the form in the same order.
    std::vector<Object*> tabStops() const;
    bool pressable(const Object& o) const;

    // Timers on absolute due times: start + k * period.
    std::int64_t nextTimerDue() const;  // -1 when none runs
    // How many ticks the running timers have due up to and including `until`,
    // if no tick starts or stops a timer.
    std::int64_t ticksDueBy(std::int64_t until) const;
    // Delivers one tick to every timer due at the host's now, earliest first;
    // ticks whose time passed while nothing could run are dropped. Returns
    // the number of ticks delivered.
    int runDueTimers();
    bool timerRunning(const Object& o) const;

    // Services for methods.
    void sound(int hz, int ms) { m_host->sound(hz, ms); }
    void message(std::string_view text) {
        m_status.assign(text);
        m_host->status(text);
    }
    void msgStop(std::string_view title, std::string_view text);
    Answer msgQuestion(std::string_view title, std::string_view text, Answer byDefault = Answer::Yes);
    Answer msgYesNoCancel(std::string_view title, std::string_view text);
    Answer conflict(std::string_view field, std::string_view yours, std::string_view theirs);
    bool inModal() const { return m_modalDepth > 0; }
    double rand();
    void seed(std::uint64_t s) { m_rng.seed(s); }
    void delayScreenUpdates(bool delay) { m_delayUpdates = delay; }
    bool screenUpdatesDelayed() const { return m_delayUpdates; }

    // The error stack.
    void pushError(const EngineError& e);
    ErrorCode errorCode() const;
    bool hasError() const { return !m_errors.empty(); }
    void errorClear() { m_errors.clear(); }
    void errorShow();
    // Runs `fn`; an engine error it raises is pushed and shown, and the form goes on.
    void guarded(const std::function<void()>& fn);

    // Repaint bookkeeping: objects call this when their look changes.
    void invalidate(const Object& o);
    // The tree changed shape: drop cached resolutions.
    void treeChanged() {
        ++m_generation;
        m_cache.clear();
        stamp();
    }
    // Moves on whenever an object of the form changes (what its setters
    // change, its methods, its accessibility) or the tree changes shape, and
    // never takes a value another form has had: what a reader derived from
    // the tree (captions, tab stops) holds while the stamp it read is current.
    std::uint64_t changeStamp() const { return m_changeStamp; }

private:
    void adoptRecordCursor(std::unique_ptr<RecordCursor> cursor);
    friend class Object;
    friend class Call;
    struct Timer {
        Object* obj;
        std::int64_t start;
        int period;
        std::int64_t k;
        std::int64_t due() const { return start + k * period; }
    };
    void startTimer(Object& o, int ms);
    void stopTimer(Object& o);
    void notifyTimers();
    void dropMissedTicks();
    void builtinHandling(const EventInfo& e);
    // What a key does when no keyPress method takes it.
    void keyMeaning(Key k);
    // The editing keys the active entry or list takes; false for any other.
    bool editingKey(Key k, Selecting how, Reach reach);
    // A multi-line entry's own keys: moving by lines and pages.
    bool textKey(Object& field, Key k, Selecting how, Reach reach);
    // After a change of the active entry by the keys: its cursor's line in view.
    void keepCursorInView();
    void pressTextBar(Object& field, Point p);
    // A read-only field takes no typing, and a bound field takes it only in Edit mode; otherwise the
    // status line says why.
    bool editable(Object& field);
    // After an edit of an entry by the keyboard: it is touched and its record hears of it.
    void edited(Object& field);
    // After any change of an entry's text by the user, an undo too.
    void touch(Object& field);
    // Before an edit of an entry by the keyboard: the undo history notes what it replaces.
    enum class EditKind { Typing, Deleting, Whole };
    void beforeEdit(Object& field, EditKind kind);
    struct TypingHistory;
    const TypingHistory* typingHistory() const;
    Object* focusTarget(Object* hit) const;
    void setKeyFocus(Object* o);
    void hintKeyFocus();
    void moveKeyFocus(int step);
    // Space or Enter on a button or pressable box: what a click on it sends.
    void pressByKey(Object& o);
    void pressList(Object& list, Point p);
    Object* hoverTarget(Object* hit) const;
    struct ModalGuard;
    struct MethodRun;
    // Paints now what a running method held back (see invalidate).
    void paintHeld();
    void stamp();

    Host* m_host;
    std::string m_title;
    std::vector<Timer> m_timers;
    Object* m_active = nullptr;
    Object* m_keyFocus = nullptr;
    Object* m_hovered = nullptr;
    // The button Tab reached whose mouseEnter ran for it, as the pointer's
    // would: its mouseExit runs when the key focus leaves it.
    Object* m_keyHinted = nullptr;
    std::string m_status;  // what the status line says
    // The text before a step, with the cursor and selection then, and where the step left the cursor.
    struct TypingStep {
        std::string text;
        int cursor, anchor;
        int endCursor = 0;
    };
    struct TypingHistory {
        Object* entry = nullptr;
        std::uint64_t valueWrites = 0;  // the entry's, when the history began
        std::vector<TypingStep> undo, redo;
        EditKind lastKind = EditKind::Whole;
        int lastCursor = -1;  // where the last edit left the cursor: a run goes on from there
        std::size_t bytes = 0;  // of the texts the steps hold
    } m_typing;
    Object* m_pressed = nullptr;  // has the mouse while the button is held
    Point m_mouse;                // where the mouse was last, in form twips
    struct ThumbDrag {
        Object* list = nullptr;  // whose scroll-bar thumb the mouse holds: a list's or a multi-line field's
        int grab = 0;            // where on the thumb it took hold
    } m_thumb;
    // Up and Down in a multi-line field keep to the column they set out
    // from across shorter lines: its x, while the field's entry has not
    // changed since (another move or an edit sets a new one from there).
    struct GoalColumn {
        const Object* field = nullptr;
        std::uint64_t changes = 0;  // the field's entryChanges() as the last Up or Down left it
        double x = 0;
    } m_goal;
    std::vector<EngineError> m_errors;
    std::mt19937_64 m_rng{std::random_device{}()};
    bool m_delayUpdates = true;
    int m_modalDepth = 0;
    // Methods running, nested; the objects painted at once since the
    // outermost began, and the areas of their later changes, held.
    int m_runDepth = 0;
    std::vector<const Object*> m_paintedInRun;
    std::vector<Rect> m_heldPaints;
    int m_runningTick = 0;
    std::uint64_t m_generation = 0;
    std::uint64_t m_changeStamp = 0;
    struct CacheKey {
        const Object* from;
        NameId name;
        bool operator==(const CacheKey&) const = default;
    };
    struct CacheHash {
        std::size_t operator()(const CacheKey& k) const {
            return std::hash<const void*>()(k.from) * 31 + k.name;
        }
    };
    mutable std::unordered_map<CacheKey, Object*, CacheHash> m_cache;
    std::unordered_map<NameId, BuiltinFn> m_builtins;
    std::unordered_map<NameId, Value> m_constants;
    std::vector<std::unique_ptr<RecordCursor>> m_recordCursors;
};

}  // namespace tabulon
