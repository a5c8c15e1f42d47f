// The fruit basket: a list control that keeps an ordered list of strings in
// a list box, with an entry field and four buttons that work it.
//
// The control is the field `fruitBasket`; its methods reach the list only
// through the handle `uiList`, attached when the form opens, and only through
// the list's count, selection and value, so the same methods work on any
// list the handle is attached to. The highlight (selection) is the list's
// one piece of state besides its items:
//
//   operation          | items after                     | highlight after
//   -------------------+---------------------------------+------------------------------------
//   addLast(w)         | w appended (none if unassigned) | the new last item
//   contains(w)        | unchanged                       | unchanged (it moves while searching)
//   empty()            | none                            | 0
//   removeSelected()   | the highlighted one gone        | the same place, or the new last item
//   replaceSelected(w) | the highlighted one is w        | unchanged
//   sortList(t)        | ascending                       | item 1 (an empty list: untouched)

#include "samples/basket/basket.h"

#include <algorithm>

#include "engine/call.h"
#include "engine/look.h"

namespace tabulon {

using namespace colors;

namespace basket {

namespace {

bool greater(const std::string& a, const std::string& b) { return compareText(a, b) > 0; }
bool less(const std::string& a, const std::string& b) { return compareText(a, b) < 0; }

// The median of ar[l], ar[m] and ar[r] is moved to ar[l], where it is the
// pivot. On a sorted, reversed or nearly sorted range the middle item is the
// median, so each partition halves the range.
void medianToFront(ItemsArray& ar, std::int32_t l, std::int32_t r) {
    const std::int32_t m = l + (r - l) / 2;
    if (less(ar[m], ar[l])) ar.exchange(m, l);
    if (less(ar[r], ar[l])) ar.exchange(r, l);
    if (less(ar[r], ar[m])) ar.exchange(r, m);
    // Now ar[l] <= ar[m] <= ar[r].
    ar.exchange(l, m);
}

// Splits ar[l..r] three ways around the pivot at ar[l] and returns where the
// items equal to it lie: before them the lesser items, after them the
// greater. Two scans meet from the ends as in the classic partition (a
// sorted range is left sorted on both sides, so its halves split evenly
// again); an item equal to the pivot is put aside at the end its scan
// started from, and all of them are swapped to the middle when the scans
// meet, so equal items need no further sorting and a list of one repeated
// item takes a single pass. The pivot stays at ar[l] until then, so it is
// compared in place and never copied.
std::pair<std::int32_t, std::int32_t> partition(ItemsArray& ar, std::int32_t l, std::int32_t r) {
    std::int32_t i = l, j = r + 1;  // the scans
    std::int32_t p = l, q = r + 1;  // ar[l..p] and ar[q..r] equal the pivot
    while (true) {
        std::weak_ordering atI = std::weak_ordering::equivalent, atJ = std::weak_ordering::equivalent;
        while ((atI = compareText(ar[++i], ar[l])) < 0)
            if (i == r) break;
        while ((atJ = compareText(ar[l], ar[--j])) < 0)
            if (j == l) break;
        if (i >= j) {
            if (i == j && atI == 0) ar.exchange(++p, i);
            break;
        }
        ar.exchange(i, j);
        if (atJ == 0) ar.exchange(++p, i);
        if (atI == 0) ar.exchange(--q, j);
    }
    i = j + 1;
    for (std::int32_t k = l; k <= p; ++k) ar.exchange(k, j--);
    for (std::int32_t k = r; k >= q; --k) ar.exchange(k, i++);
    return {j + 1, i - 1};
}

void quickSortAt(ItemsArray& ar, std::int32_t l, std::int32_t r, int depth, int* deepest) {
    if (deepest) *deepest = std::max(*deepest, depth);
    // The two sides are sorted independently, so the order they are done in
    // does not change the result; recursing into the shorter one and looping
    // on the longer keeps the stack shallow whatever the input.
    while (r > l) {
        medianToFront(ar, l, r);
        const auto [lt, gt] = partition(ar, l, r);
        if (lt - l < r - gt) {
            quickSortAt(ar, l, lt - 1, depth + 1, deepest);
            l = gt + 1;
        } else {
            quickSortAt(ar, gt + 1, r, depth + 1, deepest);
            r = lt - 1;
        }
    }
}

}  // namespace

void insertionSort(ItemsArray& ar) {
    // Only a strictly greater neighbour is passed, so equal items keep their order.
    for (std::int32_t k = 2; k <= ar.size(); ++k)
        for (std::int32_t i = k; i > 1 && greater(ar[i - 1], ar[i]); --i) ar.exchange(i - 1, i);
}

void quickSort(ItemsArray& ar, std::int32_t l, std::int32_t r, int* deepest) {
    if (deepest) *deepest = 0;
    quickSortAt(ar, l, r, 1, deepest);
}

}  // namespace basket

namespace {

using basket::ItemsArray;

// The list that `uiList` is attached to, seen through its list.* properties.
class UiList {
public:
    explicit UiList(Call& c) : m_list(attached(c)) {}

