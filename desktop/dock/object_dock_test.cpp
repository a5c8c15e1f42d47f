// The inspector beside the samples form: the object tree, a known control's
// methods with their signatures, places and source text carried in the
// program, live values, and the outline of the selected object.

#include <QHeaderView>
#include <QPlainTextEdit>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QTreeWidgetItemIterator>
#include <QTemporaryDir>
#include <fstream>

#include "desktop/window/form_windows.h"
#include "desktop/window/main_window.h"
#include "desktop/dock/method_listing.h"
#include "desktop/window/window_host.h"
#include "form/sample_table.h"
#include "form/catalogue_form.h"
#include "form/samples_form.h"
#include "desktop/testing/menu_action.h"
#include "desktop/testing/samples_window.h"

namespace tabulon::desktop {
namespace {

struct InspectedWindow : testing::SamplesWindow {
    InspectedWindow() : SamplesWindow(testing::Sound::Muted, {}, testing::Dock::Inspector) {}
    Inspector& inspector() { return window.inspector(); }
    // The value the details show for `key`.
    QString detail(const QString& key) {
        const auto found = inspector().details().findItems(key, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return found.isEmpty() ? QString("(no row %1)").arg(key) : found.front()->text(1);
    }
    // Where the method picked is written, as the pane about it says.
    QString definedAt() {
        const QStringList lines = inspector().about().toPlainText().split('\n').filter(QRegularExpression("^Defined at "));
        return lines.isEmpty() ? QString() : lines.front().mid(int(qstrlen("Defined at ")));
    }
    // Each method of the selected object and the file it is written in, picking each in turn.
    QStringList methodRows() {
        QStringList rows;
        QTreeWidget& m = inspector().methods();
        for (int i = 0; i < m.topLevelItemCount(); ++i) {
            m.setCurrentItem(m.topLevelItem(i));
            rows << m.topLevelItem(i)->text(0) + " @ " + definedAt().section(':', 0, 0);
        }
        return rows;
    }
    void pickMethod(const QString& signature) {
        const auto found = inspector().methods().findItems(signature, Qt::MatchExactly, 0);
        ASSERT_FALSE(found.isEmpty()) << signature.toStdString();
        inspector().methods().setCurrentItem(found.front());
    }
};

// A pasted control reads as the catalogue names it, then as its kind.
QString controlTitle(std::string_view kind, const char* made) {
    return QString::fromUtf8(findSample(kind)->entry.name) + " (" + made + ")";
}

TEST(InspectorWindow, TheTreeHoldsEveryObjectByKindAndName) {
    InspectedWindow w;
    QTreeWidget& tree = w.inspector().objects();
    const QStringList titles = {"Page", "Box testModeSwitch", "Box testOnSwitch", controlTitle("indicatorButton", "Button"),
                                "Field fruitBasket", "List at 30, 30", controlTitle("lightSwitch", "Box"),
                                controlTitle("odometer", "Box"), controlTitle("fruitBasket", "Box"), "Text digit0",
                                "Box ACME", "Text \"Turn the lights!\""};
    for (const QString& title : titles)
        EXPECT_FALSE(tree.findItems(title, Qt::MatchExactly | Qt::MatchRecursive).isEmpty()) << title.toStdString();
    // Picking a row selects its object and outlines it.
    tree.setCurrentItem(tree.findItems("Box resetButton", Qt::MatchExactly | Qt::MatchRecursive).front());
    EXPECT_EQ(w.inspector().selected(), &w.find("resetButton"));
    EXPECT_EQ(w.window.view().outlined(), &w.find("resetButton"));
}

// The tree is made when the dock first shows, not with the window: what
// changed before that, and while the dock was hidden, shows when it opens.
TEST(InspectorWindow, TheTreeShowsTheFormAsItIsWhenTheDockOpens) {
    testing::SamplesWindow w(testing::Sound::Muted);
    // An unnamed text, which the tree names by its words.
    std::function<Object*(Object&)> unnamedText = [&](Object& o) -> Object* {
        if (o.kind() == Kind::Text && o.name().empty()) return &o;
        for (const auto& c : o.children())
            if (Object* t = unnamedText(*c)) return t;
        return nullptr;
    };
    ASSERT_NE(unnamedText(w.form->page()), nullptr);
    Object& text = *unnamedText(w.form->page());
    const auto rowOf = [&](const Object& o) {
        return w.window.inspector().objects().findItems(objectTitle(o), Qt::MatchExactly | Qt::MatchRecursive);
    };
    for (const char* words : {"Before the dock opened", "While the dock was hidden"}) {
        text.setText(words);
        w.window.showInspector(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&w.window.inspector()));
        EXPECT_EQ(rowOf(text).size(), 1) << words;
        w.window.showInspector(false);
    }
    EXPECT_EQ(rowOf(w.find("testOnSwitch")).size(), 1);
    EXPECT_EQ(w.window.inspector().selected(), &w.form->page());
}

TEST(InspectorWindow, TheSwitchPanelShowsItsMethodsWhereTheyAreWrittenAndTheirSource) {
    InspectedWindow w;
    w.inspector().select(w.find("testModeSwitch").container());
    EXPECT_EQ(w.methodRows(), QStringList({"getState(): Logical @ samples/switch/light_switch.cpp",
                                           "toggleSwitch(newState: Logical) @ samples/switch/light_switch.cpp",
                                           "onSwitchOn() @ samples/switch/light_switch.cpp",
                                           "onSwitchOff() @ samples/switch/light_switch.cpp"}));
    w.pickMethod("toggleSwitch(newState: Logical)");
    const QString source = w.inspector().source().toPlainText();
    EXPECT_TRUE(source.startsWith("panel.method(\"toggleSwitch\", {{\"newState\", Type::Logical}}, [](Call& c) {\n"))
        << source.toStdString();
    EXPECT_TRUE(source.contains("    c.call(newState ? \"onSwitchOn\" : \"onSwitchOff\");\n")) << source.toStdString();
    EXPECT_TRUE(source.endsWith("});")) << source.toStdString();
    EXPECT_FALSE(source.contains("onSwitchOn\", [](")) << "the next method is not part of it";
    // The line recorded is the one the text starts on in the carried file.
    const QString at = w.definedAt();
    const SourceFile file = carriedSource(at.section(':', 0, 0).toStdString());
    EXPECT_EQ(file.text.split('\n').at(at.section(':', 1).toInt() - 1).trimmed(), source.section('\n', 0, 0));
}

TEST(InspectorWindow, AHandlerWrittenAsAFunctionIsShownAfterItsBinding) {
    InspectedWindow w;
    w.inspector().select(w.find("digit0").container());
    w.pickMethod("setDigit(i: SmallInt)");
    const QString source = w.inspector().source().toPlainText();
    EXPECT_TRUE(source.startsWith("strip.method(\"setDigit\", {{\"i\", Type::SmallInt}}, setDigit);\n\n"))
        << source.toStdString();
    EXPECT_TRUE(source.contains("Value setDigit(Call& c) {")) << source.toStdString();
    EXPECT_TRUE(source.contains("wheel.setTopLine(line);")) << source.toStdString();
}

TEST(InspectorWindow, ValuesFollowTheFormAndCtrlOverAnObjectSelectsIt) {
    InspectedWindow w;
    Object& counter = w.find("odometerControl");
    w.inspector().select(&counter);
    EXPECT_EQ(w.detail("reading: LongInt"), "0");
    w.form->invoke(counter, "setNewReading", {Value(4711)});
    for (int i = 0; i < 100 && w.detail("reading: LongInt") != "4711"; ++i) QTest::qWait(20);
    EXPECT_EQ(w.detail("reading: LongInt"), "4711") << "read again a moment after the change";

    // A variable written with nothing redrawn shows too, a moment later.
    Object& acme = w.find("ACME");
    w.inspector().select(&acme);
    acme.ownVariable(intern("oldIntensity"))->value = Value::smallInt(7);
    for (int i = 0; i < 100 && w.detail("oldIntensity: SmallInt") != "7"; ++i) QTest::qWait(20);
    EXPECT_EQ(w.detail("oldIntensity: SmallInt"), "7");
    w.inspector().select(&counter);

    Object& on = w.find("testOnSwitch");
    QTest::mouseMove(&w.window.view(), w.window.view().scale().covering(on.absoluteRect()).center());
    EXPECT_EQ(w.inspector().selected(), &counter) << "no Ctrl, no change";
    QMouseEvent move(QEvent::MouseMove, QPointF(w.window.view().scale().covering(on.absoluteRect()).center()),
                     QPointF(), Qt::NoButton, Qt::NoButton, Qt::ControlModifier);
    QApplication::sendEvent(&w.window.view(), &move);
    EXPECT_EQ(w.inspector().selected(), &on);
    EXPECT_EQ(w.detail("color"), "DarkGreen");
    EXPECT_EQ(w.methodRows(), QStringList({"mouseDown() @ samples/switch/light_switch.cpp"}));
}

TEST(InspectorWindow, WhetherItShowsIsRememberedAndTheDocksCloseButtonCounts) {
    auto inspectorAction = [](MainWindow& w) { return testing::menuAction(w, "&Inspector"); };
    {
        InspectedWindow w;
        w.window.showInspector(false);
        ASSERT_NE(inspectorAction(w.window), nullptr);
        inspectorAction(w.window)->trigger();
        EXPECT_TRUE(w.inspector().isVisible());
        w.window.close();  // the dock hides with the window: that is no choice of the user's
    }
    {
        WindowHost host;
        auto form = buildSamplesForm(host);
        MainWindow again(*form, host, 100);
        again.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&again));
        EXPECT_TRUE(again.inspector().isVisible());
        EXPECT_TRUE(inspectorAction(again)->isChecked());
        again.inspector().close();  // its own close button
        EXPECT_FALSE(inspectorAction(again)->isChecked());
    }
    WindowHost host;
    auto form = buildSamplesForm(host);
    MainWindow third(*form, host, 100);
    third.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&third));
    EXPECT_FALSE(third.inspector().isVisible());
}

