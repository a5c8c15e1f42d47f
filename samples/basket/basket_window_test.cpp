// The fruit basket in the window: typing into the Fruit field, the buttons
// clicked with the mouse, the list clicked, scrolled and painted, and the
// status line while the mouse is over a button.

#include <gtest/gtest.h>

#include <algorithm>

#include "desktop/testing/window_under_test.h"
#include "engine/list_view.h"

namespace tabulon::desktop {
namespace {

using namespace colors;

struct BasketWindow : testing::WindowUnderTest {
    Object& fruit = find("fruit");
    Object& basket = find("fruitBasket");
    Object& list = *basket.first();

    BasketWindow() : WindowUnderTest(testing::Sound::Muted) {}
    Object& button(const char* label) {
        for (const auto& c : basket.container()->children())
            if (c->kind() == Kind::Button && c->labelText() == label) return *c;
        throw std::runtime_error(label);
    }
    // The middle of a shown row of the list (1 = the first row shown), left of any scroll bar.
    Point row(int shown) {
        const Rect a = list.absoluteRect();
        return {a.x + 1500, a.y + (shown - 1) * lineHeight(list.look().font) + 97};
    }
};

TEST(BasketWindow, AWordTypedAndAddedEndsTheListHighlighted) {
    BasketWindow w;
    w.click(w.fruit);
    ASSERT_EQ(&w.form().active(), &w.fruit);
    std::string seen;
    for (const char c : std::string("Kiwi")) {
        w.key(c);
        seen += c;
        EXPECT_EQ(w.fruit.value(), Value(seen)) << "the value follows each keystroke";
    }
    w.click(w.button("Add"));
    EXPECT_EQ(w.list.items(), (Items{"Apples", "Bananas", "Oranges", "Kiwi"}));
    EXPECT_EQ(w.list.selection(), 4);
    EXPECT_EQ(w.fruit.value(), Value(""));
    w.settle();
    EXPECT_EQ(w.colourAt(w.row(4)), Navy) << "the new item shows highlighted";
    EXPECT_EQ(w.colourAt(w.row(1)), White);
}

TEST(BasketWindow, TheFruitFieldEditsLikeAOneLineEntry) {
    BasketWindow w;
    w.click(w.fruit);
    w.type("Kiwx");
    w.key(Key::Backspace);
    w.key('i');
    EXPECT_EQ(w.fruit.value(), Value("Kiwi"));
    w.key(Key::Home);
    w.key(Key::Right, testing::Held::Shift);
    w.key('Q');  // replaces the selected K
    EXPECT_EQ(w.fruit.value(), Value("Qiwi"));
    w.key('a', testing::Held::Control);
    w.key('c', testing::Held::Control);
    EXPECT_EQ(w.clipboard(), "Qiwi");
    w.key(Key::End);
    w.key('v', testing::Held::Control);
    EXPECT_EQ(w.fruit.value(), Value("QiwiQiwi"));
    w.setClipboard("Äpfel 🍎");
    w.key('a', testing::Held::Control);
    w.key('v', testing::Held::Control);
    EXPECT_EQ(w.fruit.value(), Value("Äpfel 🍎"));
    w.key(Key::Backspace);  // the apple is one character
    EXPECT_EQ(w.fruit.value(), Value("Äpfel "));

    // A click at the left edge of the text puts the cursor before its first letter; one at the right, after the last.
    const Rect in = w.fruit.innerRect().translated(w.fruit.absoluteRect().x, w.fruit.absoluteRect().y);
    w.click(Point{in.x + 15, in.y + in.h / 2});
    EXPECT_EQ(w.fruit.cursor(), 0);
    w.click(Point{in.x + in.w - 30, in.y + in.h / 2});
    EXPECT_EQ(w.fruit.cursor(), static_cast<int>(w.fruit.entryText().size()));
    // A drag from the right to the left edge selects everything.
    w.press({in.x + in.w - 30, in.y + in.h / 2});
    w.moveTo(Point{in.x + 15, in.y + in.h / 2});
    w.release({in.x + 15, in.y + in.h / 2});
    EXPECT_EQ(w.fruit.selectedEntryText(), "Äpfel ");
}

TEST(BasketWindow, TheFocusedFieldShowsItsCursorAndALongWordScrolls) {
    BasketWindow w;
    const Rect in = w.fruit.innerRect().translated(w.fruit.absoluteRect().x, w.fruit.absoluteRect().y);
    // The inner area's pixels, less a pixel column at the right and two pixel rows at the top and bottom.
    const int width = w.picture().covering(in).width() - 1;
    auto inkIn = [&](int from, int to) {  // dark pixels in a band of columns of the inner area
        const testing::Picture inner = w.picture().covering(in);
        int n = 0;
        for (int x = from; x < to; ++x)
            for (int y = 2; y < inner.height() - 2; ++y) {
                const Color c = inner.at(x, y);
                n += std::max({c.r, c.g, c.b}) < 100;
            }
        return n;
    };
    EXPECT_EQ(inkIn(0, width), 0) << "empty and unfocused: nothing drawn";
    w.click(w.fruit);
    EXPECT_GT(inkIn(0, 4), 0) << "the cursor at the start";
    w.type(std::string(60, 'W'));
    EXPECT_GT(inkIn(width - 4, width), 0) << "the cursor stays in view at the right";
    w.key(Key::Home);
    EXPECT_GT(inkIn(0, 4), 0) << "and back at the start";
}

// Only the part of a long text that can show is laid out: the field shows a
// text of 99,000 characters as it shows one holding just the end of it, and a
// click in it places the cursor among the characters it shows.
TEST(BasketWindow, ALongTextShowsAndTakesClicksAsItsShownPartDoes) {
    BasketWindow w;
    std::string text, end;
    for (int k = 0; k < 9000; ++k) text += "Kiwi \xC3\x84pfel ";
    for (int k = 0; k < 150; ++k) end += "Kiwi \xC3\x84pfel ";
    const Rect in = w.fruit.innerRect().translated(w.fruit.absoluteRect().x, w.fruit.absoluteRect().y);
    const auto shown = [&](const std::string& t, int cursor) {
        w.fruit.setValue(Value(t));
        w.form().setActive(w.fruit);
        w.fruit.moveCursor(cursor);
        return w.picture().covering(in);
    };
    ASSERT_GT(shown(end, 0).width(), 0) << "the field's inner area is in the picture";
    EXPECT_EQ(shown(text, static_cast<int>(text.size())), shown(end, static_cast<int>(end.size()))) << "at the end";
    EXPECT_EQ(shown(text, 0), shown(end, 0)) << "at the start, where both read the same";

    shown(text, static_cast<int>(text.size()));
    w.click(Point{in.x + 15, in.y + in.h / 2});
    const int nearEnd = w.fruit.cursor();
    EXPECT_GT(nearEnd, static_cast<int>(text.size()) - 100) << "the first shown character, near the end";
    shown(end, static_cast<int>(end.size()));
    w.click(Point{in.x + 15, in.y + in.h / 2});
    EXPECT_EQ(static_cast<int>(text.size()) - nearEnd, static_cast<int>(end.size()) - w.fruit.cursor());
}

TEST(BasketWindow, HoveringAButtonShowsItsHintAndLeavingClearsIt) {
    BasketWindow w;
    const struct {
        const char* label;
        const char* hint;
    } rows[] = {{"Remove", "Remove the selected item from the list"},
                {"Add", "Add the contents of the Fruit field into the list"},
                {"Modify", "Replace the selected item with the contents of the Fruit field"},
                {"Sort", "Sort the list alphabetically"}};
    for (const auto& r : rows) {
        w.moveTo(w.button(r.label));
        EXPECT_EQ(w.statusLine(), r.hint) << r.label;
        w.moveTo(*w.button(r.label).label());  // the label is the same button
        EXPECT_EQ(w.statusLine(), r.hint) << r.label;
        w.moveTo(Point{5415 + 100, 3030 + 2400});  // the panel below the buttons
        EXPECT_EQ(w.statusLine(), "") << r.label;
    }
}

TEST(BasketWindow, AClickedItemIsRemovedAndAClickOnSortOrdersTheList) {
    BasketWindow w;
    w.click(w.row(2));
    EXPECT_EQ(w.list.selection(), 2);
    w.key(Key::Up);
    EXPECT_EQ(w.list.selection(), 1);
    w.click(w.button("Remove"));
    EXPECT_EQ(w.list.items(), (Items{"Bananas", "Oranges"}));
    w.click(w.fruit);
    w.type("apples");
    w.click(w.button("Add"));
    w.click(w.button("Sort"));
    EXPECT_EQ(w.list.items(), (Items{"apples", "Bananas", "Oranges"}));
    EXPECT_EQ(w.list.selection(), 1);
}

TEST(BasketWindow, ALongListScrollsByWheelBarAndKeysKeepingTheHighlightInView) {
    BasketWindow w;
    Items items;
    for (int i = 1; i <= 30; ++i) items.push_back("Fruit " + std::to_string(i));
    w.list.setItems(items);
    w.settle();
    const ListLayout l = listLayout(w.list);
    ASSERT_TRUE(l.hasBar);
    const Rect a = w.list.absoluteRect();
    w.wheel(w.row(2), 1);
    EXPECT_EQ(w.list.topRow(), 1 + w.wheelScrollLines());
    w.click(Point{a.x + l.up.x + l.up.w / 2, a.y + l.up.y + l.up.h / 2});
    EXPECT_EQ(w.list.topRow(), w.wheelScrollLines());
    w.click(w.row(1));
    const int first = w.list.topRow();
    EXPECT_EQ(w.list.selection(), first);
    for (int i = 0; i < 12; ++i) w.key(Key::Down);
    EXPECT_EQ(w.list.selection(), first + 12);
    EXPECT_EQ(w.list.topRow(), first + 12 - w.list.visibleRows() + 1) << "the highlight is the last row shown";
    w.settle();
    EXPECT_EQ(w.colourAt(w.row(w.list.visibleRows())), Navy);
}

TEST(BasketWindow, SortingAThousandItemsPaintsTheListAFewTimesNotOnceAWrite) {
    BasketWindow w;
    ASSERT_FALSE(w.form().screenUpdatesDelayed()) << "the odometer paints each change at once";
    Items items;
    for (int i = 1000; i > 0; --i) items.push_back("Fruit " + std::to_string(i));
    w.list.setItems(items);
    w.settle();
    w.recordPaints();
    w.click(w.button("Sort"));
    w.settle();
    const std::size_t paints = w.stopRecordingPaints().size();
    EXPECT_EQ(w.list.items().front(), "Fruit 1");
    EXPECT_LE(paints, 6u) << "the button's press and release, and the list once";
    EXPECT_GE(paints, 1u);
}

}  // namespace
}  // namespace tabulon::desktop
