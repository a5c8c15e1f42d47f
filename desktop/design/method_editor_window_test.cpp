// The method editor of design mode: what it lists, the syntax error marked
// as the user types, and each way of applying a source being one step.

#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/design/method_editor.h"
#include "desktop/testing/design_window.h"
#include "engine/event.h"
#include "form/sample_table.h"
#include "methods/lua_methods.h"

namespace tabulon::desktop {
namespace {

// A ticker with a method of its own, a button, and a paste of the first sample.
std::string deskText() {
    // The F delimiter is needed because the text itself contains )" after setTimer(100, which
    // would end a plain raw string there.
    return R"F(title = "Desk"
size = [6000, 4000]
objects = [
  { kind = "box", name = "ticker", at = [300, 300], size = [600, 600], methods = { open = "setTimer(100)" } },
  { kind = "button", name = "go", at = [1500, 300], size = [1200, 405], label = "Go" },
  { paste = ")F" + std::string(samples().front().kind) +
           R"F(", at = [300, 1500] },
]
)F";
}

// The base window is built before the `editor` member, so design() is ready when the editor takes
// it. The wait for exposure comes before any test sends keys or moves the focus.
struct EditorWindow : testing::DesignWindow {
    MethodEditor editor{design()};
    EditorWindow() : DesignWindow(deskText().c_str()) {
        editor.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&editor));
    }
    void pick(const char* target) { design().select({session().find(target)}); }
    // Reads the names from UserRole, since the text of a defined row also carries "(defined)".
    QStringList listed() const {
        QStringList out;
        for (int i = 0; i < editor.methods().count(); ++i) out << editor.methods().item(i)->data(Qt::UserRole).toString();
        return out;
    }
    bool defined(const QString& name) const {
        for (int i = 0; i < editor.methods().count(); ++i)
            if (editor.methods().item(i)->data(Qt::UserRole).toString() == name)
                return editor.methods().item(i)->data(kMethodDefinedRole).toBool();
        // ADD_FAILURE does not stop the test, so a value is still returned; the failure is
        // reported whichever answer the caller expected.
        ADD_FAILURE() << "not listed: " << name.toStdString();
        return false;
    }
    // Types over the source, as the user would, with the keys in the editor.
    void type(const QString& text) {
        // Every key changes the text and so runs the editor's check, including on the half-written
        // source in between. Line breaks are sent as Return: "a\nb" becomes a, Return, b.
        editor.source().setFocus();
        editor.source().selectAll();
        QTest::keyClick(&editor.source(), Qt::Key_Delete);
        const QStringList lines = text.split('\n');
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i) QTest::keyClick(&editor.source(), Qt::Key_Return);
            QTest::keyClicks(&editor.source(), lines[i]);
        }
    }
    std::string body(const char* target, const char* method) {
        const FormItem& it = session().item(session().find(target));
        const MethodTable& t = std::holds_alternative<ObjectEntry>(it.what) ? std::get<ObjectEntry>(it.what).methods
                                                                             : std::get<PasteEntry>(it.what).methods;
        for (const MethodEntry& m : t.methods)
            if (m.name == method) return m.body;
        return "<none>";
    }
};

// The size is passed along, so the name need not end in a null character.
QString name(Event e) { return QString::fromUtf8(eventName(e).data(), qsizetype(eventName(e).size())); }