// The inspector for reading: F6 moves the keys between the form and the
// tree, the source wraps at the pane's width, and at 100 % the window is no
// taller than the form needs (no grey bands above and below it).
TEST(InspectorWindow, ReadsFromTheKeyboardWrapsAndLeavesNoBands) {
    InspectedWindow w;
    QAction* pane = nullptr;
    for (QAction* a : w.window.findChildren<QAction*>())
        if (a->shortcut() == QKeySequence(Qt::Key_F6)) pane = a;
    ASSERT_NE(pane, nullptr);
    w.view().setFocus();
    pane->trigger();
    EXPECT_TRUE(w.inspector().objects().hasFocus());
    pane->trigger();
    EXPECT_TRUE(w.view().hasFocus());

    EXPECT_EQ(w.inspector().source().lineWrapMode(), QPlainTextEdit::WidgetWidth);
    w.inspector().select(w.find("testModeSwitch").container());

    // At the zoom in force (100 % where the screen is wide enough for the form and the inspector).
    QTest::qWait(20);
    // What the form is seen through (less a scroll bar where the window is narrower than the form).
    const QWidget& seen = *qobject_cast<QScrollArea*>(w.window.centralWidget())->viewport();
    EXPECT_EQ(seen.height(), w.view().height()) << "grey bands above and below the form at " << w.view().zoom() << " %";
}


