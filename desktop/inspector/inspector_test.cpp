// The inspector beside the samples form: the object tree, a known control's
// methods with their signatures, places and source text carried in the
// program, live values, and the outline of the selected object.

#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "desktop/window/main_window.h"
#include "desktop/inspector/method_text.h"
#include "desktop/window/window_host.h"
#include "form/sample_table.h"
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
    QStringList methodRows() {
        QStringList rows;
        QTreeWidget& m = inspector().methods();
        for (int i = 0; i < m.topLevelItemCount(); ++i)
            rows << m.topLevelItem(i)->text(0) + " @ " + m.topLevelItem(i)->text(1).section(':', 0, 0);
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
    const QString at = w.inspector().methods().currentItem()->text(1);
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
// tree, the source wraps at the pane's width, "Defined at" shows its whole
// path as a tooltip, and at 100 % the window is no taller than the form
// needs (no grey bands above and below it).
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
    const QTreeWidgetItem* method = w.inspector().methods().topLevelItem(0);
    ASSERT_NE(method, nullptr);
    EXPECT_EQ(method->toolTip(1), method->text(1));

    // At the zoom in force (100 % where the screen is wide enough for the form and the inspector).
    QTest::qWait(20);
    // What the form is seen through (less a scroll bar where the window is narrower than the form).
    const QWidget& seen = *qobject_cast<QScrollArea*>(w.window.centralWidget())->viewport();
    EXPECT_EQ(seen.height(), w.view().height()) << "grey bands above and below the form at " << w.view().zoom() << " %";
}

}  // namespace
}  // namespace tabulon::desktop
