// The samples form to assistive technology, read through the QAccessible API
// as a screen reader reads it: the tree of roles, names and states, and the
// events that announce a change, heard as they are handed to
// QAccessible::updateAccessibility (the offscreen platform has no bridge to
// pass them to).

#include <QAccessible>
#include <climits>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "desktop/accessibility/accessibility.h"
#include "desktop/window/main_window.h"
#include "desktop/window/window_host.h"
#include "engine/call.h"
#include "engine/look.h"
#include "form/forms.h"
#include "form/samples_form.h"

namespace tabulon::desktop {
namespace {

struct AccessibleWindow {
    WindowHost host;
    std::unique_ptr<Form> form = buildSamplesForm(host);
    MainWindow window{*form, host, 100};

    AccessibleWindow() {
        QAccessible::setActive(true);
        host.setMuted(true);
        form->open();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~AccessibleWindow() { QAccessible::setActive(false); }
    Object& find(std::string_view name) { return *form->resolve(form->page(), name); }
    QAccessibleInterface* root() { return QAccessible::queryAccessibleInterface(&window.view()); }
    // The first interface in the tree, depth first, with that role and name.
    QAccessibleInterface* find(QAccessible::Role role, const QString& name, QAccessibleInterface* from = nullptr) {
        if (!from) from = root();
        for (int i = 0; i < from->childCount(); ++i) {
            QAccessibleInterface* c = from->child(i);
            if (c->role() == role && c->text(QAccessible::Name) == name) return c;
            if (QAccessibleInterface* hit = find(role, name, c)) return hit;
        }
        return nullptr;
    }
};

QString told(QAccessibleInterface* i) {
    if (!i) return "(missing)";
    QString s = i->text(QAccessible::Name);
    if (!i->text(QAccessible::Value).isEmpty()) s += " = " + i->text(QAccessible::Value);
    if (i->state().checked) s += " [checked]";
    if (i->state().selected) s += " [selected]";
    return s;
}

TEST(Accessibility, EveryControlTellsItsRoleNameAndState) {
    AccessibleWindow w;
    ASSERT_NE(w.root(), nullptr);
    EXPECT_EQ(w.root()->text(QAccessible::Name), "Object Control Samples");
    w.form->invoke(w.find("intensityMeter"), "setIntensity", {Value::smallInt(3)});
    w.form->invoke(w.find("odometerControl"), "setNewReading", {Value(4711)});
    const struct {
        QAccessible::Role role;
        const char* name;
        const char* told;
    } rows[] = {
        {QAccessible::Button, "Light Switch", "Light Switch = on [checked]"},
        {QAccessible::Button, "Recalc", "Recalc = clear"},
        {QAccessible::ProgressBar, "Intensity meter", "Intensity meter = 3"},
        {QAccessible::StaticText, "Odometer", "Odometer = 4711"},
        {QAccessible::Button, "Reset", "Reset"},
        {QAccessible::Button, "Test", "Test"},
        {QAccessible::Button, "Start Detector", "Start Detector"},
        {QAccessible::Button, "Next", "Next"},
        {QAccessible::List, "Fruit basket", "Fruit basket"},
        {QAccessible::EditableText, "Fruit", "Fruit"},
        {QAccessible::StaticText, "Object Control Samples", "Object Control Samples"},
        {QAccessible::StaticText, "Turn the lights!", "Turn the lights!"},
    };
    for (const auto& r : rows) EXPECT_EQ(told(w.find(r.role, r.name)), r.told) << r.name;

    QAccessibleInterface* meter = w.find(QAccessible::ProgressBar, "Intensity meter");
    ASSERT_NE(meter->valueInterface(), nullptr);
    EXPECT_EQ(meter->valueInterface()->currentValue().toInt(), 3);
    EXPECT_EQ(meter->valueInterface()->maximumValue().toInt(), 5);
    EXPECT_EQ(meter->childCount(), 0) << "the lamps are the meter's level, not objects of their own";
    EXPECT_EQ(meter->parent(), w.root());

    // The list's items and its highlight; the entry's text.
    w.find("fruitBasket").first()->setSelection(2);
    w.form->setActive(w.find("fruit"));
    w.form->typeText("Äpfel");
    QAccessibleInterface* list = w.find(QAccessible::List, "Fruit basket");
    ASSERT_EQ(list->childCount(), 3);
    QStringList items;
    for (int i = 0; i < list->childCount(); ++i) items << told(list->child(i));
    EXPECT_EQ(items, QStringList({"Apples", "Bananas [selected]", "Oranges"}));
    EXPECT_EQ(list->child(1)->parent(), list);
    EXPECT_EQ(told(w.find(QAccessible::EditableText, "Fruit")), "Fruit = Äpfel");
    EXPECT_TRUE(w.find(QAccessible::EditableText, "Fruit")->state().focused);
    QAccessibleTextInterface* text = w.find(QAccessible::EditableText, "Fruit")->textInterface();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text(0, text->characterCount()), "Äpfel");
    EXPECT_EQ(text->cursorPosition(), 5) << "characters, not the entry's bytes";
    text->setSelection(0, 1, 3);
    EXPECT_EQ(w.find("fruit").selectedEntryText(), "pf");

