// Every design action by the keys alone, as a person without a mouse takes
// them: F6 to the palette and Enter to insert, Tab to select, arrows to move
// and size, and on through the inspector's panes to the method editor. Each
// key goes to the widget that has the focus, as the keyboard's do.

#include <QApplication>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "desktop/design/method_editor.h"
#include "desktop/dock/object_dock.h"
#include "desktop/testing/design_window.h"

namespace tabulon::desktop {
namespace {

constexpr char kDesk[] = R"(title = "Desk"
size = [6000, 3000]
objects = [
  { kind = "box", name = "tray", at = [300, 300], size = [2400, 1500], fill = "White" },
  { kind = "button", name = "go", at = [3300, 300], size = [1200, 405], label = "Go" },
]
)";

void key(int k, Qt::KeyboardModifiers m = {}) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr) << "no widget has the keys";
    QTest::keyClick(focus, Qt::Key(k), m);
}

// Presses `k` until `reached` holds, at most `most` times.
bool keyUntil(int k, const std::function<bool()>& reached, int most, Qt::KeyboardModifiers m = {}) {
    for (int i = 0; i < most && !reached(); ++i) key(k, m);
    return reached();
}

const ObjectEntry& objectAt(const DesignSession& s, const ItemPath& p) { return std::get<ObjectEntry>(s.item(p).what); }

TEST(DesignKeys, InsertSelectMoveSizeAndWriteAMethodWithNoMouse) {
    testing::DesignWindow w(kDesk);
    QWidget* view = w.controls().designView();
    // The window has the keyboard, as the one the user works in.
    w.window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(w.window));
    ASSERT_EQ(QApplication::focusWidget(), view) << "design mode starts with the keys in the design view";
    ASSERT_TRUE(w.window->inspector().isVisible()) << "design mode opens the inspector with its property sheet";
    QWidget* palette = &w.controls().palette()->list();
    const int panes = 3;  // the design view, the palette, the inspector

    // F6 to the palette; the arrows to the field's entry; Enter inserts one.
    ASSERT_TRUE(keyUntil(Qt::Key_F6, [&] { return QApplication::focusWidget() == palette; }, panes));
    const auto entries = paletteEntries();
    const auto field = std::find_if(entries.begin(), entries.end(), [](const PaletteEntry& e) { return e.kind == "field"; });
    ASSERT_NE(field, entries.end());
    auto& list = w.controls().palette()->list();
    key(Qt::Key_Home);
    ASSERT_TRUE(keyUntil(Qt::Key_Down, [&] { return list.currentRow() == int(field - entries.begin()); }, int(entries.size())));
    key(Qt::Key_Return);
    EXPECT_EQ(w.session().undoStep(), "Insert Field");
    ASSERT_EQ(w.session().selection().size(), 1u);
    const std::string made = w.session().describe(w.session().selection().front());

    // Back to the view: Right moves the new field a grid step, Shift+Right widens it by one.
    ASSERT_TRUE(keyUntil(Qt::Key_F6, [&] { return QApplication::focusWidget() == view; }, panes));
    const ItemPath item = w.session().find(made);
    const Rect was = objectAt(w.session(), item).rect;
    key(Qt::Key_Right);
    key(Qt::Key_Right, Qt::ShiftModifier);
    const Rect now = objectAt(w.session(), w.session().find(made)).rect;
    EXPECT_EQ(now.x, was.x + w.design().grid());
    EXPECT_EQ(now.w, was.w + w.design().grid());
    EXPECT_EQ(now.y, was.y);

    // Tab selects each object in turn: to the button.
    const auto selected = [&](const char* name) {
        return w.session().selection().size() == 1 && w.session().selection().front() == w.session().find(name);
    };
    ASSERT_TRUE(keyUntil(Qt::Key_Tab, [&] { return selected("go"); }, int(w.design().storedOrder().size())));

    // F6 to the inspector, Tab through its panes to the method editor's list,
    // the arrows to the button's push, Tab into its source, and Ctrl+Enter.
    auto* editor = w.window->findChild<MethodEditor*>("methodEditor");
    ASSERT_NE(editor, nullptr);
    QWidget* tree = &w.window->inspector().objects();
    ASSERT_TRUE(keyUntil(Qt::Key_F6, [&] { return QApplication::focusWidget() == tree; }, panes));
    EXPECT_TRUE(selected("go")) << "reaching the inspector keeps the selection";
    ASSERT_TRUE(keyUntil(Qt::Key_Tab, [&] { return QApplication::focusWidget() == &editor->methods(); }, 8));
    key(Qt::Key_Home);
    ASSERT_TRUE(keyUntil(Qt::Key_Down, [&] { return editor->method() == "pushButton"; }, editor->methods().count()));
    key(Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), &editor->source());
    QTest::keyClicks(&editor->source(), "sound(440, 20)");
    key(Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(w.session().undoStep(), "Method pushButton");
    const MethodTable& methods = objectAt(w.session(), w.session().find("go")).methods;
    ASSERT_EQ(methods.methods.size(), 1u);
    EXPECT_EQ(methods.methods.front().body, "sound(440, 20)");
}

}  // namespace
}  // namespace tabulon::desktop