    int count() const { return m_list.property("list.count").asSmallInt(); }
    void setCount(int n) const { m_list.setProperty("list.count", Value::smallInt(n)); }
    int selection() const { return m_list.property("list.selection").asSmallInt(); }
    // A LongInt: count + 1 of a full list is one more than a SmallInt holds.
    void select(int i) const { m_list.setProperty("list.selection", Value::longInt(i)); }
    std::string value() const { return m_list.property("list.value").asString(); }
    void setValue(std::string v) const { m_list.setProperty("list.value", Value(std::move(v))); }
    void removeSelected() const {
        Object& list = m_list.kind() == Kind::List ? m_list : *m_list.first();
        list.removeSelectedItem();
    }

private:
    static Object& attached(Call& c) {
        const Value& handle = c.var("uiList");
        if (!handle.isAssigned()) raise(ErrorCode::erUnassigned, "uiList is not attached to a list yet");
        return *handle.asObject();
    }
    Object& m_list;
};

Value addLast(Call& c) {
    if (!c.arg(0).isAssigned()) return Value();
    const UiList list(c);
    list.select(list.count() + 1);
    list.setValue(c.argString(0));
    return Value();
}

Value contains(Call& c) {
    const UiList list(c);
    const Value& wanted = c.arg(0);
    const int remembered = list.selection();
    const int count = list.count();
    int position = 0;
    for (int i = 1; i <= count; ++i) {
        list.select(i);
        if (wanted == Value(list.value())) {
            position = i;
            break;
        }
    }
    list.select(remembered);
    return Value::smallInt(position);
}

Value removeSelected(Call& c) {
    const UiList list(c);
    if (list.count() == 0 || list.selection() == 0) return Value();
    // Each item after the highlighted one moves up one place, as carrying
    // them one by one from the end would move them, in one step.
    list.removeSelected();
    return Value();
}

Value replaceSelected(Call& c) {
    const UiList list(c);
    if (!c.arg(0).isAssigned() || list.selection() == 0 || list.count() == 0) return Value(false);
    list.setValue(c.argString(0));
    return Value(true);
}

Value sortList(Call& c) {
    const UiList list(c);
    ItemsArray ar;
    ar.setSize(list.count());
    for (int i = 1; i <= ar.size(); ++i) {
        list.select(i);
        ar[i] = list.value();
    }
    if (c.argSmallInt(0) == 1) basket::insertionSort(ar);
    else basket::quickSort(ar, 1, ar.size());
    for (int i = 1; i <= ar.size(); ++i) {
        list.select(i);
        list.setValue(std::move(ar[i]));
    }
    if (list.count() > 0) list.select(1);
    return Value();
}

// The Add and Modify buttons pass the typed word on, then empty the field.
Value passTypedWord(Call& c, std::string_view method) {
    Object& fruit = c.find("fruit");
    if (fruit.value() != Value("")) {
        c.call("fruitBasket", method, {fruit.value()});
        fruit.setValue(Value(""));
    }
    return Value();
}

}  // namespace

Object& addFruitBasket(Object& into, Point at) {
    const Look listField = textLook(TextStyle::BoldLabel, Black, Paragraph::Left, Transparent, {FrameStyle::WideA, 15, Transparent});
    const Look entryField = textLook(TextStyle::BoldLabel, Black, Paragraph::Left, White, {FrameStyle::WideA, 15, Black});

    Object& panel  = into.add(Kind::Box, "", {at.x, at.y, 3690, 2520}, boxLook(LightGrey, FrameStyle::WideB, 15));
    Object& field  = panel.add(Kind::Field, "fruitBasket", {1560, 735, 1950, 1620}, listField);
    Object& list   = field.add(Kind::List, "", {30, 30, 1890, 1560}, textLook(TextStyle::BoldLabel, Black, Paragraph::Left, White));
    Object& sort   = addButton(panel, "", {195, 1947, 1170, 345}, {442, 75, 285, 195}, "Sort");
    Object& remove = addButton(panel, "", {195, 1179, 1170, 345}, {285, 75, 600, 195}, "Remove");
    Object& modify = addButton(panel, "", {195, 1563, 1170, 345}, {352, 75, 465, 195}, "Modify");
    Object& add    = addButton(panel, "", {195, 795, 1170, 345}, {442, 75, 285, 195}, "Add");
    panel.add(Kind::Field, "fruit", {1560, 330, 1950, 300}, entryField);
    addText(panel, "", {1590, 105, 450, 195}, textLook(TextStyle::BoldLabel, Black), "Fruit:");
    list.setItems({"Apples", "Bananas", "Oranges"});
    field.setAccessibility(Accessibility::named(AccessibleRole::ByKind, "Fruit basket"));

    field.declare("uiList", Type::UIObject);
    field.method("open", [](Call& c) {
        c.doDefault();
        c.set("uiList", Value(c.self().first()));
        return Value();
    });
    field.method("addLast", {{"newItem", Type::String}}, addLast);
    field.method("contains", {{"value", Type::String}}, Type::SmallInt, contains);
    field.method("empty", [](Call& c) {
        UiList(c).setCount(0);
        return Value();
    });
    field.method("removeSelected", removeSelected);
    field.method("replaceSelected", {{"newItem", Type::String}}, Type::Logical, replaceSelected);
    field.method("size", {}, Type::SmallInt, [](Call& c) { return Value::smallInt(UiList(c).count()); });
    field.method("sortList", {{"sortingType", Type::SmallInt}}, sortList);

    add.method("pushButton", [](Call& c) { return passTypedWord(c, "addLast"); });
    modify.method("pushButton", [](Call& c) { return passTypedWord(c, "replaceSelected"); });
    remove.method("pushButton", [](Call& c) { return c.call("fruitBasket", "removeSelected", {}); });
    sort.method("pushButton", [](Call& c) { return c.call("fruitBasket", "sortList", {Value::smallInt(1)}); });

    const std::pair<Object*, const char*> hints[] = {
        {&add, "Add the contents of the Fruit field into the list"},
        {&modify, "Replace the selected item with the contents of the Fruit field"},
        {&remove, "Remove the selected item from the list"},
        {&sort, "Sort the list alphabetically"},
    };
    for (const auto& [button, hint] : hints) {
        button->method("mouseEnter", [hint](Call& c) {
            c.message(hint);
            return Value();
        });
        button->method("mouseExit", [](Call& c) {
            c.message("");
            return Value();
        });
    }
    return panel;
}

}  // namespace tabulon