    // The caption names the field and stands in a label relation to it, both ways.
    QAccessibleInterface* caption = w.find(QAccessible::StaticText, "Fruit:");
    ASSERT_NE(caption, nullptr);
    const auto labels = w.find(QAccessible::EditableText, "Fruit")->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first, caption);
    const auto labelled = caption->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.front().first, w.find(QAccessible::EditableText, "Fruit"));

    // The odometer reads what its wheels show: the reading within its range, rolled over past the top.
    QAccessibleValueInterface* odometer = w.find(QAccessible::StaticText, "Odometer")->valueInterface();
    ASSERT_NE(odometer, nullptr);
    EXPECT_EQ(odometer->maximumValue().toInt(), 99999);
    w.form->invoke(w.find("odometerControl"), "setNewReading", {Value(100042)});
    EXPECT_EQ(odometer->currentValue().toInt(), 42);
    odometer->setCurrentValue(7);
    EXPECT_EQ(w.form->invoke(w.find("odometerControl"), "getReading", {}).asLongInt(), 100042) << "read-only";

    // The title's white shadow under the black title is not read a second time.
    int titles = 0;
    for (int i = 0; i < w.root()->childCount(); ++i) titles += w.root()->child(i)->text(QAccessible::Name) == "Object Control Samples";
    EXPECT_EQ(titles, 1);

    // The Reset key belongs to the odometer and is pressed as a click presses it.
    QAccessibleInterface* reset = w.find(QAccessible::Button, "Reset");
    EXPECT_EQ(reset->parent(), w.find(QAccessible::StaticText, "Odometer"));
    ASSERT_NE(reset->actionInterface(), nullptr);
    reset->actionInterface()->doAction(QAccessibleActionInterface::pressAction());
    EXPECT_EQ(w.form->invoke(w.find("odometerControl"), "getReading", {}).asLongInt(), 0);
}

// A value a control declares settable is set through its own method,
// clamped into its range and to its step, and reads as a slider; one it
// declares read-only (the meter) stays as it is.
TEST(Accessibility, AValueIsSetThroughItsOwnMethodWithinItsRangeAndStep) {
    WindowHost host;
    Form form(host, "Dial", 3000, 1500);
    Object& dial = form.page().add(Kind::Box, "dial", {300, 300, 900, 300}, Look{});
    dial.setAccessibility(Accessibility::value("Dial", "getLevel", 0, 10).settable("setLevel", 2));
    dial.declare("level", Type::SmallInt);
    dial.method("getLevel", {}, Type::SmallInt, [](Call& c) { return c.var("level"); });
    dial.method("setLevel", {{"newLevel", Type::SmallInt}}, [](Call& c) {
        c.set("level", c.arg(0));
        return Value();
    });
    form.invoke(dial, "setLevel", {Value::smallInt(4)});
    QAccessible::setActive(true);
    MainWindow window(form, host, 100);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window.view());
    ASSERT_EQ(root->childCount(), 1);
    QAccessibleInterface* node = root->child(0);
    EXPECT_EQ(node->role(), QAccessible::Slider);
    ASSERT_NE(node->valueInterface(), nullptr);
    EXPECT_EQ(node->valueInterface()->minimumStepSize().toInt(), 2);
    const struct {
        QVariant set;
        int reads;
    } rows[] = {{7, 8}, {5.2, 6}, {-3, 0}, {99, 10}, {QString("none"), 10}, {qQNaN(), 10}};
    for (const auto& r : rows) {
        node->valueInterface()->setCurrentValue(r.set);
        EXPECT_EQ(node->valueInterface()->currentValue().toInt(), r.reads) << r.set.toString().toStdString();
    }
    QAccessible::setActive(false);

    AccessibleWindow w;
    QAccessibleInterface* meter = w.find(QAccessible::ProgressBar, "Intensity meter");
    ASSERT_NE(meter, nullptr);
    meter->valueInterface()->setCurrentValue(3);
    EXPECT_EQ(meter->valueInterface()->currentValue().toInt(), 0);
}