// What of a tree's columns does not show at its width, one line a fault: a
// column narrower than its widest row, the columns together wider than the
// pane, and in a column whose rows wrap (`wraps`), a row too low for its
// text wrapped at the column's width or a word wider than that.
QString cutColumns(QTreeWidget& tree, int wraps = -1) {
    // What the widest row of a column takes (public as an item view's).
    const auto needs = [&](int c) { return static_cast<QAbstractItemView&>(tree).sizeHintForColumn(c); };
    QStringList cut;
    for (int c = 0; c < tree.columnCount(); ++c)
        if (c != wraps && tree.header()->sectionSize(c) < needs(c))
            cut << QString("%1 is %2 of %3 px").arg(tree.headerItem()->text(c)).arg(tree.header()->sectionSize(c)).arg(needs(c));
    if (tree.header()->length() > tree.viewport()->width())
        cut << QString("the columns take %1 of %2 px").arg(tree.header()->length()).arg(tree.viewport()->width());
    if (wraps >= 0) {
        const QFontMetrics fm(tree.font());
        // The room a row's text has: the column less the item's margins (and a tree's indentation).
        const int margins = 2 * (tree.style()->pixelMetric(QStyle::PM_FocusFrameHMargin) + 1);
        for (QTreeWidgetItemIterator it(&tree); *it; ++it) {
            int depth = 0;
            for (const QTreeWidgetItem* p = (*it)->parent(); p; p = p->parent()) ++depth;
            const int indent = wraps == 0 ? tree.indentation() * (depth + (tree.rootIsDecorated() ? 1 : 0)) : 0;
            const int room = tree.header()->sectionSize(wraps) - indent - margins;
            const QString text = (*it)->text(wraps);
            for (const QString& word : text.split(QRegularExpression("\\s+")))
                if (fm.horizontalAdvance(word) > room) cut << QString("the word %1 is wider than %2 px").arg(word).arg(room);
            const int high = fm.boundingRect(QRect(0, 0, room, 100000), Qt::TextWordWrap, text).height();
            if (tree.visualItemRect(*it).height() < high)
                cut << QString("%1 takes %2 px, its row %3").arg(text).arg(high).arg(tree.visualItemRect(*it).height());
        }
    }
    return cut.join("; ");
}

std::vector<const Object*> everyObject(const Object& o) {
    std::vector<const Object*> all{&o};
    for (const auto& c : o.children())
        for (const Object* d : everyObject(*c)) all.push_back(d);
    return all;
}

