// The record navigator: four buttons that act on whatever object has the
// focus (`active`), normally a field bound to a table. Buttons do not take the
// focus, so a push acts on the field the user was in. Each button guards its
// record action so that the user is never moved off unsaved changes unasked,
// never deletes without confirming, and is offered Edit mode when an action
// needs it. The navigator keeps no state of its own: the record source behind
// `active` holds it.
//
//   button   | first check             | then                                  | action
//   ---------+-------------------------+---------------------------------------+-----------------
//   Previous | atFirst(): stop box     | unsaved-changes check (Yes: the move  | DataPriorRecord
//   Next     | atLast(): stop box      |  posts)                               | DataNextRecord
//   Insert   | not isEdit(): offer it  | unsaved-changes check, only when      | DataInsertRecord
//            |  (entered: no check)    |  already in Edit mode (Yes: post now) |
//   Delete   | not isEdit(): offer it  | "Are you sure?"                       | DataDeleteRecord

#include "samples/navigator/record_navigator.h"

#include "engine/call.h"
#include "engine/record_services.h"
#include "engine/look.h"

namespace tabulon {

using namespace colors;

namespace {

// ---- The icons: 20 x 20 pixels, one character a pixel ----

using IconRows = const char* const[20];

IconRows kPriorIcon = {
    "....................", "....................", "....................", "............kk......",
    "...........kkk......", "..........kkkk......", ".........kkkkk......", "........kkkkkk......",
    ".......kkkkkkk......", "......kkkkkkkk......", "......kkkkkkkk......", ".......kkkkkkk......",
    "........kkkkkk......", ".........kkkkk......", "..........kkkk......", "...........kkk......",
    "............kk......", "....................", "....................", "....................",
};

IconRows kNextIcon = {
    "....................", "....................", "....................", "......kk............",
    "......kkk...........", "......kkkk..........", "......kkkkk.........", "......kkkkkk........",
    "......kkkkkkk.......", "......kkkkkkkk......", "......kkkkkkkk......", "......kkkkkkk.......",
    "......kkkkkk........", "......kkkkk.........", "......kkkk..........", "......kkk...........",
    "......kk............", "....................", "....................", "....................",
};

// A table (black outline, cyan title bar, white columns with dark blue data)
// and a black arrow entering it from the right.
IconRows kInsertIcon = {
    "....................", "....................", "....................", "....................",
    ".kkkkkkkkkkkkk......", ".kccccccccccck......", ".kccccccccccck......", ".kkkkkkkkkkkkk......",
    ".kwwwkwwwkwwwk......", ".kbbwkbbwkbkwk......", ".kwwwkwwwkkkwk......", ".kbbwkbbwkkkkkkkkkkk",
    ".kwwwkwwwkkkkkkkkkkk", ".kbbwkbbwkkkwk......", ".kwwwkwwwkwkwk......", ".kwwwkwwwkwwwk......",
    ".kkkkkkkkkkkkk......", "....................", "....................", "....................",
};

// The same table with a red cross over its right-hand column.
IconRows kDeleteIcon = {
    "....................", "....................", "....................", "....................",
    ".kkkkkkkkkkkkk......", ".kccccccccccck......", ".kccccccccccck......", ".kkkkkkkkkkkkk......",
    ".kwwwkwwrrwwwk.rr...", ".kbbwkbbwrrbwkrr....", ".kwwwkwwwkrrwrr.....", ".kbbwkbbwkbrrr......",
    ".kwwwkwwwkwrrr......", ".kbbwkbbwkrrwrr.....", ".kwwwkwwwrrwwkrr....", ".kwwwkwwrrwwwk.rr...",
    ".kkkkkkkkkkkkk......", "....................", "....................", "....................",
};

Picture iconPicture(const IconRows& rows) {
    Picture p{20, 20, {}};
    p.pixels.reserve(400);
    for (const char* row : rows)
        for (int x = 0; x < 20; ++x) p.pixels.push_back(iconColor(row[x]));
    return p;
}

// ---- The checks and prompts ----

Value act(Call& c, RecordAction a) { return c.call(c.active(), "action", {recordActionValue(a)}); }
bool status(Call& c, const char* which) { return c.call(c.active(), "recordStatus", {Value(which)}).asLogical(); }

void postingFailed(Call& c) {
    c.msgStop("Attempt to post your changes failed", "Please check to make sure your entries are valid and try again.");
}

// What "Yes" to the save prompt does: Previous and Next let the move post;
// Insert posts before it inserts.
enum class OnYes { MovePosts, PostFirst };

// The unsaved-changes check. False when the button's method ends here.
bool unsavedChangesCheck(Call& c, OnYes onYes) {
    Value changesNotCommitted;  // a Logical, unassigned until read
    c.tryOnFail([&] { changesNotCommitted = c.active().property("touched"); },
                [&] {
                    if (c.errorCode() == ErrorCode::erPropertyGet) {
                        c.errorClear();  // a button or an unbound list: it counts as no change
                        changesNotCommitted = Value(false);
                    } else {
                        c.errorShow();
                    }
                });
    if (!(status(c, "New") || status(c, "Modified") || changesNotCommitted.asLogical())) return true;
    const std::string retVal = c.msgYesNoCancel("This is a new or modified record",
                                                "Do you wish to save these changes before moving to another record?");
    if (retVal == "No") {
        act(c, RecordAction::Cancel);
        return true;
    }
    if (retVal == "Cancel") return false;
    if (onYes == OnYes::PostFirst && !act(c, RecordAction::Unlock).asLogical()) {
        postingFailed(c);
        return false;
    }
    return true;
}

struct Move {
    const char* atEnd;  // atFirst or atLast
    const char* title;
    const char* text;
    RecordAction action;
};
constexpr Move kPrior{"atFirst", "You are already at the first record", "You can not move before the first record.",
                      RecordAction::Prior};
constexpr Move kNext{"atLast", "Attempting to move off last record", "You can not move past the last record.",
                     RecordAction::Next};

Value moveRecord(Call& c, const Move& m) {
    if (c.call(c.active(), m.atEnd).asLogical()) {
        c.msgStop(m.title, m.text);
        return {};
    }
    if (!unsavedChangesCheck(c, OnYes::MovePosts)) return {};
    if (act(c, m.action).asLogical()) return {};
    // A record that is no longer new or modified was posted: the row went
    // where its key (or a trigger) put it, at the end the move heads for, and
    // only the move failed.
    if (status(c, "New") || status(c, "Modified")) postingFailed(c);
    else c.msgStop(m.title, m.text);
    return {};
}

// The words Insert and Delete use when they offer Edit mode.
struct EditOffer {
    const char* title;
    const char* question;
    const char* cannotText;
    const char* refusedTitle;
};
constexpr EditOffer kInsertOffer{"Insert record", "You must be in Edit mode to insert a record. Enter edit mode?",
                                 "You are not able to enter edit mode to insert a record.", "Can't insert record"};
constexpr EditOffer kDeleteOffer{"Delete record", "You must be in Edit mode to delete a record. Enter edit mode?",
                                 "You are not able to enter edit mode to delete a record.", "Can't delete record"};

enum class EditMode { WasOn, Entered, Refused };

EditMode offerEditMode(Call& c, const EditOffer& o) {
    if (c.call(c.active(), "isEdit").asLogical()) return EditMode::WasOn;
    if (c.msgQuestion(o.title, o.question) == "Yes") {
        if (c.call(c.active(), "edit").asLogical()) return EditMode::Entered;
        c.msgStop("Can't enter edit mode", o.cannotText);
        return EditMode::Refused;
    }
    c.msgStop(o.refusedTitle, "You are not in Edit mode. Please enter Edit mode first.");
    return EditMode::Refused;
}

Value insertRecord(Call& c) {
    const EditMode mode = offerEditMode(c, kInsertOffer);
    if (mode == EditMode::Refused) return {};
    // Edit mode entered just now has nothing unsaved to check.
    if (mode == EditMode::WasOn && !unsavedChangesCheck(c, OnYes::PostFirst)) return {};
    if (!act(c, RecordAction::Insert).asLogical()) c.msgStop("Can't insert record", "Please check the current record for errors.");
    return {};
}

Value deleteRecord(Call& c) {
    if (offerEditMode(c, kDeleteOffer) == EditMode::Refused) return {};
    // Enter does not delete: the box's default is No.
    if (c.msgQuestion("Are you sure?", "You are about to permanently delete the current record.", Answer::No) != "Yes")
        return {};
    if (!act(c, RecordAction::Delete).asLogical()) c.msgStop("Can't delete record", "Please check the current record.");
    return {};
}

Object& addNavButton(Object& panel, Rect r, Rect labelRect, const char* label, const IconRows& icon) {
    Object& b = addButton(panel, "", r, labelRect, label);
    b.add(Kind::Bitmap, "", {80, 75, 300, 300}, boxLook(LightGrey)).setPicture(iconPicture(icon));
    return b;
}

}  // namespace

Color iconColor(char c) {
    switch (c) {
        case 'k': return Black;
        case 'm': return DarkRed;
        case 'g': return DarkGreen;
        case 'o': return Color::rgb(128, 128, 0);
        case 'b': return Navy;
        case 'p': return Color::rgb(128, 0, 128);
        case 't': return Color::rgb(0, 128, 128);
        case '.': return LightGrey;
        case 'd': return Grey;
        case 'r': return Red;
        case 'l': return Green;
        case 'y': return Color::rgb(255, 255, 0);
        case 'B': return Color::rgb(0, 0, 255);
        case 'f': return Color::rgb(255, 0, 255);
        case 'c': return Cyan;
        case 'w': return White;
    }
    return LightGrey;
}

Object& addRecordNavigator(Object& into, Point at) {
    Object& frame  = into.add(Kind::Box, "", {at.x, at.y, 1770, 2655}, boxLook(Grey, FrameStyle::Outside3D, 30));
    Object& panel  = frame.add(Kind::Box, "", {82, 90, 1605, 2475}, boxLook(LightGrey, FrameStyle::WideA, 15, White));
    Object& prior  = addNavButton(panel, {120, 190, 1368, 450}, {566, 127, 615, 195}, "Previous", kPriorIcon);
    Object& next   = addNavButton(panel, {120, 680, 1368, 450}, {709, 127, 330, 195}, "Next", kNextIcon);
    Object& insert = addNavButton(panel, {120, 1380, 1368, 450}, {679, 127, 390, 195}, "Insert", kInsertIcon);
    Object& remove = addNavButton(panel, {120, 1860, 1368, 450}, {641, 127, 465, 195}, "Delete", kDeleteIcon);

    prior.method("pushButton", [](Call& c) { return moveRecord(c, kPrior); });
    next.method("pushButton", [](Call& c) { return moveRecord(c, kNext); });
    insert.method("pushButton", insertRecord);
    remove.method("pushButton", deleteRecord);
    return frame;
}

}  // namespace tabulon