// A form of fields and texts made here, open in its window.
struct CaptionWindow {
    WindowHost host;
    Form form{host, "Captions", 90000, 9000};
    Object& box = form.page().add(Kind::Box, "box", {0, 0, 90000, 9000});
    std::unique_ptr<MainWindow> window;

    Object& field(std::string_view name, Rect r) { return box.add(Kind::Field, name, r, textLook(TextStyle::Label, colors::Black)); }
    Object& text(std::string words, Rect r) { return addText(box, "", r, textLook(TextStyle::Label, colors::Black), std::move(words)); }
    void show() {
        QAccessible::setActive(true);
        form.open();
        window = std::make_unique<MainWindow>(form, host, 100);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    ~CaptionWindow() { QAccessible::setActive(false); }
    // The object's interface, found by where it lies on the screen.
    QAccessibleInterface* node(const Object& o) {
        const FormView& view = window->view();
        const QRect area = view.scale().covering(o.absoluteRect());
        const QRect onScreen(view.mapToGlobal(area.topLeft()), area.size());
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window->view());
        for (int i = 0; i < root->childCount(); ++i)
            if (root->child(i)->rect() == onScreen) return root->child(i);
        return nullptr;
    }
    QString nameOf(const Object& o) { return node(o) ? node(o)->text(QAccessible::Name) : "(missing)"; }
};

// Which text names which field (beside its first line or above it, at most
// a line away, the nearest, the first stored of equally near ones), and that
// the names follow the texts as they move and change.
TEST(Accessibility, CaptionsAreTheNearestTextsAndFollowTheirChanges) {
    CaptionWindow w;
    const int line = lineHeight(TextStyle::Label);
    Object& beside = w.field("beside", {2000, 100, 2000, 300});
    Object& nameText = w.text("Name:", {800, 150, 1100, line});  // 100 twips left of the first line
    Object& above = w.field("above", {2000, 1000, 2000, 300});
    w.text("Town:", {2100, 1000 - line - 50, 1100, line});
    Object& far = w.field("far", {2000, 2000, 2000, 300});
    w.text("Too far:", {2000 - 1100 - line - 1, 2000, 1100, line});
    // Equally near beside and above: the first in stored order names it.
    Object& tieBeside = w.field("tieBeside", {6000, 100, 2000, 300});
    w.text("Left first:", {4900, 100, 1070, line});
    w.text("Top second:", {6000, 100 - line - 30, 1100, line});
    Object& tieAbove = w.field("tieAbove", {6000, 1000, 2000, 300});
    w.text("Top first:", {6000, 1000 - line - 30, 1100, line});
    w.text("Left second:", {4900, 1000, 1070, line});
    // A caption far wider than a field, over a field far to its right.
    Object& underWide = w.field("underWide", {80000, 4000, 2000, 300});
    w.text("Across the page:", {100, 3000, 89000, 1000 - 20});
    // A text nearer than the caption but with nothing in view names nothing.
    Object& blank = w.field("blank", {2000, 6000, 2000, 300});
    w.text("", {1950, 6000, 40, line});
    w.text("Shown:", {800, 6000, 1100, line});
    w.show();

    const std::pair<Object*, const char*> named[] = {
        {&beside, "Name"},          {&above, "Town"},        {&far, "far"},        {&tieBeside, "Left first"},
        {&tieAbove, "Top first"}, {&underWide, "Across the page"}, {&blank, "Shown"},
    };
    for (const auto& [field, name] : named) EXPECT_EQ(w.nameOf(*field), name) << field->name();

    // The caption and its field in a label relation, both ways.
    const auto labels = w.node(beside)->relations(QAccessible::Label);
    ASSERT_EQ(labels.size(), 1);
    EXPECT_EQ(labels.front().first->text(QAccessible::Name), "Name:");
    const auto labelled = labels.front().first->relations(QAccessible::Labelled);
    ASSERT_EQ(labelled.size(), 1);
    EXPECT_EQ(labelled.front().first, w.node(beside));

    // Moved out of reach the text names nothing; moved back, and with other words, it names the field again.
    nameText.setRect({100, 150, 1100, line});
    EXPECT_EQ(w.nameOf(beside), "beside");
    EXPECT_TRUE(w.node(beside)->relations(QAccessible::Label).isEmpty());
    nameText.setRect({800, 150, 1100, line});
    nameText.setText("Surname:");
    EXPECT_EQ(w.nameOf(beside), "Surname");
    nameText.setVisible(false);
    EXPECT_EQ(w.nameOf(beside), "beside");
}