TEST(MethodEditor, ListsTheObjectsOwnMethodsAndThoseItMayBeGiven) {
    EditorWindow w;
    w.pick("ticker");
    // Its own first, marked; then its kind's events, a button's push among them only on a button.
    ASSERT_FALSE(w.listed().isEmpty());
    EXPECT_EQ(w.listed().front(), "open");
    EXPECT_TRUE(w.defined("open"));
    for (const Event e : allEvents()) {
        // Comparing the two truth values checks both directions: each other event must be listed,
        // and PushButton must be missing on a box.
        EXPECT_EQ(w.listed().contains(name(e)), e != Event::PushButton) << name(e).toStdString();
        if (e != Event::Open && e != Event::PushButton) {
            EXPECT_FALSE(w.defined(name(e)));
        }
    }
    w.pick("go");
    EXPECT_TRUE(w.listed().contains(name(Event::PushButton)));

    // A paste lists what its sample defines, on itself and on its named parts.
    w.pick(std::string(samples().front().kind).c_str());
    // The paste has no name in the form text, so it is looked up by its sample's kind.
    const Object* shown = w.design().objectOf(w.session().find(samples().front().kind));
    ASSERT_NE(shown, nullptr);
    // Only the direct children are gathered here, while the editor also walks deeper ones. That is
    // why the list is checked to contain these names, not to equal them.
    QStringList expected;
    for (const auto& [id, m] : shown->methods()) expected << QString::fromStdString(m.name);
    for (const auto& child : shown->children())
        if (!child->name().empty())
            for (const auto& [id, m] : child->methods()) expected << QString::fromStdString(child->name() + "." + m.name);
    ASSERT_FALSE(expected.isEmpty());
    for (const QString& m : expected) EXPECT_TRUE(w.listed().contains(m)) << m.toStdString();

    // Nothing or several selected: nothing to edit.
    w.design().select({});
    EXPECT_EQ(w.editor.methods().count(), 0);
    EXPECT_TRUE(w.editor.source().isReadOnly());
}

TEST(MethodEditor, MarksTheLineThatDoesNotCompileAsTheUserTypes) {
    EditorWindow w;
    w.pick("ticker");
    w.editor.showMethod("open");
    EXPECT_EQ(w.editor.source().toPlainText().toStdString(), w.body("ticker", "open"));
    EXPECT_FALSE(w.editor.markedLine());

    struct Case {
        const char* name;
        QString body;
    };
    const Case cases[] = {
        {"a_bad_second_line", "setTimer(100)\nlocal x = = 2\nsound(440, 20)"},
        {"an_if_never_closed", "if true then\n  setTimer(100)"},
        {"a_string_never_closed", "message(\"hello)\nsetTimer(1)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        w.type(c.body);
        // The expected line and message come from calling the checker directly on the same text,
        // so the test does not fix Lua's wording or line numbers.
        std::optional<int> expected;
        std::string message;
        try {
            checkMethodSyntax({"open", {}, c.body.toStdString(), 1, 1});
        } catch (const MethodSyntaxError& e) {
            // Held to the last line as the editor does: the unclosed `if` has one line break, so
            // its limit is 2.
            expected = std::min(e.line(), int(c.body.count('\n')) + 1);
            message = e.what();
        }
        // Must stop the test on failure, since *expected is read further down.
        ASSERT_TRUE(expected) << "the case compiles";
        EXPECT_EQ(w.editor.markedLine(), expected);
        EXPECT_TRUE(w.editor.status().text().contains(QString::fromStdString(message))) << w.editor.status().text().toStdString();
        // The mark underlines that line's text.
        const QList<QTextEdit::ExtraSelection> marks = w.editor.source().extraSelections();
        ASSERT_EQ(marks.size(), 1);
        EXPECT_EQ(marks.front().cursor.blockNumber(), *expected - 1);
        EXPECT_EQ(marks.front().cursor.selectedText(), w.editor.source().document()->findBlockByNumber(*expected - 1).text());

        // Refused with the reason; the document and its steps are as they were.
        const bool couldUndo = w.session().canUndo();
        EXPECT_FALSE(w.editor.apply());
        EXPECT_TRUE(w.editor.status().text().startsWith("Not applied:")) << w.editor.status().text().toStdString();
        // The same body is right for all three cases, because no refused source ever reaches the
        // document.
        EXPECT_EQ(w.body("ticker", "open"), "setTimer(100)");
        EXPECT_EQ(w.session().canUndo(), couldUndo);
        EXPECT_EQ(w.editor.source().toPlainText(), c.body);
    }
    // Put right, the mark goes.
    w.type("setTimer(200)");
    EXPECT_FALSE(w.editor.markedLine());
    EXPECT_TRUE(w.editor.source().extraSelections().isEmpty());
}

TEST(MethodEditor, EachWayOfApplyingIsOneStepUndoneByName) {
    EditorWindow w;
    const std::string original = w.body("ticker", "open");
    struct Way {
        const char* name;
        std::function<void(EditorWindow&)> apply;
    };
    // Three routes into the same apply(). The last passes TabFocusReason because the editor's
    // filter ignores a focus lost to a popup or to another window.
    const Way ways[] = {
        {"ctrl_enter", [](EditorWindow& w) { QTest::keyClick(&w.editor.source(), Qt::Key_Return, Qt::ControlModifier); }},
        {"the_button", [](EditorWindow& w) { QTest::mouseClick(&w.editor.applyButton(), Qt::LeftButton); }},
        {"leaving_the_editor", [](EditorWindow& w) { w.editor.methods().setFocus(Qt::TabFocusReason); }},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.name);
        w.pick("ticker");
        w.editor.showMethod("open");
        w.type("setTimer(250)\nsound(440, 20)");
        way.apply(w);
        QApplication::processEvents();
        EXPECT_EQ(w.body("ticker", "open"), "setTimer(250)\nsound(440, 20)");
        EXPECT_EQ(w.session().undoStep(), "Method open");
        // The applied text has become the loaded one, so nothing is left to apply.
        EXPECT_FALSE(w.editor.edited());
        ASSERT_TRUE(w.design().undo());
        EXPECT_EQ(w.body("ticker", "open"), original);
        // The editor shows the method as undo left it.
        EXPECT_EQ(w.editor.source().toPlainText().toStdString(), original);
        // One undo empties the history, which proves that the way used made exactly one step and
        // no second one when the focus moved or the list was rebuilt.
        EXPECT_FALSE(w.session().canUndo());
    }
}

