// A multi-line field's caret going up and down through lines of different
// lengths: it keeps the column it set out from (its goal), measured as the
// layout measures, across lines too short to reach it, until another move
// or an edit sets a new one.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/testing/recorded_form.h"
#include "engine/text_view.h"

namespace tabulon {
namespace {

// Two long lines with a short one between them and an empty one after, in a
// field wide enough that none wraps.
constexpr const char* kNote = "the first line is long enough\nshort\nthe third line is long enough too\n\nlast of all, long again";

class GoalColumn : public ::testing::Test, protected testing::RecordedForm {
protected:
    GoalColumn() : RecordedForm("goal", 9000, 6000) {
        note.setMultiLine(true);
        note.setValue(Value(std::string(kNote)));
        form.setActive(note);
    }

    // The place in line `line` (0-based) nearest to where `at` stands across.
    int below(int at, int line) {
        const TextLayout l = textLayout(note);
        return placeInLine(note, l, line, placeX(note, l, at));
    }
    int lineOf(int at) { return textLayout(note).lineOf(at); }
    int startOf(int line) { return textLayout(note).lineBytes(note.entryText(), line).first; }

    Object& note = page.add(Kind::Field, "note", {300, 300, 8000, 3000});
};

TEST_F(GoalColumn, UpAndDownKeepTheColumnAcrossShorterLines) {
    ASSERT_EQ(textLayout(note).lineCount(), 5) << "no line of the note wraps";
    const int start = startOf(0) + 20;  // well past the short line's end
    note.moveCursor(start);
    form.key(Key::Down);
    EXPECT_EQ(note.cursor(), below(start, 1)) << "the short line's end";
    EXPECT_EQ(lineOf(note.cursor()), 1);
    form.key(Key::Down);
    EXPECT_EQ(note.cursor(), below(start, 2)) << "back at the column it set out from";
    form.key(Key::Down);
    EXPECT_EQ(note.cursor(), startOf(3)) << "the empty line";
    form.key(Key::Down);
    EXPECT_EQ(note.cursor(), below(start, 4));
    for (int line : {3, 2, 1, 0}) {
        form.key(Key::Up);
        EXPECT_EQ(lineOf(note.cursor()), line);
    }
    EXPECT_EQ(note.cursor(), start) << "up again to where it began";
    // Shift keeps the goal as it selects.
    form.key(Key::Down, Selecting::Yes);
    form.key(Key::Down, Selecting::Yes);
    EXPECT_EQ(note.cursor(), below(start, 2));
    EXPECT_EQ(note.anchor(), start);
}

// Any other move or an edit on the short line sets the goal afresh, where the caret then is.
TEST_F(GoalColumn, AnotherMoveOrAnEditForgetsTheGoal) {
    const struct {
        const char* name;
        std::function<void(Form&)> onTheShortLine;
    } cases[] = {
        {"Left", [](Form& f) { f.key(Key::Left); }},
        {"Home", [](Form& f) { f.key(Key::Home); }},
        {"typing", [](Form& f) { f.typeText("!"); }},
        {"typing undone", [](Form& f) {
             f.typeText("!");
             f.key(Key::Backspace);
         }},
        {"a click", [](Form& f) {
             Object& n = *f.resolve(f.page(), "note");
             n.moveCursor(n.cursor() - 2);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        note.setValue(Value(std::string(kNote)));
        const int start = startOf(0) + 20;
        note.moveCursor(start);
        form.key(Key::Down);
        c.onTheShortLine(form);
        const int from = note.cursor();
        ASSERT_EQ(lineOf(from), 1);
        form.key(Key::Down);
        EXPECT_EQ(note.cursor(), below(from, 2));
        EXPECT_NE(note.cursor(), below(start, 2)) << "the old goal would have gone further right";
    }
}

}  // namespace
}  // namespace tabulon