std::vector<std::pair<QAccessible::Event, QString>> g_events;

TEST(Accessibility, AFlipOfTheSwitchIsAnnounced) {
    AccessibleWindow w;
    QAccessibleInterface* lights = w.find(QAccessible::Button, "Light Switch");
    ASSERT_NE(lights, nullptr);
    g_events.clear();
    setAnnouncementListener([](QAccessibleEvent* e) { g_events.emplace_back(e->type(), told(e->accessibleInterface())); });
    const Rect knob = w.find("testOnSwitch").absoluteRect();
    QTest::mouseClick(&w.window.view(), Qt::LeftButton, {}, w.window.view().scale().covering(knob).center());
    for (int i = 0; i < 50 && g_events.empty(); ++i) QTest::qWait(10);
    setAnnouncementListener(nullptr);
    const auto has = [](QAccessible::Event type, const QString& what) {
        return std::find(g_events.begin(), g_events.end(), std::pair(type, what)) != g_events.end();
    };
    EXPECT_TRUE(has(QAccessible::StateChanged, "Light Switch = off")) << g_events.size();
    EXPECT_EQ(told(lights), "Light Switch = off");
}

// A removal from a list is told as the rows that went: each later row is the
// same object as before under its new place, telling the same words, and
// only a row whose words really changed announces a new name.
TEST(Accessibility, AListRemovalMovesTheLaterRowsWithoutRenamingThem) {
    AccessibleWindow w;
    Object& list = *w.find("fruitBasket").first();
    std::vector<std::string> items;
    for (int i = 0; i < 200; ++i) items.push_back("item " + std::to_string(i));
    list.setItems(items);
    QTest::qWait(20);
    QAccessibleInterface* rows = w.find(QAccessible::List, "Fruit basket");
    ASSERT_EQ(rows->childCount(), int(items.size()));
    QAccessibleInterface* second = rows->child(1);
    QAccessibleInterface* last = rows->child(rows->childCount() - 1);
    const QString secondWords = told(second), lastWords = told(last);
    const auto namesTold = [&](const std::function<void()>& act) {
        g_events.clear();
        setAnnouncementListener([](QAccessibleEvent* e) { g_events.emplace_back(e->type(), told(e->accessibleInterface())); });
        act();
        QTest::qWait(50);
        setAnnouncementListener(nullptr);
        QStringList names;
        for (const auto& [type, what] : g_events)
            if (type == QAccessible::NameChanged) names << what;
        return names;
    };
    EXPECT_EQ(namesTold([&] {
                  list.setSelection(1);
                  list.removeSelectedItem();
              }),
              QStringList());
    ASSERT_EQ(rows->childCount(), int(items.size()) - 1);
    EXPECT_EQ(rows->child(0), second);
    EXPECT_EQ(told(second).section(' ', 0, 1), secondWords.section(' ', 0, 1));
    EXPECT_EQ(rows->child(rows->childCount() - 1), last);
    EXPECT_EQ(told(last), lastWords);
    // A row given new words is the one renamed.
    EXPECT_EQ(namesTold([&] {
                  list.setSelection(3);
                  list.setSelectedText("pears");
              }),
              QStringList({"pears [selected]"}));
    EXPECT_EQ(told(rows->child(0)).section(' ', 0, 1), secondWords.section(' ', 0, 1));
}

