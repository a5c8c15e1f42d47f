// The form --table makes, in the window through the real keys and mouse: a
// boolean column's check box toggled by Space and a click, read by screen
// readers as a check box with its state; a long note that scrolls to keep
// the cursor's line in the field while one types and moves, with a scroll
// bar the wheel and the bar's arrow scroll, the next record shown from its
// top, and each character's extents where the painter drew it; Up and Down
// keeping the caret's column across a short line.

#include <QAccessible>
#include <QAccessibleTextInterface>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QWheelEvent>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include "desktop/window/main_window.h"
#include "desktop/window/window_host.h"
#include "engine/text_view.h"
#include "form/forms.h"

namespace tabulon::desktop {
namespace {

struct FieldWindow {
    QTemporaryDir dir;
    WindowHost host;
    std::unique_ptr<Form> form;
    std::unique_ptr<MainWindow> window;

    explicit FieldWindow(const char* sql) {
        const std::string db = dir.filePath("t.db").toStdString();
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
        FormSource s;
        s.table = "t";
        s.database = db;
        form = buildForm(s, host);
        form->open();
        window = std::make_unique<MainWindow>(*form, host, 100);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    FormView& view() { return window->view(); }
    Object& find(const char* name) {
        Object* o = form->resolve(form->page(), name);
        if (!o) throw std::runtime_error(std::string("no ") + name);
        return *o;
    }
    QRect pixels(const Object& o) { return view().scale().covering(o.absoluteRect()); }
    void click(const Object& o, QPoint at = {}) {
        QTest::mouseClick(&view(), Qt::LeftButton, {}, at.isNull() ? pixels(o).center() : at);
    }
    QAccessibleInterface* accessible(const Object& o) {
        QAccessibleInterface* root = QAccessible::queryAccessibleInterface(&view());
        std::vector<QAccessibleInterface*> todo{root};
        const QRect r(view().mapToGlobal(pixels(o).topLeft()), pixels(o).size());
        while (!todo.empty()) {
            QAccessibleInterface* i = todo.back();
            todo.pop_back();
            if (i != root && i->rect() == r && i->role() != QAccessible::StaticText) return i;
            for (int k = 0; k < i->childCount(); ++k) todo.push_back(i->child(k));
        }
        return nullptr;
    }
    // Whether the view shows any pixel of `colour` inside `area`.
    bool painted(const QRect& area, QColor colour) {
        const QImage img = view().grab().toImage();
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                if (img.pixelColor(x, y) == colour) return true;
        return false;
    }
};

TEST(FieldWindow, ACheckBoxTogglesBySpaceAndByAClickAndReadsAsACheckBox) {
    FieldWindow w("CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, flag BOOLEAN); "
                  "INSERT INTO t VALUES (1, 'a', NULL), (2, 'b', 1);");
    Object& flag = w.find("flag");
    ASSERT_TRUE(flag.isCheckBox());
    QAccessibleInterface* box = w.accessible(flag);
    ASSERT_TRUE(box);
    EXPECT_EQ(box->role(), QAccessible::CheckBox);
    EXPECT_TRUE(box->state().checkStateMixed) << "a NULL is neither on nor off";
    QTest::keyClick(&w.view(), Qt::Key_F9);
    // Tab reaches it as any field; Space toggles it.
    while (w.form->keyFocus() != &flag) QTest::keyClick(&w.view(), Qt::Key_Tab);
    QTest::keyClick(&w.view(), Qt::Key_Space);
    EXPECT_EQ(flag.value().toDisplay(), "True");
    EXPECT_TRUE(box->state().checked);
    EXPECT_FALSE(box->state().checkStateMixed);
    // The tick is drawn in the box, in the field's text colour.
    const QRect area = w.pixels(flag);
    const QColor tick(flag.look().textColor.r, flag.look().textColor.g, flag.look().textColor.b);
    EXPECT_TRUE(w.painted(area, tick));
    w.click(flag);
    EXPECT_EQ(flag.value().toDisplay(), "False");
    EXPECT_FALSE(box->state().checked);
    EXPECT_FALSE(w.painted(area.adjusted(4, 4, -4, -4), tick)) << "the tick is gone";
    // Pressed as screen readers press it.
    ASSERT_TRUE(box->actionInterface());
    box->actionInterface()->doAction(box->actionInterface()->actionNames().value(0));
    EXPECT_EQ(flag.value().toDisplay(), "True");
    EXPECT_TRUE(w.form->unsavedChanges());
}

// A check box has no text for Ctrl+Home and Ctrl+End to move through: with
// the keys in it they are First and Last Record, as outside any field.
TEST(FieldWindow, CtrlHomeAndCtrlEndInACheckBoxMoveToTheFirstAndLastRecord) {
    FieldWindow w("CREATE TABLE t (id INTEGER PRIMARY KEY, flag BOOLEAN); INSERT INTO t VALUES (1, 1), (2, 0), (3, NULL);");
    Object& flag = w.find("flag");
    ASSERT_TRUE(flag.isCheckBox());
    while (w.form->keyFocus() != &flag) QTest::keyClick(&w.view(), Qt::Key_Tab);
    RecordCursor* records = flag.recordCursor();
    ASSERT_TRUE(records);
    const std::string first = w.find("id").value().toDisplay();
    QTest::keyClick(&w.view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_TRUE(records->atLast());
    EXPECT_NE(w.find("id").value().toDisplay(), first);
    EXPECT_EQ(w.form->keyFocus(), &flag);
    QTest::keyClick(&w.view(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(records->atFirst());
    EXPECT_EQ(w.find("id").value().toDisplay(), first);
}

// The caret's rectangle lies inside the field, and the painter drew the caret there.
void expectCaretShown(FieldWindow& w, Object& note) {
    QAccessibleInterface* a = w.accessible(note);
    ASSERT_TRUE(a && a->textInterface());
    QAccessibleTextInterface* text = a->textInterface();
    const int caret = text->cursorPosition();
    // The character before the caret (the caret stands at its right edge).
    const QRect ch = text->characterRect(std::max(0, caret - 1));
    const QRect field(w.view().mapToGlobal(w.pixels(note).topLeft()), w.pixels(note).size());
    EXPECT_TRUE(field.contains(ch)) << "character at " << caret - 1 << " is at " << ch.y() << ", the field from "
                                    << field.top() << " to " << field.bottom();
    const QRect local(w.view().mapFromGlobal(ch.topLeft()), ch.size());
    const QColor ink(note.look().textColor.r, note.look().textColor.g, note.look().textColor.b);
    EXPECT_TRUE(w.painted(local.adjusted(-2, 0, 2, 0), ink)) << "nothing drawn where the character is";
}

TEST(FieldWindow, ALongNoteScrollsToTheCaretAndShowsItsExtents) {
    FieldWindow w("CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT); "
                  "INSERT INTO t VALUES (1, 'A note that runs on past sixty characters, so that its field takes lines.'), "
                  "(2, 'Another note of more than sixty characters, to take three lines here.');");
    Object& note = w.find("note");
    ASSERT_TRUE(note.multiLine());
    QTest::keyClick(&w.view(), Qt::Key_F9);
    w.click(note);
    QTest::keyClick(&w.view(), Qt::Key_End, Qt::ControlModifier);
    for (int i = 1; i <= 12; ++i) {
        QTest::keyClick(&w.view(), Qt::Key_Return);
        QTest::keyClicks(&w.view(), QString("line %1").arg(i));
    }
    const TextLayout typed = textLayout(note);
    EXPECT_GT(typed.lineCount(), typed.shown) << "the note should be longer than its field";
    EXPECT_TRUE(typed.hasBar);
    EXPECT_EQ(note.topLine(), typed.lastTopLine()) << "typing at the end shows the last lines";
    expectCaretShown(w, note);

    // Ctrl+Home shows the top, Ctrl+End the end; PageUp and Up move the view with the caret.
    QTest::keyClick(&w.view(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(note.cursor(), 0);
    EXPECT_EQ(note.topLine(), 1);
    QTest::keyClick(&w.view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(note.topLine(), typed.lastTopLine());
    QTest::keyClick(&w.view(), Qt::Key_PageUp);
    expectCaretShown(w, note);
    for (int i = 0; i < typed.lineCount(); ++i) QTest::keyClick(&w.view(), Qt::Key_Up);
    EXPECT_EQ(note.topLine(), 1);
    EXPECT_LT(note.cursor(), static_cast<int>(textLayout(note).starts[1]));
    for (int i = 0; i < typed.lineCount(); ++i) QTest::keyClick(&w.view(), Qt::Key_Down);
    EXPECT_EQ(note.topLine(), typed.lastTopLine());
    expectCaretShown(w, note);

    // The wheel and the bar's arrow scroll the lines, the caret staying where it is.
    const int caret = note.cursor();
    const QPoint centre = w.pixels(note).center();
    QWheelEvent up(centre, w.view().mapToGlobal(centre), {}, {0, 120}, Qt::NoButton, {}, Qt::NoScrollPhase, false);
    QApplication::sendEvent(&w.view(), &up);
    EXPECT_LT(note.topLine(), typed.lastTopLine());
    const int wheeled = note.topLine();
    const Rect downArrow = typed.down.translated(note.absoluteRect().x, note.absoluteRect().y);
    w.click(note, w.view().scale().covering(downArrow).center());
    EXPECT_EQ(note.topLine(), wheeled + 1);
    EXPECT_EQ(note.cursor(), caret);

    // F9 posts the note; the next record shows from its top.
    QTest::keyClick(&w.view(), Qt::Key_F9);
    EXPECT_FALSE(w.form->unsavedChanges());
    QTest::keyClick(&w.view(), Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(note.topLine(), 1);
    EXPECT_EQ(note.value().asString().substr(0, 7), "Another");
}

// Up and Down through a short line, by the real keys, come back to the
// column they set out from, measured in the screen's fonts.
TEST(FieldWindow, UpAndDownKeepTheCaretsColumnAcrossAShortLine) {
    FieldWindow w("CREATE TABLE t (id INTEGER PRIMARY KEY, note TEXT); "
                  "INSERT INTO t VALUES (1, 'a first line, long enough' || char(10) || 'short' || char(10) || "
                  "'a third line, long enough too');");
    Object& note = w.find("note");
    ASSERT_TRUE(note.multiLine()) << "a line break gives the note lines";
    w.click(note);
    QTest::keyClick(&w.view(), Qt::Key_Home, Qt::ControlModifier);
    for (int i = 0; i < 20; ++i) QTest::keyClick(&w.view(), Qt::Key_Right);
    const int start = note.cursor();
    const TextLayout before = textLayout(note);
    ASSERT_EQ(before.lineOf(start), 0);
    ASSERT_GT(placeX(note, before, start), placeX(note, before, placeInLine(note, before, 1, 1e12)))
        << "the caret sets out right of the short line's end";
    QTest::keyClick(&w.view(), Qt::Key_Down);
    QTest::keyClick(&w.view(), Qt::Key_Down);
    const TextLayout l = textLayout(note);
    EXPECT_EQ(note.cursor(), placeInLine(note, l, 2, placeX(note, l, start)));
    expectCaretShown(w, note);
    QTest::keyClick(&w.view(), Qt::Key_Up);
    QTest::keyClick(&w.view(), Qt::Key_Up);
    EXPECT_EQ(note.cursor(), start);
}

}  // namespace
}  // namespace tabulon::desktop
