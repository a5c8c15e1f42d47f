// One-line entries: typing, the cursor and selection, Backspace and Delete,
// paste, on any bytes, walked through the entry's state table.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <sstream>

#include "engine/form.h"
#include "engine/look.h"
#include "engine/script/recording_host.h"
#include "engine/utf8.h"

namespace tabulon {
namespace {

struct EntryCase {
    const char* name;
    const char* before;
    int cursor, anchor;  // before
    std::function<void(Form&)> action;
    const char* after;
    int cursorAfter, anchorAfter;
};

TEST(EntryTest, WalksTheStateTable) {
    const auto type = [](const char* t) { return [t](Form& f) { f.typeText(t); }; };
    const auto key = [](Key k, Selecting s = Selecting::No) { return [k, s](Form& f) { f.key(k, s); }; };
    const EntryCase rows[] = {
        {"typing at the end", "Kiw", 3, 3, type("i"), "Kiwi", 4, 4},
        {"typing in the middle", "Kwi", 1, 1, type("i"), "Kiwi", 2, 2},
        {"typing replaces the selection", "Kiwi", 1, 3, type("X"), "KXi", 2, 2},
        {"paste is one insertion", "ab", 1, 1, [](Form& f) { f.paste("\"x\"\ty"); }, "a\"x\"\tyb", 6, 6},
        {"backspace takes the character before", "Kiwi", 2, 2, key(Key::Backspace), "Kwi", 1, 1},
        {"backspace takes a whole UTF-8 character", "K\xC3\xA9", 3, 3, key(Key::Backspace), "K", 1, 1},
        {"backspace takes one stray byte", "K\xC3\xA9\x80", 4, 4, key(Key::Backspace), "K\xC3\xA9", 3, 3},
        {"backspace at the start does nothing", "Kiwi", 0, 0, key(Key::Backspace), "Kiwi", 0, 0},
        {"backspace takes the selection", "Kiwi", 3, 1, key(Key::Backspace), "Ki", 1, 1},
        {"delete takes the character after", "Kiwi", 0, 0, key(Key::Delete), "iwi", 0, 0},
        {"delete takes a 4-byte character", "\xF0\x9F\x8D\x8E!", 0, 0, key(Key::Delete), "!", 0, 0},
        {"delete at the end does nothing", "Kiwi", 4, 4, key(Key::Delete), "Kiwi", 4, 4},
        {"left steps over a character", "a\xE2\x82\xAC", 4, 4, key(Key::Left), "a\xE2\x82\xAC", 1, 1},
        {"right steps over a character", "\xE2\x82\xAC" "a", 0, 0, key(Key::Right), "\xE2\x82\xAC" "a", 3, 3},
        {"left drops a selection at its start", "Kiwi", 3, 1, key(Key::Left), "Kiwi", 1, 1},
        {"right drops a selection at its end", "Kiwi", 1, 3, key(Key::Right), "Kiwi", 3, 3},
        {"shift left selects", "Kiwi", 2, 2, key(Key::Left, Selecting::Yes), "Kiwi", 1, 2},
        {"shift home selects to the start", "Kiwi", 3, 3, key(Key::Home, Selecting::Yes), "Kiwi", 0, 3},
        {"end", "Kiwi", 1, 1, key(Key::End), "Kiwi", 4, 4},
        {"left at the start stays", "Kiwi", 0, 0, key(Key::Left), "Kiwi", 0, 0},
        {"a value written by code puts the cursor at its end", "Kiwi", 1, 1,
         [](Form& f) { f.active().setValue(Value("Plum!")); }, "Plum!", 5, 5},
    };
    for (const EntryCase& r : rows) {
        std::ostringstream out;
        RecordingHost host(out);
        Form form(host, "Test", 3000, 3000);
        Object& entry = form.page().add(Kind::Field, "entry", {100, 100, 1950, 300});
        entry.setValue(Value(r.before));
        form.setActive(entry);
        entry.moveCursor(r.anchor);
        entry.moveCursor(r.cursor, Selecting::Yes);
        ASSERT_EQ(entry.cursor(), r.cursor) << r.name;
        ASSERT_EQ(entry.anchor(), r.anchor) << r.name;
        r.action(form);
        EXPECT_EQ(entry.value(), Value(r.after)) << r.name;
        EXPECT_EQ(entry.cursor(), r.cursorAfter) << r.name;
        EXPECT_EQ(entry.anchor(), r.anchorAfter) << r.name;
    }
}

TEST(EntryTest, TheCursorNeverSplitsACharacter) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Test", 3000, 3000);
    Object& entry = form.page().add(Kind::Field, "entry", {100, 100, 1950, 300});
    // a, a euro sign, an A grave, a stray continuation byte, a lone lead byte, z
    const std::string text = "a\xE2\x82\xAC\xC3\x80\x80\xC3z";
    entry.setValue(Value(text));
    const int boundaries[] = {0, 1, 4, 6, 7, 8};
    for (int pos = 0; pos <= static_cast<int>(text.size()) + 2; ++pos) {
        entry.moveCursor(pos);
        int expected = 0;
        for (int b : boundaries)
            if (b <= pos) expected = b;
        if (pos >= static_cast<int>(text.size())) expected = static_cast<int>(text.size());
        EXPECT_EQ(entry.cursor(), expected) << pos;
    }
    // Stepping forward and back visits the same boundaries.
    std::vector<std::size_t> forward{0}, back{text.size()};
    for (std::size_t p = 0; p < text.size();) forward.push_back(p = utf8::next(text, p));
    for (std::size_t p = text.size(); p > 0;) back.insert(back.begin(), p = utf8::previous(text, p));
    EXPECT_EQ(forward, back);
}

TEST(EntryTest, ABoundaryFoundNearACursorIsTheOneFoundFromTheStart) {
    // Texts of random bytes, weighted towards lead and continuation bytes so
    // that whole, cut and overlong sequences all occur.
    std::mt19937 rng(11);
    const unsigned char bytes[] = {'a', 0x80, 0x9F, 0xBF, 0xC3, 0xE2, 0xF0, 0xF8, 0xFF};
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        for (int n = static_cast<int>(rng() % 12); n > 0; --n) text += static_cast<char>(bytes[rng() % std::size(bytes)]);
        std::vector<std::size_t> forward{0};
        for (std::size_t p = 0; p < text.size();) forward.push_back(p = utf8::next(text, p));
        for (std::size_t pos = 0; pos <= text.size() + 1; ++pos) {
            const std::size_t expected = *std::prev(std::upper_bound(forward.begin(), forward.end(), pos));
            ASSERT_EQ(utf8::boundaryAtOrBefore(text, pos), expected) << "position " << pos << " of " << testing::PrintToString(text);
        }
    }
}