// An entry's text is read again only when the entry changed: each keystroke
// is announced with the text it leaves, and a burst elsewhere announces
// nothing of the entry.
TEST(Accessibility, TypingIsAnnouncedAndABurstElsewhereLeavesTheEntryAlone) {
    AccessibleWindow w;
    Object& fruit = w.find("fruit");
    QTest::mouseClick(&w.window.view(), Qt::LeftButton, {}, w.window.view().scale().covering(fruit.absoluteRect()).center());
    ASSERT_EQ(&w.form->active(), &fruit);
    const auto valuesTold = [&](const std::function<void()>& act) {
        g_events.clear();
        setAnnouncementListener([](QAccessibleEvent* e) { g_events.emplace_back(e->type(), told(e->accessibleInterface())); });
        act();
        QTest::qWait(50);
        setAnnouncementListener(nullptr);
        // A change of value is told by the event of its kind: a value's, a toggle's state, an entry's text.
        static const QAccessible::Event changes[] = {QAccessible::ValueChanged, QAccessible::StateChanged,
                                                     QAccessible::TextInserted, QAccessible::TextRemoved,
                                                     QAccessible::TextUpdated};
        QStringList values;
        for (const auto& [type, what] : g_events)
            if (std::find(std::begin(changes), std::end(changes), type) != std::end(changes)) values << what;
        return values;
    };
    QStringList typed;
    for (const QString& text : {QString("K"), QString("Ki")}) {
        typed += valuesTold([&] { QTest::keyClick(&w.window.view(), text.back().toLatin1()); });
        ASSERT_FALSE(typed.isEmpty()) << "no value change told for " << text.toStdString();
        EXPECT_TRUE(typed.last().endsWith(" = " + text)) << typed.join(" | ").toStdString();
    }
    const QStringList elsewhere = valuesTold([&] {
        const Rect knob = w.find("testOnSwitch").absoluteRect();
        QTest::mouseClick(&w.window.view(), Qt::LeftButton, {}, w.window.view().scale().covering(knob).center());
    });
    EXPECT_TRUE(elsewhere.contains("Light Switch = off")) << elsewhere.join(" | ").toStdString();
    EXPECT_TRUE(elsewhere.filter(" = Ki").isEmpty()) << elsewhere.join(" | ").toStdString();
    fruit.setValue(Value("Kiwis"));  // written by code, as a method would
    EXPECT_TRUE(valuesTold([] {}).join(" | ").endsWith(" = Kiwis"));
}

}  // namespace
}  // namespace tabulon::desktop

