// The fruit basket in the window: typing into the Fruit field, the buttons
// clicked with the mouse, the list clicked, scrolled and painted, and the
// status line while the mouse is over a button.

#include <QApplication>
#include <QClipboard>
#include <QPaintEvent>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/window/main_window.h"
#include "desktop/painting/painter.h"
#include "desktop/window/window_host.h"
#include "engine/list_view.h"
#include "form/samples_form.h"

namespace tabulon::desktop {
namespace {

using namespace colors;

struct BasketWindow {
    WindowHost host;
    std::unique_ptr<Form> form = buildSamplesForm(host);
    MainWindow window{*form, host, 100};
    Object& fruit = find("fruit");
    Object& basket = find("fruitBasket");
    Object& list = *basket.first();

    BasketWindow() {
        host.setMuted(true);
        form->open();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    FormView& view() { return window.view(); }
    Object& find(std::string_view name) { return *form->resolve(form->page(), name); }
    Object& button(const char* label) {
        for (const auto& c : basket.container()->children())
            if (c->kind() == Kind::Button && c->labelText() == label) return *c;
        throw std::runtime_error(label);
    }
    QPoint at(Point twips) { return window.view().scale().covering({twips.x, twips.y, 1, 1}).center(); }
    QPoint centreOf(const Object& o) { return view().scale().covering(o.absoluteRect()).center(); }
    void click(QPoint px) { QTest::mouseClick(&view(), Qt::LeftButton, {}, px); }
    // The middle of a shown row of the list (1 = the first row shown), left of any scroll bar.
    QPoint row(int shown) {
        const Rect a = list.absoluteRect();
        return at({a.x + 1500, a.y + (shown - 1) * lineHeight(list.look().font) + 97});
    }
    QColor pixel(QPoint px) { return view().grab().toImage().pixelColor(px); }
};

TEST(BasketWindow, AWordTypedAndAddedEndsTheListHighlighted) {
    BasketWindow w;
    w.click(w.centreOf(w.fruit));
    ASSERT_EQ(&w.form->active(), &w.fruit);
    std::string seen;
    for (const char c : std::string("Kiwi")) {
        QTest::keyClick(&w.view(), c);
        seen += c;
        EXPECT_EQ(w.fruit.value(), Value(seen)) << "the value follows each keystroke";
    }
    w.click(w.centreOf(w.button("Add")));
    EXPECT_EQ(w.list.items(), (Items{"Apples", "Bananas", "Oranges", "Kiwi"}));
    EXPECT_EQ(w.list.selection(), 4);
    EXPECT_EQ(w.fruit.value(), Value(""));
    QApplication::processEvents();
    EXPECT_EQ(w.pixel(w.row(4)), QColor(0, 0, 128)) << "the new item shows highlighted";
    EXPECT_EQ(w.pixel(w.row(1)), QColor(Qt::white));
}

TEST(BasketWindow, TheFruitFieldEditsLikeAOneLineEntry) {
    BasketWindow w;
    w.click(w.centreOf(w.fruit));
    QTest::keyClicks(&w.view(), "Kiwx");
    QTest::keyClick(&w.view(), Qt::Key_Backspace);
    QTest::keyClick(&w.view(), 'i');
    EXPECT_EQ(w.fruit.value(), Value("Kiwi"));
    QTest::keyClick(&w.view(), Qt::Key_Home);
    QTest::keyClick(&w.view(), Qt::Key_Right, Qt::ShiftModifier);
    QTest::keyClick(&w.view(), 'Q');  // replaces the selected K
    EXPECT_EQ(w.fruit.value(), Value("Qiwi"));
    QTest::keyClick(&w.view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&w.view(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "Qiwi");
    QTest::keyClick(&w.view(), Qt::Key_End);
    QTest::keyClick(&w.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.fruit.value(), Value("QiwiQiwi"));
    QGuiApplication::clipboard()->setText(QString::fromUtf8("Äpfel 🍎"));
    QTest::keyClick(&w.view(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(&w.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.fruit.value(), Value("Äpfel 🍎"));
    QTest::keyClick(&w.view(), Qt::Key_Backspace);  // the apple is one character
    EXPECT_EQ(w.fruit.value(), Value("Äpfel "));

    // A click at the left edge of the text puts the cursor before its first letter; one at the right, after the last.
    const Rect in = w.fruit.innerRect().translated(w.fruit.absoluteRect().x, w.fruit.absoluteRect().y);
    w.click(w.at({in.x + 15, in.y + in.h / 2}));
    EXPECT_EQ(w.fruit.cursor(), 0);
    w.click(w.at({in.x + in.w - 30, in.y + in.h / 2}));
    EXPECT_EQ(w.fruit.cursor(), static_cast<int>(w.fruit.entryText().size()));
    // A drag from the right to the left edge selects everything.
    QTest::mousePress(&w.view(), Qt::LeftButton, {}, w.at({in.x + in.w - 30, in.y + in.h / 2}));
    QTest::mouseMove(&w.view(), w.at({in.x + 15, in.y + in.h / 2}));
    QTest::mouseRelease(&w.view(), Qt::LeftButton, {}, w.at({in.x + 15, in.y + in.h / 2}));
    EXPECT_EQ(w.fruit.selectedEntryText(), "Äpfel ");
}

TEST(BasketWindow, TheFocusedFieldShowsItsCursorAndALongWordScrolls) {
    BasketWindow w;
    const Rect in = w.fruit.innerRect().translated(w.fruit.absoluteRect().x, w.fruit.absoluteRect().y);
    const QRect inner = w.view().scale().covering(in).adjusted(0, 2, -1, -2);
    auto inkIn = [&](int from, int to) {  // dark pixels in a band of columns of the inner area
        const QImage img = w.view().grab().toImage();
        int n = 0;
        for (int x = inner.left() + from; x < inner.left() + to; ++x)
            for (int y = inner.top(); y <= inner.bottom(); ++y) n += img.pixelColor(x, y).value() < 100;
        return n;
    };
    EXPECT_EQ(inkIn(0, inner.width()), 0) << "empty and unfocused: nothing drawn";
    w.click(w.centreOf(w.fruit));
    EXPECT_GT(inkIn(0, 4), 0) << "the cursor at the start";
    QTest::keyClicks(&w.view(), QString(60, 'W'));
    EXPECT_GT(inkIn(inner.width() - 4, inner.width()), 0) << "the cursor stays in view at the right";
    QTest::keyClick(&w.view(), Qt::Key_Home);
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
    const QRect inner = w.view().scale().covering(in);
    const auto shown = [&](const std::string& t, int cursor) {
        w.fruit.setValue(Value(t));
        w.form->setActive(w.fruit);
        w.fruit.moveCursor(cursor);
        return w.view().grab().toImage().copy(inner);
    };
    EXPECT_EQ(shown(text, static_cast<int>(text.size())), shown(end, static_cast<int>(end.size()))) << "at the end";
    EXPECT_EQ(shown(text, 0), shown(end, 0)) << "at the start, where both read the same";

    shown(text, static_cast<int>(text.size()));
    w.click(w.at({in.x + 15, in.y + in.h / 2}));
    const int nearEnd = w.fruit.cursor();
    EXPECT_GT(nearEnd, static_cast<int>(text.size()) - 100) << "the first shown character, near the end";
    shown(end, static_cast<int>(end.size()));
    w.click(w.at({in.x + 15, in.y + in.h / 2}));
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
        QTest::mouseMove(&w.view(), w.centreOf(w.button(r.label)));
        EXPECT_EQ(w.window.statusBar()->currentMessage(), r.hint) << r.label;
        QTest::mouseMove(&w.view(), w.centreOf(*w.button(r.label).label()));  // the label is the same button
        EXPECT_EQ(w.window.statusBar()->currentMessage(), r.hint) << r.label;
        QTest::mouseMove(&w.view(), w.at({5415 + 100, 3030 + 2400}));  // the panel below the buttons
        EXPECT_EQ(w.window.statusBar()->currentMessage(), "") << r.label;
    }
}

TEST(BasketWindow, AClickedItemIsRemovedAndAClickOnSortOrdersTheList) {
    BasketWindow w;
    w.click(w.row(2));
    EXPECT_EQ(w.list.selection(), 2);
    QTest::keyClick(&w.view(), Qt::Key_Up);
    EXPECT_EQ(w.list.selection(), 1);
    w.click(w.centreOf(w.button("Remove")));
    EXPECT_EQ(w.list.items(), (Items{"Bananas", "Oranges"}));
    w.click(w.centreOf(w.fruit));
    QTest::keyClicks(&w.view(), "apples");
    w.click(w.centreOf(w.button("Add")));
    w.click(w.centreOf(w.button("Sort")));
    EXPECT_EQ(w.list.items(), (Items{"apples", "Bananas", "Oranges"}));
    EXPECT_EQ(w.list.selection(), 1);
}

TEST(BasketWindow, ALongListScrollsByWheelBarAndKeysKeepingTheHighlightInView) {
    BasketWindow w;
    Items items;
    for (int i = 1; i <= 30; ++i) items.push_back("Fruit " + std::to_string(i));
    w.list.setItems(items);
    QApplication::processEvents();
    const ListLayout l = listLayout(w.list);
    ASSERT_TRUE(l.hasBar);
    const Rect a = w.list.absoluteRect();
    QWheelEvent wheel(w.row(2), w.view().mapToGlobal(w.row(2)), {}, {0, -120}, Qt::NoButton, {}, Qt::NoScrollPhase,
                      false);
    QApplication::sendEvent(&w.view(), &wheel);
    EXPECT_EQ(w.list.topRow(), 1 + QApplication::wheelScrollLines());
    w.click(w.at({a.x + l.up.x + l.up.w / 2, a.y + l.up.y + l.up.h / 2}));
    EXPECT_EQ(w.list.topRow(), QApplication::wheelScrollLines());
    w.click(w.row(1));
    const int first = w.list.topRow();
    EXPECT_EQ(w.list.selection(), first);
    for (int i = 0; i < 12; ++i) QTest::keyClick(&w.view(), Qt::Key_Down);
    EXPECT_EQ(w.list.selection(), first + 12);
    EXPECT_EQ(w.list.topRow(), first + 12 - w.list.visibleRows() + 1) << "the highlight is the last row shown";
    QApplication::processEvents();
    EXPECT_EQ(w.pixel(w.row(w.list.visibleRows())), QColor(0, 0, 128));
}

// Records the paint events the view gets.
struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++paints;
        return false;
    }
};

TEST(BasketWindow, SortingAThousandItemsPaintsTheListAFewTimesNotOnceAWrite) {
    BasketWindow w;
    ASSERT_FALSE(w.form->screenUpdatesDelayed()) << "the odometer paints each change at once";
    Items items;
    for (int i = 1000; i > 0; --i) items.push_back("Fruit " + std::to_string(i));
    w.list.setItems(items);
    QApplication::processEvents();
    PaintCounter counter;
    w.view().installEventFilter(&counter);
    w.click(w.centreOf(w.button("Sort")));
    QApplication::processEvents();
    w.view().removeEventFilter(&counter);
    EXPECT_EQ(w.list.items().front(), "Fruit 1");
    EXPECT_LE(counter.paints, 6) << "the button's press and release, and the list once";
    EXPECT_GE(counter.paints, 1);
}

}  // namespace
}  // namespace tabulon::desktop
