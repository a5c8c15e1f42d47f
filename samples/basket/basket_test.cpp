// The fruit basket: its objects, its list methods walked through their table,
// the sorts against a reference, and the buttons driven as a user drives them.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/call.h"
#include "form/testing/form_fixture.h"
#include "samples/basket/basket.h"

namespace tabulon {
namespace {

using testing::FormRun;

// The references are bound as the fixture is built, field first because list is read from it. Each
// BasketRun has a form of its own, so tests and cases don't share items.
struct BasketRun : FormRun {
    Object& field = find("fruitBasket");
    Object& list = *field.first();

    // Writes to the list object directly rather than through the basket's methods, so a case's
    // starting state doesn't depend on the code it tests. The selection goes in after the items
    // because it is a place among them: 1 is the first item, 0 means no highlight.
    void fill(Items items, int selection) {
        list.setItems(std::move(items));
        list.setSelection(selection);
    }
};

// The reference for the sort tests. It takes its argument by value, so the caller keeps the
// unsorted items for comparison or reuse.
Items sortedByEngine(Items items) {
    std::stable_sort(items.begin(), items.end(), textLess);
    return items;
}

// The panel is reached as the field's container, and its children are compared by index. Adding
// the same objects in another order therefore fails this test.
TEST(BasketTest, BuildsEveryObjectInStoredOrder) {
    BasketRun run;
    Object& panel = *run.field.container();
    struct Row {
        Kind kind;
        const char* name;
        Rect rect;
        const char* text;  // a button's label or a text's contents
    };
    // The buttons and the caption have empty names, so their place in this table and their label
    // or text are what identify them. A new child of the panel needs a row at the matching
    // position.
    const Row rows[] = {
        {Kind::Field, "fruitBasket", {1560, 735, 1950, 1620}, ""},
        {Kind::Button, "", {195, 1947, 1170, 345}, "Sort"},
        {Kind::Button, "", {195, 1179, 1170, 345}, "Remove"},
        {Kind::Button, "", {195, 1563, 1170, 345}, "Modify"},
        {Kind::Button, "", {195, 795, 1170, 345}, "Add"},
        {Kind::Field, "fruit", {1560, 330, 1950, 300}, ""},
        {Kind::Text, "", {1590, 105, 450, 195}, "Fruit:"},
    };
    EXPECT_EQ(panel.rect(), (Rect{5415, 3030, 3690, 2520}));
    EXPECT_EQ(panel.look().frame.style, FrameStyle::WideB);
    // An assertion rather than an expectation: with fewer children than rows, the loop below would
    // index past the end.
    ASSERT_EQ(panel.children().size(), std::size(rows));
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Object& o = *panel.children()[i];
        const Row& r = rows[i];
        EXPECT_EQ(o.kind(), r.kind) << i;
        EXPECT_EQ(o.name(), r.name) << i;
        EXPECT_EQ(o.rect(), r.rect) << i;
        // A button's caption is read through labelText() and the other kinds' contents through
        // text(), so one column serves both.
        EXPECT_EQ(o.kind() == Kind::Button ? o.labelText() : o.text(), r.text) << i;
        if (o.kind() != Kind::Button) {
            EXPECT_EQ(o.look().font, TextStyle::BoldLabel) << i;
        }
    }
    // The list fills the field's inner area and shows its items in the field's font.
    EXPECT_EQ(run.list.rect(), run.field.innerRect());
    EXPECT_EQ(run.list.look().font, run.field.look().font);
    EXPECT_EQ(run.list.items(), (Items{"Apples", "Bananas", "Oranges"}));
    EXPECT_EQ(run.find("fruit").look().fill, colors::White);
    EXPECT_EQ(run.find("fruit").value(), Value(""));
}

// One method call on a list: the items and highlight before, the call, what it
// returned (its transcript) and the items and highlight after.
struct ListCase {
    // Becomes the last part of the test's name, so it has to be unique in the table and made of
    // letters, digits and underscores.
    const char* name;
    Items before;
    int selectionBefore;
    // The method and its arguments as a script writes them, without the object: the test puts
    // "call fruitBasket." in front.
    const char* call;
    // A method that returns a value gives a line such as "0 = 3"; one that returns nothing gives
    // an empty transcript.
    const char* transcript;
    Items after;
    int selectionAfter;
};

class ListMethodTest : public ::testing::TestWithParam<ListCase> {};

// The call goes through the script runner, so argument parsing and the printed result are covered
// along with the method. For "size()" the script is "call fruitBasket.size()" and the expected
// output "0 = 3".
TEST_P(ListMethodTest, ChangesTheListAsItsTableSays) {
    const ListCase& c = GetParam();
    BasketRun run;
    run.fill(c.before, c.selectionBefore);
    EXPECT_EQ(run.run(std::string("call fruitBasket.") + c.call + "\n"), c.transcript);
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(run.list.items(), c.after);
    EXPECT_EQ(run.list.selection(), c.selectionAfter);
}

// The items a newly built form starts with. The button cases begin from them without filling the
// list, so this has to agree with what the basket stores. It stands before the tables that copy
// it, since objects in one source file are initialised from top to bottom.
const Items kStored{"Apples", "Bananas", "Oranges"};

// Places count from 1, and 0 stands for "not found" or "no highlight". After a removal the
// highlight keeps its number while an item is still there: removing 2 of 3 leaves 2, now on
// Oranges; removing 3 of 3 falls back to 2; removing the sole item gives 0. Adding moves the
// highlight to the new item, and sorting moves it to 1, or 0 for an empty list. Both sort
// arguments must give the same result, so equal expectations are repeated for each.
const ListCase kListCases[] = {
    {"size_of_the_stored_list", kStored, 0, "size()", "0 = 3\n", kStored, 0},
    {"contains_leaves_the_highlight", kStored, 3, "contains(\"Bananas\")", "0 = 2\n", kStored, 3},
    {"contains_a_missing_word", kStored, 0, "contains(\"Kiwi\")", "0 = 0\n", kStored, 0},
    {"contains_minds_case", kStored, 1, "contains(\"bananas\")", "0 = 0\n", kStored, 1},
    {"contains_finds_the_first", {"Apples", "Kiwi", "Apples"}, 3, "contains(\"Apples\")", "0 = 1\n",
     {"Apples", "Kiwi", "Apples"}, 3},
    {"contains_on_an_empty_list", {}, 0, "contains(\"\")", "0 = 0\n", {}, 0},
    {"contains_an_empty_item", {"a", ""}, 0, "contains(\"\")", "0 = 2\n", {"a", ""}, 0},
    {"remove_the_first", kStored, 1, "removeSelected()", "", {"Bananas", "Oranges"}, 1},
    {"remove_the_middle", kStored, 2, "removeSelected()", "", {"Apples", "Oranges"}, 2},
    {"remove_the_last", kStored, 3, "removeSelected()", "", {"Apples", "Bananas"}, 2},
    {"remove_the_only_item", {"Kiwi"}, 1, "removeSelected()", "", {}, 0},
    {"remove_one_of_two_equal", {"A", "A", "B"}, 2, "removeSelected()", "", {"A", "B"}, 2},
    {"remove_without_highlight", kStored, 0, "removeSelected()", "", kStored, 0},
    {"remove_from_an_empty_list", {}, 0, "removeSelected()", "", {}, 0},
    {"replace_the_highlighted", kStored, 2, "replaceSelected(\"Kiwi\")", "0 = True\n",
     {"Apples", "Kiwi", "Oranges"}, 2},
    {"replace_without_highlight", kStored, 0, "replaceSelected(\"Kiwi\")", "0 = False\n", kStored, 0},
    {"replace_in_an_empty_list", {}, 0, "replaceSelected(\"Kiwi\")", "0 = False\n", {}, 0},
    {"empty", kStored, 2, "empty()", "", {}, 0},
    {"add_to_an_empty_list", {}, 0, "addLast(\"Kiwi\")", "", {"Kiwi"}, 1},
    {"add_highlights_the_new_item", kStored, 1, "addLast(\"Kiwi\")", "", {"Apples", "Bananas", "Oranges", "Kiwi"}, 4},
    {"add_an_empty_word", kStored, 0, "addLast(\"\")", "", {"Apples", "Bananas", "Oranges", ""}, 4},
    {"add_a_duplicate", kStored, 0, "addLast(\"Apples\")", "", {"Apples", "Bananas", "Oranges", "Apples"}, 4},
    {"insertion_sort", {"Oranges", "Apples", "Bananas"}, 2, "sortList(1)", "", kStored, 1},
    {"quicksort", {"Oranges", "Apples", "Bananas"}, 2, "sortList(2)", "", kStored, 1},
    {"quicksort_for_0", {"Oranges", "Apples", "Bananas"}, 0, "sortList(0)", "", kStored, 1},
    {"quicksort_for_minus_1", {"Oranges", "Apples", "Bananas"}, 0, "sortList(-1)", "", kStored, 1},
    {"sort_an_empty_list", {}, 0, "sortList(1)", "", {}, 0},
    {"sort_one_item", {"Kiwi"}, 0, "sortList(2)", "", {"Kiwi"}, 1},
    {"insertion_sort_duplicates", {"B", "A", "B", "A"}, 0, "sortList(1)", "", {"A", "A", "B", "B"}, 1},
    {"quicksort_duplicates", {"B", "A", "B", "A"}, 0, "sortList(2)", "", {"A", "A", "B", "B"}, 1},
    {"sort_puts_cases_side_by_side", {"banana", "apples", "Banana", "Apples", "Cherry"}, 0, "sortList(1)", "",
     {"Apples", "apples", "Banana", "banana", "Cherry"}, 1},
};
INSTANTIATE_TEST_SUITE_P(Basket, ListMethodTest, ::testing::ValuesIn(kListCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The removal as the list control's algorithm spells it out: the highlight
// to the last item, the last item dropped, then each item from the new last
// up to the highlighted place takes the text of the one after it.
void removeItemByItem(Object& list) {
    // Kept before the walk starts, because the steps below move the highlight and it has to end
    // here again.
    const int s = list.property("list.selection").asSmallInt();
    if (list.itemCount() == 0 || s == 0) return;
    // The text of an item is reached through the highlight, so the last item must be highlighted
    // before it can be read.
    list.setProperty("list.selection", Value::longInt(list.itemCount()));
    // Has to come before the count is lowered, which drops this item and its text. From Apples,
    // Bananas, Oranges with the highlight on 1, carry is Oranges and the count becomes 2. Place 2
    // then takes Oranges and hands on Bananas, and place 1 takes Bananas.
    std::string carry = list.selectedText();
    list.setProperty("list.count", Value::smallInt(list.itemCount() - 1));
    // The final pass is at s, which puts the highlight back where it was. When s was the last item
    // the loop doesn't run, and the highlight stays where lowering the count left it.
    for (int i = list.itemCount(); i >= s; --i) {
        list.setProperty("list.selection", Value::longInt(i));
        // Read before the write below replaces it, since the place above needs this text next.
        std::string kept = list.selectedText();
        list.setProperty("list.value", Value(std::move(carry)));
        carry = std::move(kept);
    }
}

// removeSelected moves a block at once; what the user sees afterwards (the
// items, the highlight, the rows in view, what is painted) is what the walk
// item by item leaves, wherever the highlight and the scrolled rows were, and
// over a run of removals from the front, the back and the middle.
TEST(BasketTest, RemovingMovesTheLaterItemsUpAsTheWalkItemByItemDoes) {
    BasketRun run;
    // Used to work out the top row that brings the list's end into view: with 8 rows showing, 40 -
    // 8 + 1 = 33 shows items 33 to 40.
    const int rows = run.list.visibleRows();
    struct Case {
        const char* name;
        int count, selection, topRow;
    };
    const Case cases[] = {
        {"the first, rows at the top", 40, 1, 1},         {"the first, scrolled to the end", 40, 1, 40 - rows + 1},
        {"the middle, in view", 40, 20, 15},              {"the middle, scrolled above it", 40, 20, 1},
        {"the middle, scrolled below it", 40, 20, 30},    {"the last, in view", 40, 40, 40 - rows + 1},
        {"the last, scrolled away", 40, 40, 1},           {"the one before the last, scrolled away", 40, 39, 1},
        {"the place after the last", 40, 41, 1},          {"of a list shorter than the rows", 3, 2, 1},
        {"the only item", 1, 1, 1},                       {"the second of two", 2, 2, 1},
    };
    for (const Case& c : cases) {
        Items items;
        for (int i = 1; i <= c.count; ++i) items.push_back("item " + std::to_string(i));
        // The walked form is new for each case while run is reused, so the setup below must set
        // items, highlight and top row on both to make them start alike.
        BasketRun walked;
        for (BasketRun* r : {&run, &walked}) {
            r->list.setItems(items);
            r->list.setSelection(c.selection);
            // Set last, so that the case starts from its own top row whatever the two calls before
            // it do to the scrolling.
            r->list.setTopRow(c.topRow);
        }
        // Taken after the setup, whose own writes would otherwise be enough to make the revision
        // differ.
        const std::uint64_t before = run.list.revision();
        run.form->invoke(run.field, "removeSelected", {});
        removeItemByItem(walked.list);
        EXPECT_EQ(run.list.items(), walked.list.items()) << c.name;
        EXPECT_EQ(run.list.selection(), walked.list.selection()) << c.name;
        EXPECT_EQ(run.list.topRow(), walked.list.topRow()) << c.name;
        EXPECT_NE(run.list.revision(), before) << c.name << ": the list is painted again";
    }

    // A run of removals from the front, the back and the middle, with
    // other writes between them, keeps agreeing.
    Items items;
    // The 190 steps below each remove one item, so 10 of the 200 remain. The count is still 11 at
    // the last step, which keeps the remainders by count well defined.
    for (int i = 1; i <= 200; ++i) items.push_back("item " + std::to_string(i));
    BasketRun walked;
    for (BasketRun* r : {&run, &walked}) r->list.setItems(items);
    // A fixed seed gives the same picks on each run, so a failing step can be reproduced from its
    // number.
    std::mt19937 rng(7);
    for (int step = 0; step < 190; ++step) {
        const int count = run.list.itemCount();
        // Cycles through the first item, the last item and a random one from 1 to count.
        const int pick = step % 3 == 0 ? 1 : step % 3 == 1 ? count : 1 + static_cast<int>(rng() % count);
        for (BasketRun* r : {&run, &walked}) {
            r->list.setSelection(pick);
            if (step % 7 == 0) r->list.setSelectedText("written " + std::to_string(step));
            // Stays within 1 to count: at step 155 there are 45 items left, 155 % 45 is 20, and
            // the top row becomes 21.
            if (step % 5 == 0) r->list.setTopRow(1 + step % count);
        }
        run.form->invoke(run.field, "removeSelected", {});
        removeItemByItem(walked.list);
        // These checks stop the test at the first disagreement, as later steps would start from
        // lists that already differ. The full items are compared at every tenth step and once more
        // after the loop.
        ASSERT_EQ(run.list.selectedText(), walked.list.selectedText()) << "step " << step;
        ASSERT_EQ(run.list.topRow(), walked.list.topRow()) << "step " << step;
        if (step % 10 == 0) ASSERT_EQ(run.list.items(), walked.list.items()) << "step " << step;
    }
    EXPECT_EQ(run.list.items(), walked.list.items());
    EXPECT_EQ(run.list.selection(), walked.list.selection());
}

// Value() is a value never assigned, which is not the same as an empty word: the list cases show
// that addLast("") does add an item. The highlight is on 2, so the refusal by replaceSelected
// comes from the argument and not from a missing highlight.
TEST(BasketTest, AnUnassignedWordChangesNothing) {
    BasketRun run;
    run.fill(kStored, 2);
    run.form->invoke(run.field, "addLast", {Value()});
    EXPECT_FALSE(run.form->invoke(run.field, "replaceSelected", {Value()}).asLogical());
    EXPECT_EQ(run.list.items(), kStored);
    EXPECT_EQ(run.list.selection(), 2);
}

TEST(BasketTest, AnyWordIsStoredAsItIs) {
    // The word with a zero byte is given its length, 3 + 1 + 6 = 10, because building a string
    // from a plain literal would stop at the zero. The last two words hold bytes that are not
    // valid UTF-8.
    const std::string words[] = {
        "", std::string(10000, 'x'), "say \"cheese\"", "back\\slash", std::string("nul\0inside", 10),
        "tab\tand\nline", "Äpfel, 苹果, 🍎", "\xff\xfe broken \xc3", "\x80",
    };
    for (const std::string& w : words) {
        // A new form for each word, so the list holds the three stored items and the word lands at
        // place 4, where contains must find it.
        BasketRun run;
        run.form->invoke(run.field, "addLast", {Value(w)});
        EXPECT_EQ(run.list.items().back(), w);
        EXPECT_EQ(run.form->invoke(run.field, "contains", {Value(w)}).asSmallInt(), 4);
        // Relies on addLast having highlighted the new item. Doubling the empty word gives the
        // empty word again, and the call still has to report success.
        EXPECT_TRUE(run.form->invoke(run.field, "replaceSelected", {Value(w + w)}).asLogical());
        EXPECT_EQ(run.list.items().back(), w + w);
        run.form->invoke(run.field, "sortList", {Value::smallInt(2)});
        EXPECT_EQ(run.list.items(), sortedByEngine({"Apples", "Bananas", "Oranges", w + w}));
    }
}

TEST(BasketTest, AFullListRefusesOneMoreAndStaysAsItWas) {
    BasketRun run;
    // Filled with one repeated word, so that a later search for Kiwi can match just the item added
    // at the end.
    Items full(Object::kMaxListItems, "Plum");
    run.fill(full, 7);
    // The refusal is provoked twice, by calling the method and through the Add button, and both
    // must report the same error. The size call after them shows that the script carries on and
    // that nothing was added.
    EXPECT_EQ(run.run("call fruitBasket.addLast(\"Kiwi\")\ntype fruit \"Fig\"\nclick \"Add\"\n"
                      "call fruitBasket.size()\n"),
              "0 error erListFull \"The list is full: it holds at most 32767 items\"\n"
              "0 error erListFull \"The list is full: it holds at most 32767 items\"\n"
              "0 = 32767\n");
    EXPECT_EQ(run.list.items(), full);
    // The highlight must survive the refusal, and the removal below depends on it: without a
    // highlight, Remove would make no room.
    EXPECT_EQ(run.list.selection(), 7);
    // Removing one makes room again.
    run.run("click \"Remove\"\ncall fruitBasket.addLast(\"Kiwi\")\ncall fruitBasket.contains(\"Kiwi\")\n");
    // Remove leaves 32766 items, so Kiwi goes in at place 32767. A second refusal would show up
    // here as an error line.
    EXPECT_EQ(run.out.str(), "0 = 32767\n");
}

TEST(BasketTest, ASortPaintsTheListOnceTheClickIsOver) {
    BasketRun run;
    run.form->delayScreenUpdates(false);  // as the odometer leaves it: each change painted at once
    Items items;
    for (int i = 1000; i > 0; --i) items.push_back("fruit " + std::to_string(i));
    run.fill(items, 0);
    // Read after the fill, so the difference below counts the paints of the click alone.
    const long immediate = run.host.immediatePaints();
    run.run("click \"Sort\"\n");
    // Shows that the sort really ran; a click that did nothing would also keep within the paint
    // limit.
    EXPECT_EQ(run.list.items(), sortedByEngine(items));
    // Only the button's own press and release may paint at once; the list's thousands of writes wait.
    EXPECT_LE(run.host.immediatePaints() - immediate, 4);
}

// The sorts on their own, against a stable sort in the engine's ordering.
std::vector<Items> sortInputs() {
    // Small cases written by hand: no item, one item, a pair out of order, equal items and words
    // differing just in case. The loops add 8 sizes of 6 variants each, 54 inputs in all.
    std::vector<Items> inputs = {{}, {"a"}, {"b", "a"}, {"a", "a"}, {"B", "A", "B", "A"}, {"x", "X", "x", "X"}};
    std::mt19937 rng(7);
    // Strings rather than characters, because the accented letters take more than one byte in
    // UTF-8. The last entry is a byte that is not valid UTF-8 on its own.
    const std::string letters[] = {"a", "A", "b", "B", "c", "é", "É", "z", " ", "1", "_", "\xff"};
    for (int n : {2, 3, 5, 8, 17, 64, 200, 1000}) {
        // Variants 0 to 2 stay in random order and differ in word length; 3 to 5 are then
        // rearranged into a fixed shape.
        for (int variant = 0; variant < 6; ++variant) {
            Items items;
            for (int k = 0; k < n; ++k) {
                std::string w;
                // Short words over few letters give many duplicates and case twins.
                const int len = static_cast<int>(rng() % (variant + 2));
                // The length runs from 0 to variant + 1: variant 0 gives empty or one-letter
                // words, variant 5 words of up to six letters.
                for (int c = 0; c < len; ++c) w += letters[rng() % std::size(letters)];
                items.push_back(w);
            }
            if (variant == 3) items = sortedByEngine(items);  // already sorted
            if (variant == 4) {                                  // reversed
                items = sortedByEngine(items);
                std::reverse(items.begin(), items.end());
            }
            if (variant == 5) {  // organ pipe: rising, then falling
                items = sortedByEngine(items);
                // Reverses the second half of the sorted items. With five items the split is at 2,
                // so a b c d e becomes a b e d c.
                std::reverse(items.begin() + static_cast<std::ptrdiff_t>(items.size() / 2), items.end());
            }
            inputs.push_back(items);
        }
    }
    return inputs;
}

// Each sort gets its own copy of the input, so neither can profit from the other's work.
TEST(SortTest, BothSortsAgreeWithAReferenceSort) {
    for (const Items& input : sortInputs()) {
        const Items expected = sortedByEngine(input);
        basket::ItemsArray a, b;
        a.items() = input;
        b.items() = input;
        basket::insertionSort(a);
        // The bounds are places counted from 1, both included. For the empty input the call is
        // quickSort(b, 1, 0), a range that must be accepted and left alone.
        basket::quickSort(b, 1, b.size());
        EXPECT_EQ(a.items(), expected) << "insertion sort of " << input.size();
        EXPECT_EQ(b.items(), expected) << "quicksort of " << input.size();
    }
}

Items alternating(int n) {
    Items items;
    // Starts with "a" at index 0, so the even indexes hold "a" and the odd ones "b".
    for (int i = 0; i < n; ++i) items.push_back(i % 2 ? "b" : "a");
    return items;
}

// Covers orders in which a poor choice of pivot splits off one item at a time and recurses nearly
// as deep as the list is long, here 4000.
TEST(SortTest, QuicksortStaysShallowOnSortedAndEqualLists) {
    const int n = 4000;
    Items ascending;
    // Starting at 100000 keeps the numbers at six digits, so their order as text is also their
    // order as numbers and the list really is ascending.
    for (int i = 0; i < n; ++i) ascending.push_back("item " + std::to_string(100000 + i));
    Items descending(ascending.rbegin(), ascending.rend());
    const struct {
        const char* name;
        Items items;
    } rows[] = {{"ascending", ascending}, {"descending", descending}, {"all equal", Items(n, "same")},
                {"two values alternating", alternating(n)}};
    // For 4000 items log2 is about 11.97, cut to 11, so the bound is 13 and the deepest level
    // allowed is 12.
    const int bound = static_cast<int>(std::log2(n)) + 2;
    for (const auto& r : rows) {
        basket::ItemsArray ar;
        ar.items() = r.items;
        int deepest = 0;
        basket::quickSort(ar, 1, n, &deepest);
        EXPECT_EQ(ar.items(), sortedByEngine(r.items)) << r.name;
        // The depth starts at 0, so this shows that quickSort reported one; otherwise the upper
        // bound would hold without proving anything.
        EXPECT_GE(deepest, 1) << r.name;
        EXPECT_LT(deepest, bound) << r.name;
    }
}

TEST(SortTest, QuicksortSortsASubRangeOnly) {
    basket::ItemsArray ar;
    ar.items() = {"z", "d", "c", "b", "a", "y"};
    // Places 2 to 5 are d, c, b, a. The z and y on either side are out of order with them and
    // would move if the sort went one place too far.
    basket::quickSort(ar, 2, 5);
    EXPECT_EQ(ar.items(), (Items{"z", "a", "b", "c", "d", "y"}));
    // Items equal to the range's own, outside it, stay where they are.
    ar.items() = {"b", "c", "b", "a", "b", "a", "b"};
    // Sorts c, b, a, b, a into a, a, b, b, c between the two outer b's.
    basket::quickSort(ar, 2, 6);
    EXPECT_EQ(ar.items(), (Items{"b", "a", "a", "b", "b", "c", "b"}));
}

// The buttons and the entry field, as a user works them.
struct ButtonCase {
    const char* name;
    // There is no column for the items before: each case starts from the stored list, and just the
    // highlight is set.
    int selectionBefore;
    const char* script;
    const char* transcript;
    Items after;
    int selectionAfter;
};

class BasketButtonTest : public ::testing::TestWithParam<ButtonCase> {};

TEST_P(BasketButtonTest, WorksTheList) {
    const ButtonCase& c = GetParam();
    BasketRun run;
    run.list.setSelection(c.selectionBefore);
    EXPECT_EQ(run.run(c.script), c.transcript);
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(run.list.items(), c.after);
    EXPECT_EQ(run.list.selection(), c.selectionAfter);
    // Also holds where the list doesn't change: Modify without a highlight still empties the
    // field, and the hover case never puts anything in it.
    EXPECT_EQ(run.find("fruit").value(), Value("")) << "every button leaves the field empty";
}

// The clicked points are form coordinates. Frames aside, the list starts near 5415 + 1560 = 6975
// across and 3030 + 735 = 3765 down, so 3850 falls in the first row and 4050 in the second. Three
// Down keys from row 1 stop at 3, the last item. In the backspace case the keys take away the
// two-byte letter, then the stray byte, then the "i", leaving "Kiw". Moving from one button to
// another first clears the old hint, which gives the empty status lines.
const ButtonCase kButtonCases[] = {
    {"add_with_an_empty_field", 2, "click \"Add\"\n", "", kStored, 2},
    {"modify_with_an_empty_field", 2, "click \"Modify\"\n", "", kStored, 2},
    {"add_a_typed_word", 0, "type fruit \"Kiwi\"\nclick \"Add\"\n", "", {"Apples", "Bananas", "Oranges", "Kiwi"}, 4},
    {"add_reads_every_keystroke", 0, "type fruit \"Kiwx\"\nkey Backspace\ntype fruit \"i\"\nclick \"Add\"\n", "",
     {"Apples", "Bananas", "Oranges", "Kiwi"}, 4},
    {"modify_the_highlighted", 1, "type fruit \"Kiwi\"\nclick \"Modify\"\n", "", {"Kiwi", "Bananas", "Oranges"}, 1},
    {"modify_without_highlight_still_empties", 0, "type fruit \"Kiwi\"\nclick \"Modify\"\n", "", kStored, 0},
    {"remove_without_highlight", 0, "click \"Remove\"\n", "", kStored, 0},
    {"remove_a_clicked_item", 0, "click @7070,4050\nclick \"Remove\"\n", "", {"Apples", "Oranges"}, 2},
    {"keys_move_the_clicked_highlight", 0, "click @7070,3850\nkey Down\nkey Down\nkey Down\nclick \"Remove\"\n", "",
     {"Apples", "Bananas"}, 2},
    {"backspace_takes_one_character", 0,
     "type fruit \"Kiwi\xc3\xa9\"\nkey Backspace\ntype fruit \"\x80\"\nkey Backspace\nkey Backspace\n"
     "click \"Add\"\n", "", {"Apples", "Bananas", "Oranges", "Kiw"}, 4},
    {"sort_the_stored_list", 3, "click \"Sort\"\n", "", kStored, 1},
    {"hints_while_hovering", 0,
     "hover \"Add\"\nhover \"Remove\"\nhover \"Modify\"\nhover \"Sort\"\nhover fruit\nhover \"Remove\"\nleave\n",
     "0 status \"Add the contents of the Fruit field into the list\"\n0 status \"\"\n"
     "0 status \"Remove the selected item from the list\"\n0 status \"\"\n"
     "0 status \"Replace the selected item with the contents of the Fruit field\"\n0 status \"\"\n"
     "0 status \"Sort the list alphabetically\"\n0 status \"\"\n"
     "0 status \"Remove the selected item from the list\"\n0 status \"\"\n",
     kStored, 0},
};
INSTANTIATE_TEST_SUITE_P(Basket, BasketButtonTest, ::testing::ValuesIn(kButtonCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(BasketTest, PastedElsewhereItWorksOnItsOwnList) {
    std::ostringstream out;
    // Declared before the form, so it is destroyed after the form that was given it.
    RecordingHost host(out);
    Form form(host, "Other", 8000, 6000);
    // Each box is large enough for the panel of 3690 by 2520 placed at 10, 10. The two baskets
    // hold objects of the same names, so a lookup has to start from one of the boxes.
    Object& left = form.page().add(Kind::Box, "left", {0, 0, 4000, 3000});
    Object& right = form.page().add(Kind::Box, "right", {4000, 0, 4000, 3000});
    addFruitBasket(left, {10, 10});
    addFruitBasket(right, {10, 10});
    form.open();
    Object& rightList = *form.resolve(right, "fruitBasket")->first();
    const Rect r = rightList.absoluteRect();
    form.click(Point{r.x + 100, r.y + 100});  // highlights the first row of the right list only
    // Invoked on the right field, it must find the right list's highlight and remove its first
    // item. The left list keeping its three items shows that the method reaches its list from its
    // own field and not by a name looked up across the form.
    form.invoke(*form.resolve(right, "fruitBasket"), "removeSelected", {});
    EXPECT_EQ(form.resolve(left, "fruitBasket")->first()->items(), kStored);
    EXPECT_EQ(rightList.items().size(), 2u);
}

}  // namespace
}  // namespace tabulon