namespace tabulon::desktop {
namespace {

// The text around an offset, by the unit a client asks for, from any offset
// a client may send: clamped into the text, never a wait.
TEST(Accessibility, TextAroundAnyOffsetIsClampedIntoTheText) {
    AccessibleWindow w;
    w.find("fruit").setValue(Value("Kiwi pie"));
    QAccessibleTextInterface* text = w.find(QAccessible::EditableText, "Fruit")->textInterface();
    ASSERT_NE(text, nullptr);
    const struct {
        int offset;
        QAccessible::TextBoundaryType unit;
        const char* at;
        int start, end;
        const char* after;
    } rows[] = {
        {0, QAccessible::CharBoundary, "K", 0, 1, "i"},
        {2, QAccessible::WordBoundary, "Kiwi", 0, 4, " "},
        {4, QAccessible::WordBoundary, " ", 4, 5, "pie"},
        {8, QAccessible::WordBoundary, "pie", 5, 8, ""},
        {-1, QAccessible::WordBoundary, "pie", 5, 8, ""},  // -1: the end
        {INT_MAX, QAccessible::WordBoundary, "pie", 5, 8, ""},
        {INT_MIN, QAccessible::WordBoundary, "Kiwi", 0, 4, " "},
        {INT_MIN, QAccessible::CharBoundary, "K", 0, 1, "i"},
        {3, QAccessible::LineBoundary, "Kiwi pie", 0, 8, ""},
        {INT_MAX, QAccessible::NoBoundary, "Kiwi pie", 0, 8, ""},
    };
    for (const auto& r : rows) {
        int start = -2, end = -2;
        EXPECT_EQ(text->textAtOffset(r.offset, r.unit, &start, &end), r.at) << r.offset << " " << r.unit;
        EXPECT_EQ(std::pair(start, end), std::pair(r.start, r.end)) << r.offset << " " << r.unit;
        EXPECT_EQ(text->textAfterOffset(r.offset, r.unit, &start, &end), r.after) << r.offset << " " << r.unit;
    }
    int start = -2, end = -2;
    EXPECT_EQ(text->textBeforeOffset(5, QAccessible::WordBoundary, &start, &end), " ");
    EXPECT_EQ(text->textBeforeOffset(INT_MIN, QAccessible::WordBoundary, &start, &end), "");
    EXPECT_EQ(text->text(INT_MIN, INT_MAX), "Kiwi pie");
    EXPECT_EQ(text->text(6, 2), "");
}

// The tree's nodes that Tab reaches, in the order Tab reaches them: the
// node that has the focus after each Tab, from the form's first tab stop
// round to its last.
std::vector<QAccessibleInterface*> nodesTabReaches(Form& form, QAccessibleInterface* root) {
    const std::vector<Object*> stops = form.tabStops();
    std::vector<QAccessibleInterface*> out;
    if (stops.empty()) return out;
    for (std::size_t i = 0; i <= stops.size() && form.keyFocus() != stops.front(); ++i) form.key(Key::Tab);
    for (Object* stop : stops) {
        EXPECT_EQ(form.keyFocus(), stop) << "Tab walks the form's tab stops";
        QAccessibleInterface* focused = root->focusChild();
        EXPECT_NE(focused, nullptr) << stop->name();
        if (focused && (out.empty() || out.back() != focused)) out.push_back(focused);
        form.key(Key::Tab);
    }
    return out;
}

// Every node under `from`, depth first, as a screen reader's "next object" visits them.
void depthFirst(QAccessibleInterface* from, std::vector<QAccessibleInterface*>& out) {
    for (int i = 0; i < from->childCount(); ++i) {
        QAccessibleInterface* c = from->child(i);
        out.push_back(c);
        depthFirst(c, out);
    }
}

// A screen reader going from object to object meets the controls in the
// order Tab takes them, on the samples page and on a form made for a table
// (a column of fields beside the navigator, texts between them).
TEST(Accessibility, TheTreeReadsInTheOrderTabTakes) {
    QAccessible::setActive(true);
    QTemporaryDir dir;
    const std::string db = dir.filePath("t.db").toStdString();
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(h,
                           "CREATE TABLE customers (customer_id INTEGER PRIMARY KEY, name TEXT, city TEXT, "
                           "is_active BOOLEAN, notes TEXT, balance REAL);"
                           "INSERT INTO customers VALUES (1, 'Ann', 'Oslo', 1, 'a note', 2.5);",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(h);
    const struct {
        const char* name;
        std::function<std::unique_ptr<Form>(Host&)> build;
    } forms[] = {
        {"samples", [](Host& host) { return buildSamplesForm(host); }},
        {"table", [&](Host& host) {
             FormSource s;
             s.table = "customers";
             s.database = db;
             return buildForm(s, host);
         }},
    };
    for (const auto& f : forms) {
        SCOPED_TRACE(f.name);
        WindowHost host;
        host.setMuted(true);
        std::unique_ptr<Form> form = f.build(host);
        form->open();
        MainWindow window(*form, host, 100);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&window.view());
        const std::vector<QAccessibleInterface*> tabbed = nodesTabReaches(*form, root);
        ASSERT_GT(tabbed.size(), 1u);
        std::vector<QAccessibleInterface*> all, read;
        depthFirst(root, all);
        for (QAccessibleInterface* i : all)
            if (std::find(tabbed.begin(), tabbed.end(), i) != tabbed.end()) read.push_back(i);
        QStringList tabNames, readNames;
        for (QAccessibleInterface* i : tabbed) tabNames << i->text(QAccessible::Name);
        for (QAccessibleInterface* i : read) readNames << i->text(QAccessible::Name);
        EXPECT_EQ(readNames.join(" | ").toStdString(), tabNames.join(" | ").toStdString());
        EXPECT_EQ(read, tabbed);
    }
    QAccessible::setActive(false);
}

}  // namespace
}  // namespace tabulon::desktop
