// Lists: the highlight, scrolling that keeps it in view, the mouse on rows
// and on the scroll bar, repaint, and the engine's string ordering.

#include <gtest/gtest.h>

#include "engine/call.h"
#include "engine/list_view.h"
#include "engine/look.h"
#include "engine/testing/recorded_form.h"

namespace tabulon {
namespace {

// A list box of eight rows (1560 twips of 195) at (1000, 1000), holding 20 items.
class ListTest : public ::testing::Test, protected testing::RecordedForm {
protected:
    // The page is the form's own, so the rectangles below count from the form's corner.
    ListTest() : RecordedForm("Test", 5000, 5000) {}
    // The WideA frame of 15 insets twice its width, 30 twips a side, so the list at 30, 30 exactly
    // fills the field's inner area of 1890 x 1560 and its corner lands on 970 + 30 = 1000.
    Object& field = page.add(Kind::Field, "box", {970, 970, 1950, 1620},
                                    textLook(TextStyle::BoldLabel, colors::Black, Paragraph::Left,
                                             colors::Transparent, {FrameStyle::WideA, 15, colors::Black}));
    Object& list = field.add(Kind::List, "", {30, 30, 1890, 1560}, textLook(TextStyle::BoldLabel, colors::Black));

    // The items are numbered from 1 like the rows, so "item 5" is the text of selection 5.
    void SetUp() override {
        Items items;
        for (int i = 1; i <= 20; ++i) items.push_back("item " + std::to_string(i));
        list.setItems(items);
    }
    // Rows count from 1 at the top of the list, whatever item is scrolled there. The 50 twips down
    // stay inside a row of 195, and x = 100 stays left of the bar, which begins at 1890 - 240 =
    // 1650.
    Point atRow(int shownRow, int x = 100) const { return {1000 + x, 1000 + 195 * (shownRow - 1) + 50}; }
    // 100 twips in from the right edge falls inside the 240-wide bar; y counts from the list's
    // top.
    Point onBar(int y) const { return {1000 + 1890 - 100, 1000 + y}; }
};

TEST_F(ListTest, EightRowsShowAndABarStandsBesideThem) {
    EXPECT_EQ(list.visibleRows(), 8);
    const ListLayout l = listLayout(list);
    ASSERT_TRUE(l.hasBar);
    EXPECT_EQ(l.rows, (Rect{0, 0, 1890 - kScrollBarWidth, 1560}));
    EXPECT_EQ(l.thumb.y, l.track.y);
    // 13 is the last top row, 20 items - 8 rows + 1. The track is 1560 - 2 * 240 = 1080 high and
    // the thumb 1080 * 8 / 20 = 432, so the thumb now starts at 240 + 648 = 888 and ends at 1320,
    // where the track ends.
    list.setTopRow(13);
    EXPECT_EQ(list.topRow(), 13);
    EXPECT_EQ(listLayout(list).thumb.y + listLayout(list).thumb.h, l.track.y + l.track.h) << "the last page";
    list.setItems({"a", "b"});
    EXPECT_FALSE(listLayout(list).hasBar);
    EXPECT_EQ(listLayout(list).rows.w, 1890);
}

TEST_F(ListTest, KeysMoveTheHighlightAndKeepItInView) {
    form.setActive(field);  // the keys reach the list of the field that has the focus
    struct Row {
        const char* name;
        Key key;
        int selection, topRow;
    };
    // Each row goes on from the state the one before it left, so their order matters. A page is
    // the 8 rows shown: from 1 the highlight goes to 9, and the rows scroll only until 9 is the
    // last one shown, which makes 2 the top row.
    const Row rows[] = {
        {"down from nothing highlights the first", Key::Down, 1, 1},
        {"up stops at the first", Key::Up, 1, 1},
        {"a page down", Key::PageDown, 9, 2},
        {"down scrolls one row", Key::Down, 10, 3},
        {"a page up", Key::PageUp, 2, 2},
        {"up into the first row shown", Key::Up, 1, 1},
        {"pages stop at the last", Key::PageDown, 9, 2},
        {"", Key::PageDown, 17, 10},
        {"", Key::PageDown, 20, 13},
        {"", Key::Down, 20, 13},
        {"home to the first", Key::Home, 1, 1},
        {"end to the last", Key::End, 20, 13},
    };
    for (const Row& r : rows) {
        form.key(r.key);
        EXPECT_EQ(list.selection(), r.selection) << r.name;
        EXPECT_EQ(list.topRow(), r.topRow) << r.name;
    }
}

TEST_F(ListTest, CodeThatMovesTheHighlightScrollsToo) {
    list.setSelection(20);
    EXPECT_EQ(list.topRow(), 13);
    list.setSelection(5);
    EXPECT_EQ(list.topRow(), 5);
    list.setSelection(0);  // no highlight: the rows stay
    EXPECT_EQ(list.topRow(), 5);
    // With 20 items the rows cannot scroll past 13, so the append place stays below the last row
    // until the write makes a 21st item and 14 becomes a possible top row.
    list.setSelection(21);  // the place to append: shown once written
    list.setSelectedText("item 21");
    EXPECT_EQ(list.topRow(), 14);
    list.setItemCount(3);  // fewer items pull the rows and the highlight back
    EXPECT_EQ(list.topRow(), 1);
    EXPECT_EQ(list.selection(), 3);
}

TEST_F(ListTest, APressHighlightsTheRowUnderItAndFocusesTheField) {
    list.setTopRow(4);
    form.click(atRow(1));
    EXPECT_EQ(list.selection(), 4);
    form.click(atRow(8));
    EXPECT_EQ(list.selection(), 11);
    EXPECT_EQ(&form.active(), &field);
    // The shorter list pulls the highlight back from 11 to 2, so it is set to 1 to make a wrong
    // move by the next click visible.
    list.setItems({"a", "b"});
    list.setSelection(1);
    form.click(atRow(5));  // below the last item
    EXPECT_EQ(list.selection(), 1);
}

TEST_F(ListTest, TheScrollBarScrollsWithoutMovingTheHighlight) {
    list.setSelection(2);
    struct Row {
        const char* name;
        int y;  // where on the bar, from the list's top
        int topRow;
    };
    // The rows build on each other. The arrows fill the top and bottom 240 twips of the bar and
    // scroll by one row; the track between them scrolls by a page of 8, as in 2 to 10. At top row
    // 11 the thumb spans 780 to 1212, so a press at 1300 is still below it.
    const Row rows[] = {
        {"the down arrow", 1460, 2},
        {"the track below the thumb", 1300, 10},
        {"the down arrow again", 1460, 11},
        {"a page down stops at the last page", 1300, 13},
        {"the down arrow at the end", 1460, 13},
        {"the up arrow", 100, 12},
        {"the track above the thumb", 300, 4},
    };
    for (const Row& r : rows) {
        form.click(onBar(r.y));
        EXPECT_EQ(list.topRow(), r.topRow) << r.name;
        EXPECT_EQ(list.selection(), 2) << r.name;
    }
}

TEST_F(ListTest, DraggingTheThumbScrollsAndTheWheelToo) {
    const ListLayout l = listLayout(list);
    const Rect a = list.absoluteRect();
    // The press takes hold 10 twips below the thumb's top; the move to the middle adds the same
    // 10.
    form.mouseDown({a.x + l.thumb.x + 50, a.y + l.thumb.y + 10});
    form.mouseMove({a.x + l.thumb.x + 50, a.y + l.track.y + l.track.h});  // past the end of the track
    EXPECT_EQ(list.topRow(), 13);
    // Half the travel of 648 is 324, which gives 1 + (324 * 12 + 324) / 648 = 7 in whole numbers.
    form.mouseMove({a.x + l.thumb.x + 50, a.y + l.track.y + 10 + (l.track.h - l.thumb.h) / 2});
    EXPECT_EQ(list.topRow(), 7);
    form.mouseUp({a.x + 50, a.y + 50});
    form.mouseMove({a.x + l.thumb.x + 50, a.y});  // let go: moving no longer scrolls
    EXPECT_EQ(list.topRow(), 7);

    form.wheel(atRow(2), 3);
    EXPECT_EQ(list.topRow(), 10);
    // The point lies in the 30-twip frame around the list, not in the list itself, and the turn of
    // -100 is cut off at the first row.
    form.wheel({975, 975}, -100);  // over the field's frame, beyond the first row
    EXPECT_EQ(list.topRow(), 1);
    EXPECT_EQ(list.selection(), 0);
}

TEST_F(ListTest, TheListRefusesWhatItCannotDoAndChangesNothing) {
    list.setSelection(3);
    struct Row {
        const char* name;
        std::function<void()> change;
        ErrorCode code;
    };
    // Selection 21 is still the append place for 20 items, so 22 is the first one refused. The
    // fourth row leaves nothing highlighted, yet the row after it still expects erValueType,
    // because the value is converted before the highlight is looked at.
    const Row rows[] = {
        {"a selection past the append place", [&] { list.setSelection(22); }, ErrorCode::erValueRange},
        {"a negative selection", [&] { list.setSelection(-1); }, ErrorCode::erValueRange},
        {"a count that grows", [&] { list.setProperty("list.count", Value::smallInt(21)); }, ErrorCode::erValueRange},
        {"a value with nothing highlighted", [&] { field.setProperty("list.selection", Value::smallInt(0));
                                                     field.setProperty("list.value", Value("x")); },
         ErrorCode::erPropertySet},
        {"a value that is no string", [&] { list.setProperty("list.value", Value::smallInt(5)); },
         ErrorCode::erValueType},
        {"too many items", [&] { list.setItems(Items(Object::kMaxListItems + 1, "x")); }, ErrorCode::erListFull},
    };
    for (const Row& r : rows) {
        const Items before = list.items();
        try {
            r.change();
            ADD_FAILURE() << r.name << ": no error";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.code(), r.code) << r.name << ": " << e.what();
        }
        // Only the items are compared, since one of the rows moves the highlight on purpose before
        // it fails.
        EXPECT_EQ(list.items(), before) << r.name;
    }
}

TEST_F(ListTest, ListChangesRepaintOnceTheEventIsOverEvenWithoutDelay) {
    form.delayScreenUpdates(false);
    const long immediate = host.immediatePaints(), all = host.invalidations();
    // Both calls change something on each pass, so forty changes go by without one immediate
    // paint.
    for (int i = 1; i <= 20; ++i) {
        list.setSelection(i);
        list.setSelectedText("new " + std::to_string(i));
    }
    EXPECT_EQ(host.immediatePaints(), immediate);
    EXPECT_GT(host.invalidations(), all);
    field.setColor(colors::White);  // other objects still paint at once
    EXPECT_EQ(host.immediatePaints(), immediate + 1);
}

TEST(TextOrderTest, LettersWithoutCaseFirstThenTheExactText) {
    struct Row {
        const char* a;
        const char* b;
        int order;  // -1: a before b, 0: the same, 1: b before a
    };
    // A tie without case is settled by the exact text, so "aB" follows "Ab". Accented letters sort
    // with their base letter, and Æ as "ae", which puts "Ærø" before "Afrika" but "Æble" after
    // "Aeble", its equal but for the exact text. Bytes that are no valid UTF-8 come after the
    // letters.
    const Row rows[] = {
        {"apples", "Bananas", -1}, {"Apples", "apples", -1}, {"apples", "Apples", 1}, {"Apples", "Apples", 0},
        {"apple", "Apples", -1},   {"Apples", "applesauce", -1}, {"", "a", -1},       {"", "", 0},
        {"Zebra", "apple", 1},     {"a b", "ab", -1},          {"Ä", "z", -1},        {"aB", "Ab", 1},
        {"éclair", "Eclair", 1},   {"Émile", "Eric", -1},      {"Ørsted", "Oslo", -1}, {"strasse", "straße", -1},
        {"Æble", "Aeble", 1},      {"Ærø", "Afrika", -1},      {"Łódź", "Lodz", 1},   {"Ωmega", "ωmega", -1},
        {"Яблоко", "яблоко", -1}, {"ябл", "Яблоко", -1},      {"\xff", "z", 1},     {"a\xff", "a\xfe", 1},
    };
    for (const Row& r : rows) {
        const auto c = compareText(r.a, r.b);
        // Only the sign of the result is compared, and textLess has to agree with it.
        EXPECT_EQ(c < 0 ? -1 : c > 0 ? 1 : 0, r.order) << r.a << " vs " << r.b;
        EXPECT_EQ(textLess(r.a, r.b), r.order < 0) << r.a << " vs " << r.b;
    }
}

}  // namespace
}  // namespace tabulon