TEST(MethodEditor, ANewMethodAndItsRemoval) {
    EditorWindow w;
    w.pick("go");
    // A leading digit is refused before anything is listed, and the status line quotes the name.
    EXPECT_FALSE(w.editor.newMethod("1st"));
    EXPECT_TRUE(w.editor.status().text().contains("1st"));
    ASSERT_TRUE(w.editor.newMethod("countUp"));
    EXPECT_TRUE(w.listed().contains("countUp"));
    // newMethod() only adds a row and opens a blank source; the body is stored by the apply()
    // below.
    EXPECT_EQ(w.body("go", "countUp"), "<none>") << "named only, not yet a step";
    w.type("return 1");
    ASSERT_TRUE(w.editor.apply());
    EXPECT_EQ(w.body("go", "countUp"), "return 1");
    EXPECT_TRUE(w.defined("countUp"));
    EXPECT_TRUE(w.editor.removeButton().isEnabled());

    ASSERT_TRUE(w.editor.removeMethod());
    EXPECT_EQ(w.body("go", "countUp"), "<none>");
    // Removal is a step with its own name, so the undo below brings back the body "return 1" and
    // not just the row.
    EXPECT_EQ(w.session().undoStep(), "Remove Method countUp");
    EXPECT_FALSE(w.listed().contains("countUp"));
    ASSERT_TRUE(w.design().undo());
    EXPECT_EQ(w.body("go", "countUp"), "return 1");

    // An event not given is listed but has nothing to remove.
    w.editor.showMethod(name(Event::MouseDown));
    // The disabled button guards only the mouse. Called directly, removeMethod() still asks the
    // session, whose refusal ends up on the status line.
    EXPECT_FALSE(w.editor.removeButton().isEnabled());
    EXPECT_FALSE(w.editor.removeMethod());
    EXPECT_TRUE(w.editor.status().text().startsWith("Not removed:"));
}

}  // namespace
}  // namespace tabulon::desktop