TEST(EntryTest, TypingGoesOnlyIntoEntries) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Test", 3000, 3000);
    Object& listField = form.page().add(Kind::Field, "listField", {100, 100, 1950, 1620});
    listField.add(Kind::List, "", {30, 30, 1890, 1560});
    Object& box = form.page().add(Kind::Box, "box", {100, 2000, 100, 100});
    for (Object* o : {&listField, &box}) {
        form.setActive(*o);
        form.typeText("abc");
        form.paste("abc");
        form.key(Key::Backspace);
        EXPECT_NE(o->value(), Value("abc")) << o->name();
    }
}

// Undo and redo walk the history's state table: a run of typing at one place
// is one step, a paste or a deleted selection one of its own, and what code
// writes or an edit of another entry starts the history afresh.
TEST(EntryTest, UndoAndRedoStepThroughTheKeyboardsEdits) {
    std::ostringstream out;
    RecordingHost host(out);
    Form form(host, "Test", 3000, 3000);
    Object& entry = form.page().add(Kind::Field, "entry", {100, 100, 1950, 300});
    Object& other = form.page().add(Kind::Field, "other", {100, 500, 1950, 300});
    entry.setValue(Value("Kiwi"));
    form.setActive(entry);
    EXPECT_FALSE(form.canUndoTyping()) << "nothing edited yet";

    form.typeText(" fruit");                     // one run
    form.key(Key::Backspace);                    // a run of deleting
    form.key(Key::Backspace);
    form.key(Key::Home);
    form.typeText("Red ");                       // typing somewhere else is a step of its own
    form.paste("!");                             // a paste is one step
    ASSERT_EQ(entry.value(), Value("Red !Kiwi fru"));
    const struct {
        const char* name;
        void (Form::*step)();
        const char* value;
        int cursor;
    } walk[] = {
        {"the paste undone", &Form::undoTyping, "Red Kiwi fru", 4},
        {"the typing at the start", &Form::undoTyping, "Kiwi fru", 0},
        {"both backspaces at once", &Form::undoTyping, "Kiwi fruit", 10},
        {"the run of typing", &Form::undoTyping, "Kiwi", 4},
        {"nothing more to undo", &Form::undoTyping, "Kiwi", 4},
        {"redo the typing", &Form::redoTyping, "Kiwi fruit", 10},
        {"redo the backspaces", &Form::redoTyping, "Kiwi fru", 8},
    };
    for (const auto& w : walk) {
        (form.*w.step)();
        EXPECT_EQ(entry.value(), Value(w.value)) << w.name;
        EXPECT_EQ(entry.cursor(), w.cursor) << w.name;
    }
    EXPECT_TRUE(entry.touched()) << "an undo is an edit";
    form.typeText("x");
    EXPECT_FALSE(form.canRedoTyping()) << "an edit drops what was undone";
    form.undoTyping();
    EXPECT_EQ(entry.value(), Value("Kiwi fru"));

    // The history is the key focus's: gone while another entry has it, back with it.
    form.setActive(other);
    EXPECT_FALSE(form.canUndoTyping());
    form.setActive(entry);
    EXPECT_TRUE(form.canUndoTyping());
    // A value written by code makes the history stale.
    entry.setValue(Value("Plum"));
    EXPECT_FALSE(form.canUndoTyping());
    EXPECT_FALSE(form.canRedoTyping());
    form.undoTyping();
    EXPECT_EQ(entry.value(), Value("Plum"));

    // A selection replaced by typing and one deleted are steps of their own.
    form.key(Key::Home, Selecting::Yes);
    form.typeText("Pear");
    form.key(Key::Home);
    form.key(Key::End, Selecting::Yes);
    form.deleteSelection();
    EXPECT_EQ(entry.value(), Value(""));
    form.undoTyping();
    EXPECT_EQ(entry.value(), Value("Pear"));
    EXPECT_EQ(entry.selectedEntryText(), "Pear") << "the selection comes back with the text";
    form.undoTyping();
    EXPECT_EQ(entry.value(), Value("Plum"));
}

}  // namespace
}  // namespace tabulon
