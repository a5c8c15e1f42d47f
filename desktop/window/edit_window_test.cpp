// Editing in the window as every editor does it, through the real keys and
// menus: Ctrl+Z and Ctrl+Shift+Z (Ctrl+Y) undo and redo typing in the field
// with the key focus, the one undo key also puts back a deleted record when
// no typing is left to undo, cut, copy and paste, a field's context menu,
// and the '*' in the title while a record holds unsaved changes.

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "desktop/window/main_window.h"
#include "desktop/testing/menu_action.h"
#include "desktop/window/window_host.h"
#include "data/record_source.h"
#include "form/catalogue_form.h"
#include "form/testing/sample_facts.h"
#include "form/testing/shared_catalogue.h"

namespace tabulon::desktop {
namespace {

using tabulon::testing::Backend;
using tabulon::testing::CatalogueDatabase;

struct EditWindow {
    CatalogueDatabase db{Backend::SQLite};
    WindowHost host;
    std::unique_ptr<Form> form;
    std::unique_ptr<MainWindow> window;
    Object* location = nullptr;

    EditWindow() {
        form = buildCatalogueForm(host, db.database());
        form->open();
        window = std::make_unique<MainWindow>(*form, host, 100);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        location = form->resolve(form->page(), "Location");
    }
    FormView& view() { return window->view(); }
    RecordSource& records() { return *RecordSource::of(form->recordCursors().front().get()); }
    void press(Qt::Key key, Qt::KeyboardModifiers mods = {}) { QTest::keyClick(&view(), key, mods); }
    void type(const char* text) { QTest::keyClicks(&view(), text); }
    QPoint centreOf(const Object& o) { return view().scale().covering(o.absoluteRect()).center(); }
    std::string value() { return location->value().asString(); }
    bool titleMarked() { return window->windowTitle().startsWith('*'); }
};

TEST(EditWindow, CtrlZAndCtrlShiftZUndoAndRedoTypingAndTheTitleMarksUnsavedChanges) {
    EditWindow w;
    const std::string asRead = w.value();
    w.press(Qt::Key_F9);
    ASSERT_TRUE(w.records().isEdit());
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.centreOf(*w.location));
    ASSERT_EQ(&w.form->active(), w.location);
    EXPECT_FALSE(w.titleMarked());

    w.press(Qt::Key_End);
    w.type(" north");
    w.press(Qt::Key_Backspace);
    EXPECT_EQ(w.value(), asRead + " nort");
    EXPECT_TRUE(w.titleMarked()) << w.window->windowTitle().toStdString();
    w.press(Qt::Key_Z, Qt::ControlModifier);  // the backspace
    EXPECT_EQ(w.value(), asRead + " north");
    w.press(Qt::Key_Z, Qt::ControlModifier);  // the typing
    EXPECT_EQ(w.value(), asRead);
    EXPECT_FALSE(w.records().dirty()) << "undone to the value as read: no change";
    EXPECT_FALSE(w.titleMarked());
    w.press(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.value(), asRead + " north");
    EXPECT_TRUE(w.titleMarked());
    w.press(Qt::Key_Z, Qt::ControlModifier);
    w.press(Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(w.value(), asRead + " north");

    // Cut, paste and Select All by their keys, each undone as one step.
    w.press(Qt::Key_A, Qt::ControlModifier);
    w.press(Qt::Key_X, Qt::ControlModifier);
    EXPECT_EQ(w.value(), "");
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), asRead + " north");
    w.press(Qt::Key_V, Qt::ControlModifier);
    w.press(Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.value(), asRead + " north" + asRead + " north");
    w.press(Qt::Key_Z, Qt::ControlModifier);
    w.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.value(), "");
    w.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.value(), asRead + " north");

    // Leaving Edit mode posts; the title loses its mark.
    w.press(Qt::Key_F9);
    EXPECT_EQ(w.db.rows("SELECT Location FROM CTLLIST WHERE ID = 1"), asRead + " north");
    EXPECT_FALSE(w.titleMarked());
}