// At the dock's width as the window opens, for every object of the built-in
// forms: no column of the details or of the method list is cut, and each
// method reads with the place it is written (whole, wrapped at the pane's
// width), its source, and the usage text of the control it belongs to as
// the table of samples gives it.
void readsWholeAtTheDocksWidth(MainWindow& window, const Form& form) {
    window.showInspector(true);
    Inspector& inspector = window.inspector();
    QTest::qWait(20);
    int methods = 0;
    for (const Object* o : everyObject(form.page())) {
        inspector.select(o);
        const std::string title = objectTitle(*o).toStdString();
        EXPECT_EQ(cutColumns(inspector.details(), 1).toStdString(), "") << title;
        EXPECT_EQ(cutColumns(inspector.methods(), 0).toStdString(), "") << title;
        QTreeWidget& list = inspector.methods();
        for (int i = 0; i < list.topLevelItemCount(); ++i, ++methods) {
            list.setCurrentItem(list.topLevelItem(i));
            const Method& m = o->methods()[static_cast<std::size_t>(i)].second;
            const QString about = inspector.about().toPlainText();
            const QString place = QString("%1:%2").arg(carriedSource(m.file).path).arg(m.line);
            EXPECT_TRUE(about.contains("\nDefined at " + place + '\n') || about.endsWith("\nDefined at " + place))
                << title << ' ' << m.name << ": " << about.toStdString();
            EXPECT_EQ(inspector.about().horizontalScrollBar()->maximum(), 0) << title << ' ' << m.name;
            if (const Sample* sample = pastedSample(*o))
                EXPECT_TRUE(about.contains(QString::fromUtf8(sample->entry.usage))) << title << ' ' << m.name;
            else
                EXPECT_FALSE(about.contains("from the catalogue")) << title << ' ' << m.name;
            EXPECT_TRUE(inspector.source().toPlainText().contains(QString::fromStdString(m.name)))
                << title << ' ' << m.name << ": " << inspector.source().toPlainText().toStdString();
        }
    }
    EXPECT_GT(methods, 0);
}

TEST(InspectorWindow, TheSamplesPageReadsWholeAtTheDocksWidth) {
    InspectedWindow w;
    readsWholeAtTheDocksWidth(w.window, *w.form);
}

TEST(InspectorWindow, TheCatalogueReadsWholeAtTheDocksWidth) {
    QTemporaryDir dir;
    WindowHost host;
    auto form = buildCatalogueForm(host, dir.filePath("catalogue.db").toStdString());
    MainWindow window(*form, host, 100);
    form->open();
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    readsWholeAtTheDocksWidth(window, *form);
}

// A form file's own method tells its language and, on a paste, what it
// replaced; an object of no control has no usage to show.
TEST(InspectorWindow, AFormFilesMethodsTellTheirLanguageAndWhatTheyReplace) {
    QTemporaryDir dir;
    const std::string path = dir.filePath("rooms.tform").toStdString();
    std::ofstream(path) << R"(title = "Rooms"
size = [4800, 3000]
objects = [
  { kind = "box", name = "hall", at = [120, 120], size = [2000, 1500], fill = "Grey", methods = { open = 'message("hall")' } },
  { paste = "lightSwitch", name = "porch", at = [2400, 120], methods = { onSwitchOn = 'message("on")' } },
]
)";
    FormWindows windows({std::nullopt, 1, 100});
    FormSource source;
    source.file = path;
    MainWindow& w = windows.open(source);
    Form& form = *w.view().form();
    w.showInspector(true);
    Inspector& inspector = w.inspector();

    inspector.select(form.resolve(form.page(), "hall"));
    ASSERT_EQ(inspector.methods().topLevelItemCount(), 1);
    EXPECT_EQ(inspector.methods().topLevelItem(0)->text(1), "event, Lua");
    EXPECT_EQ(inspector.about().toPlainText(), QString("Event method, in Lua\nDefined at %1:4").arg(QString::fromStdString(path)));
    EXPECT_EQ(inspector.source().toPlainText(), "message(\"hall\")");

    Object& porch = *form.resolve(form.page(), "porch");
    inspector.select(&porch);
    const auto found = inspector.methods().findItems("onSwitchOn()", Qt::MatchExactly, 0);
    ASSERT_EQ(found.size(), 1);
    inspector.methods().setCurrentItem(found.front());
    EXPECT_EQ(found.front()->text(1), "custom, Lua, replaces C++");
    const QStringList about = inspector.about().toPlainText().split('\n');
    ASSERT_GE(about.size(), 3);
    EXPECT_EQ(about[1], QString("Defined at %1:5").arg(QString::fromStdString(path)));
    EXPECT_TRUE(about[2].startsWith("Replaces the C++ method defined at samples/switch/light_switch.cpp:")) << about[2].toStdString();
    EXPECT_EQ(about.back(), QString::fromUtf8(findSample("lightSwitch")->entry.usage));
}

}  // namespace
}  // namespace tabulon::desktop