TEST(EditWindow, CtrlZUndoesTypingFirstAndThenTheDelete) {
    EditWindow w;
    const std::string deleted = tabulon::testing::catalogueName(0);
    ASSERT_TRUE(w.records().edit());
    ASSERT_TRUE(w.records().action(RecordAction::Delete));
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.centreOf(*w.location));
    const std::string shown = w.value();
    w.type("xy");
    QAction* undo = testing::menuAction(*w.window, "&Undo");
    ASSERT_NE(undo, nullptr);
    EXPECT_EQ(undo->shortcut(), QKeySequence(QKeySequence::Undo));
    EXPECT_TRUE(testing::menuAction(*w.window, "&Undo Delete")->isEnabled()) << "Undo Delete keeps its menu item";
    w.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.value(), shown) << "the typing goes first";
    EXPECT_EQ(w.db.rows("SELECT count(*) FROM CTLLIST WHERE Name = '" + deleted + "'"), "0");
    w.press(Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.db.rows("SELECT count(*) FROM CTLLIST WHERE Name = '" + deleted + "'"), "1") << "then the delete";
    EXPECT_FALSE(undo->isEnabled()) << "nothing is left to undo";
}

TEST(EditWindow, AFieldsContextMenuIsTheEditMenuOnThatField) {
    EditWindow w;
    w.press(Qt::Key_F9);
    Object* name = w.form->resolve(w.form->page(), "Name");
    QStringList shown;
    bool pasteEnabled = false, copyEnabled = true;
    QGuiApplication::clipboard()->setText("pasted");
    QTimer::singleShot(50, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        for (QAction* a : menu->actions()) {
            if (!a->isSeparator()) shown << a->text();
            if (a->text() == "&Paste") pasteEnabled = a->isEnabled();
            if (a->text() == "&Copy") copyEnabled = a->isEnabled();
        }
        menu->close();
    });
    QContextMenuEvent right(QContextMenuEvent::Mouse, w.centreOf(*name), w.view().mapToGlobal(w.centreOf(*name)));
    QApplication::sendEvent(&w.view(), &right);
    EXPECT_EQ(shown, (QStringList{"&Undo", "&Redo", "Cu&t", "&Copy", "&Paste", "&Delete", "Select &All"}));
    EXPECT_EQ(&w.form->active(), name) << "the field right-clicked takes the focus";
    EXPECT_TRUE(pasteEnabled);
    EXPECT_FALSE(copyEnabled) << "nothing is selected";
    QMenu* edit = nullptr;
    for (QAction* a : w.window->menuBar()->actions())
        if (a->text() == "&Edit") edit = a->menu();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->actions().size(), 9) << "the same seven actions, two separators";
}

// The status line after each action: a move, Edit mode entered and left, a
// post, each told once the action is done; a refusal stays until the next
// action that goes through takes it back.
TEST(EditWindow, TheStatusLineTellsWhatEachActionDidAndThenStopsTellingIt) {
    EditWindow w;
    const long long n = w.records().count();
    const auto status = [&] {
        QTest::qWait(1);  // what an action did is told once it is done
        return w.window->statusBar()->currentMessage().toStdString();
    };
    const auto place = [&](long long at) { return "Record " + std::to_string(at) + " of " + std::to_string(n); };
    w.press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(status(), place(2));
    w.press(Qt::Key_PageUp, Qt::ControlModifier);
    EXPECT_EQ(status(), place(1));
    w.press(Qt::Key_F9);
    EXPECT_EQ(status(), "Edit mode: changes are saved when you leave the record or press F9");
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.centreOf(*w.location));
    w.type("!");
    w.press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(status(), "Changes saved. " + place(2));
    w.press(Qt::Key_F9);
    EXPECT_EQ(status(), "Left Edit mode");

    // A post the database refuses, then one that goes through.
    w.press(Qt::Key_F9);
    Object* name = w.form->resolve(w.form->page(), "Name");
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.centreOf(*name));
    w.press(Qt::Key_A, Qt::ControlModifier);
    w.type(tabulon::testing::catalogueName(0).c_str());  // the first record's name: not unique
    ASSERT_EQ(name->value().asString(), tabulon::testing::catalogueName(0));
    EXPECT_FALSE(w.records().post());
    const std::string refused = status();
    EXPECT_NE(refused.find("not posted"), std::string::npos) << refused;
    w.press(Qt::Key_A, Qt::ControlModifier);
    w.type("A name of its own");
    w.press(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(status(), "Changes saved. " + place(3)) << "the refusal no longer holds";
}

}  // namespace
}  // namespace tabulon::desktop
