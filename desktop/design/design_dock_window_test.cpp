// The inspector's dock in design mode: it reads the form as stored and
// follows the design's selection both ways, and it is the read-only
// inspector of the running form again once design mode ends. Its property
// sheet, through real keys and the mouse: each edit one named step that
// undo takes back, a value the reader refuses told beside its control with
// nothing changed, a binding picked from the form's own database.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <sstream>

#include "data/sqlite.h"
#include "desktop/dock/object_dock.h"
#include "desktop/dock/property_sheet.h"
#include "desktop/settings/settings.h"
#include "desktop/testing/design_window.h"
#include "desktop/testing/menu_action.h"

namespace tabulon::desktop {
namespace {

constexpr char kDesk[] = R"(title = "Desk"
size = [6000, 3000]
objects = [
  { kind = "box", name = "tray", at = [150, 150], size = [3000, 1500], fill = "White" },
  [
    { kind = "field", name = "note", at = [150, 150], size = [1500, 315] },
  ],
  { kind = "button", name = "go", at = [3600, 300], size = [1200, 405], label = "Go" },
  { paste = "lightSwitch", at = [3600, 1200] },
]
)";

struct SheetWindow : testing::DesignWindow {
    SheetWindow() : DesignWindow(kDesk) {
        window->showInspector(true);
        QApplication::processEvents();
    }
    Inspector& dock() { return window->inspector(); }
    // The tree's row that shows an item of the design.
    QTreeWidgetItem* rowOf(const ItemPath& item) {
        const Object* o = design().objectOf(item);
        QTreeWidget& tree = dock().objects();
        for (QTreeWidgetItemIterator it(&tree); *it; ++it)
            if (reinterpret_cast<const Object*>((*it)->data(0, Qt::UserRole).value<quintptr>()) == o) return *it;
        return nullptr;
    }
};

TEST(DesignDock, FollowsTheDesignsSelectionBothWaysAndLeavesDesignModeAsTheInspector) {
    SheetWindow w;
    ASSERT_EQ(w.dock().design(), &w.design());
    // The tree is the form as stored: the paste shows as its sample's object, nothing running.
    const ItemPath note = w.session().find("tray/note"), go = w.session().find("go"),
                   paste = w.session().find("lightSwitch");
    for (const ItemPath& p : {note, go, paste}) EXPECT_NE(w.rowOf(p), nullptr);

    // A selection in the design picks its row, and the dock says so.
    int told = 0;
    QObject::connect(&w.dock(), &Inspector::designSelectionChanged, &w.dock(), [&] { ++told; });
    w.design().select({go});
    EXPECT_EQ(w.dock().objects().currentItem(), w.rowOf(go));
    EXPECT_EQ(w.dock().designSelection(), std::vector<ItemPath>{go});
    EXPECT_GE(told, 1);

    // A pick in the tree selects in the design: a part of a paste selects the paste.
    w.dock().objects().setCurrentItem(w.rowOf(note));
    EXPECT_EQ(w.session().selection(), std::vector<ItemPath>{note});
    QTreeWidgetItem* part = w.rowOf(paste)->childCount() ? w.rowOf(paste)->child(0) : nullptr;
    ASSERT_NE(part, nullptr) << "the light switch is made of parts";
    w.dock().objects().setCurrentItem(part);
    EXPECT_EQ(w.session().selection(), std::vector<ItemPath>{paste});

    // A step builds the stored form afresh: the tree is made from the new one and keeps the selection.
    ASSERT_TRUE(w.design().take([&] { return w.session().move(go, 3900, 450); }));
    EXPECT_EQ(w.dock().objects().currentItem(), w.rowOf(go));

    // Leaving design mode runs the form in a new window, whose dock is the inspector of the running form.
    testing::menuAction(*w.window, "&Design Mode")->trigger();
    QApplication::processEvents();
    MainWindow* running = testing::shownWindow();
    ASSERT_NE(running, nullptr);
    ASSERT_NE(running, w.window);
    EXPECT_EQ(running->inspector().design(), nullptr);
    EXPECT_TRUE(running->inspector().details().isVisible() || !running->inspector().isVisible());
}

// A desk bound to a database of its own, beside the form file.
constexpr char kBoundDesk[] = R"(title = "Desk"
size = [6000, 3000]
database = "desk.sqlite"
objects = [
  { kind = "box", name = "tray", at = [150, 150], size = [3000, 1500] },
  { kind = "field", name = "who", at = [150, 1800], size = [1500, 315], bind = "people.name" },
  { kind = "text", name = "hint", at = [150, 2250], size = [3000, 500], text = "Who sits here?" },
]
)";
// The database's tables and their columns, as the test makes them.
const std::vector<TableColumns> kTables = {{"people", {"name", "age"}}, {"rooms", {"label"}}};

struct BoundDesk {
    // The database is made before the form opens on it.
    QTemporaryDir folder;
    BoundDesk() {
        auto db = Database::open(folder.filePath("desk.sqlite").toStdString(), Database::IfMissing::Create);
        for (const TableColumns& t : kTables) {
            std::string sql = "CREATE TABLE " + t.table + " (";
            for (const std::string& c : t.columns) sql += c + (&c == &t.columns.back() ? ")" : ", ");
            db->exec(sql.c_str());
        }
        db->exec("INSERT INTO people VALUES ('Ann', 30)");
        db->exec("INSERT INTO rooms VALUES ('Hall')");
    }
};

struct BoundSheet : BoundDesk, testing::DesignWindow {
    BoundSheet() : DesignWindow(kBoundDesk, folder.filePath("desk.tform").toStdString()) {
        window->showInspector(true);
        QApplication::processEvents();
    }
    PropertySheet& sheet() { return window->inspector().sheet(); }
    template <typename W>
    W* control(const char* key) {
        auto* w = qobject_cast<W*>(sheet().control(key));
        EXPECT_NE(w, nullptr) << key;
        return w;
    }
    // The second control of a key's pair (a height, a binding's column).
    template <typename W>
    W* second(const char* key) {
        QWidget* first = sheet().control(key);
        const QList<W*> both = first->parentWidget()->findChildren<W*>(Qt::FindDirectChildrenOnly);
        EXPECT_EQ(both.size(), 2) << key;
        return both.size() == 2 ? both[1] : nullptr;
    }
    void pick(const char* target) {
        design().select({session().find(target)});
        QApplication::processEvents();
    }
    const ObjectEntry& object(const char* target) { return std::get<ObjectEntry>(session().item(session().find(target)).what); }
    // Replaces what a line holds by typing, then Enter.
    static void type(QWidget* w, const QString& text) {
        w->setFocus(Qt::TabFocusReason);
        QTest::keyClick(w, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w, text);
        QTest::keyClick(w, Qt::Key_Return);
    }
    QString undoMenuText() {
        for (QAction* a : window->findChildren<QAction*>())
            if (a->shortcuts().contains(QKeySequence(QKeySequence::Undo))) return a->text();
        return {};
    }
    // The reader's own words for an object of this text, or empty where it takes it.
    static std::string readerSays(const std::string& object) {
        try {
            parseFormFile("title = \"t\"\nsize = [100, 100]\nobjects = [\n" + object + ",\n]\n", "t");
        } catch (const FormFileError& e) {
            return e.message();
        }
        return {};
    }
};

TEST(DesignDock, TheSheetShowsTheKeysOfTheObjectsKindFromTheReadersTable) {
    BoundSheet w;
    for (const char* target : {"tray", "who", "hint"}) {
        w.pick(target);
        QStringList expected;
        const Kind kind = w.object(target).kind;
        for (const FormKey& k : objectKeys())
            if (objectKey(k.name, kind) && k.value != KeyValue::Methods) expected << QString::fromUtf8(k.name.data(), k.name.size());
        EXPECT_EQ(w.sheet().keys(), expected) << target;
        // Each control is named for a screen reader by its key.
        for (const QString& key : expected) {
            QWidget* c = w.sheet().control(key);
            ASSERT_NE(c, nullptr) << key.toStdString();
            EXPECT_TRUE(c->accessibleName().startsWith(key)) << c->accessibleName().toStdString();
        }
    }
    // Tab goes through every property in order, from the first control on.
    w.pick("hint");
    QWidget* first = w.sheet().control(w.sheet().keys().front());
    first->setFocus(Qt::TabFocusReason);
    QStringList reached;
    for (int i = 0; i < 60 && reached.size() < w.sheet().keys().size(); ++i) {
        for (const QString& key : w.sheet().keys())
            if (w.sheet().control(key) == QApplication::focusWidget() && !reached.contains(key)) reached << key;
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(reached, w.sheet().keys());
    // Down goes on from a control that has no use for the arrows (a line), Ctrl+Up back from any.
    QWidget* name = w.sheet().control("name");
    name->setFocus(Qt::TabFocusReason);
    QTest::keyClick(name, Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), w.sheet().control(w.sheet().keys()[w.sheet().keys().indexOf("name") + 1]));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up, Qt::ControlModifier);
    EXPECT_EQ(QApplication::focusWidget(), name);
}

TEST(DesignDock, EachEditIsOneNamedStepThatUndoTakesBack) {
    BoundSheet w;
    w.pick("tray");
    // A number: the width typed in its spin box.
    QSpinBox* width = w.control<QSpinBox>("size");
    const int wasWidth = w.object("tray").rect.w;
    BoundSheet::type(width, "2400");
    EXPECT_EQ(w.object("tray").rect.w, 2400);
    EXPECT_EQ(w.session().undoStep(), "Set size");
    EXPECT_EQ(w.undoMenuText(), "&Undo Set size");
    // Ctrl+Z in the sheet takes the step back, and the box shows the old width at once.
    QTest::keyClick(width, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.object("tray").rect.w, wasWidth);
    EXPECT_EQ(w.control<QSpinBox>("size")->value(), wasWidth);
    QTest::keyClick(w.control<QSpinBox>("size"), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(w.object("tray").rect.w, 2400);
    EXPECT_EQ(w.control<QSpinBox>("size")->value(), 2400);

    // A colour typed by its name; the list holds every named colour and a custom one.
    QComboBox* fill = w.control<QComboBox>("fill");
    for (Color c : namedColors()) EXPECT_GE(fill->findText(QString::fromStdString(colorName(c))), 0);
    BoundSheet::type(fill, "Red");
    EXPECT_EQ(w.object("tray").look.fill, colors::Red);
    EXPECT_EQ(w.session().undoStep(), "Set fill");
    // Typing not yet entered is what Ctrl+Z takes back first: the design keeps its step.
    fill = w.control<QComboBox>("fill");
    QTest::keyClick(fill, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(fill, "Gre");
    QTest::keyClick(fill, Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(w.session().undoStep(), "Set fill");
    EXPECT_EQ(w.object("tray").look.fill, colors::Red);
    // Entering the stored value again is no step.
    BoundSheet::type(fill, "Red");
    ASSERT_TRUE(w.design().undo());
    EXPECT_EQ(w.session().undoStep(), "Set size") << "one fill step, not two";
    ASSERT_TRUE(w.design().redo());

    // A frame style, the next in the list by the arrow key.
    QComboBox* frame = w.control<QComboBox>("frame");
    const int at = frame->currentIndex();
    frame->setFocus(Qt::TabFocusReason);
    QTest::keyClick(frame, Qt::Key_Down);
    EXPECT_EQ(frameStyleName(w.object("tray").look.frame.style), keyChoices("frame").at(std::size_t(at + 1)));
    EXPECT_EQ(w.session().undoStep(), "Set frame");
    EXPECT_EQ(w.undoMenuText(), "&Undo Set frame");

    // A check box, by the mouse.
    QCheckBox* visible = w.control<QCheckBox>("visible");
    QTest::mouseClick(visible, Qt::LeftButton);
    EXPECT_FALSE(w.object("tray").visible);
    EXPECT_EQ(w.session().undoStep(), "Set visible");

    // A text of two lines, taken when Tab leaves the editor.
    w.pick("hint");
    auto* text = w.control<QPlainTextEdit>("text");
    QTest::mouseClick(text->viewport(), Qt::LeftButton);
    QTest::keyClick(text, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(text, "Ann");
    QTest::keyClick(text, Qt::Key_Return);
    QTest::keyClicks(text, "sits here");
    EXPECT_EQ(w.object("hint").text, "Who sits here?") << "nothing is taken while the user types";
    QTest::keyClick(text, Qt::Key_Tab);
    EXPECT_EQ(w.object("hint").text, "Ann\nsits here");
    EXPECT_EQ(w.session().undoStep(), "Set text");

    // Undo takes back one edit at a time, newest first, each as it was named.
    const std::vector<std::string> names = {"Set text", "Set visible", "Set frame", "Set fill", "Set size"};
    for (const std::string& n : names) {
        EXPECT_EQ(w.session().undoStep(), n);
        ASSERT_TRUE(w.design().undo());
    }
    EXPECT_FALSE(w.session().canUndo());
    EXPECT_EQ(w.object("hint").text, "Who sits here?");
    w.pick("hint");
    EXPECT_EQ(w.control<QPlainTextEdit>("text")->toPlainText(), "Who sits here?") << "the sheet shows the undone text";
}

TEST(DesignDock, ABindingIsPickedFromTheFormsDatabase) {
    BoundSheet w;
    w.pick("who");
    QComboBox* table = w.control<QComboBox>("bind");
    QComboBox* column = w.second<QComboBox>("bind");
    ASSERT_NE(column, nullptr);
    QStringList tables;
    for (const TableColumns& t : kTables) tables << QString::fromStdString(t.table);
    QStringList listed;
    for (int i = 0; i < table->count(); ++i) listed << table->itemText(i);
    EXPECT_EQ(listed, tables);
    EXPECT_EQ(table->currentText(), "people");
    EXPECT_EQ(column->currentText(), "name");

    // Another table picked: its columns are offered, and the first one picked binds.
    table->setFocus(Qt::TabFocusReason);
    QTest::keyClick(table, Qt::Key_Down);
    QStringList columns;
    for (int i = 0; i < column->count(); ++i) columns << column->itemText(i);
    EXPECT_EQ(columns, QStringList{QString::fromStdString(kTables[1].columns[0])});
    EXPECT_EQ(w.object("who").bind, "people.name") << "a table alone binds nothing";
    QTest::keyClick(column, Qt::Key_Return);
    EXPECT_EQ(w.object("who").bind, kTables[1].table + "." + kTables[1].columns[0]);
    EXPECT_EQ(w.session().undoStep(), "Set bind");
    ASSERT_TRUE(w.design().undo());
    EXPECT_EQ(w.object("who").bind, "people.name");
    EXPECT_EQ(w.control<QComboBox>("bind")->currentText(), "people");
}

TEST(DesignDock, AValueTheReaderOrTheDatabaseRefusesIsToldBesideItsControlAndChangesNothing) {
    BoundSheet w;
    const std::string before = writeFormFile(w.session().doc());
    const std::string lastStep = w.session().undoStep();
    struct Case {
        const char* target;
        const char* key;
        const char* typed;
        std::string reason;  // the words the reader or the database says
    };
    const ObjectEntry& tray = w.object("tray");
    const std::string trayText = "{ kind = \"box\", at = [0, 0], ";
    const Case cases[] = {
        {"tray", "size", "-5", BoundSheet::readerSays(trayText + "size = [-5, 10] }")},
        {"tray", "fill", "Mauve", BoundSheet::readerSays(trayText + "size = [10, 10], fill = \"Mauve\" }")},
        {"tray", "thickness", "99999", BoundSheet::readerSays(trayText + "size = [10, 10], thickness = 99999 }")},
        {"who", "bind", "people", "has no column sits"},
    };
    (void)tray;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.key) + " = " + c.typed);
        ASSERT_FALSE(c.reason.empty());
        w.pick(c.target);
        QWidget* control = w.sheet().control(c.key);
        ASSERT_NE(control, nullptr);
        const QString stored = std::string(c.key) == "size"       ? QString::number(qobject_cast<QSpinBox*>(control)->value())
                               : qobject_cast<QComboBox*>(control) ? qobject_cast<QComboBox*>(control)->currentText()
                                                                   : qobject_cast<QSpinBox*>(control)->text();
        if (std::string(c.key) == "bind") {
            QComboBox* column = w.second<QComboBox>("bind");
            BoundSheet::type(column, "sits");
        } else {
            BoundSheet::type(control, c.typed);
        }
        EXPECT_NE(w.sheet().refusal(c.key).toStdString().find(c.reason), std::string::npos)
            << w.sheet().refusal(c.key).toStdString();
        EXPECT_EQ(control->accessibleDescription(), w.sheet().refusal(c.key)) << "a screen reader hears the reason";
        EXPECT_EQ(writeFormFile(w.session().doc()), before) << "nothing changed";
        EXPECT_EQ(w.session().undoStep(), lastStep) << "no step was taken";
        // The control shows the stored value again.
        const QString now = std::string(c.key) == "size"       ? QString::number(qobject_cast<QSpinBox*>(control)->value())
                            : qobject_cast<QComboBox*>(control) ? qobject_cast<QComboBox*>(control)->currentText()
                                                                : qobject_cast<QSpinBox*>(control)->text();
        EXPECT_EQ(now, stored);
    }
    // The next edit that is taken clears the reason.
    w.pick("tray");
    BoundSheet::type(w.control<QComboBox>("fill"), "Navy");
    EXPECT_EQ(w.sheet().refusal("fill"), QString());
}

TEST(DesignDock, AKeySeveralObjectsShareIsSetOnAllInOneStep) {
    BoundSheet w;
    w.design().select({w.session().find("tray"), w.session().find("hint")});
    QApplication::processEvents();
    EXPECT_EQ(w.sheet().control("name"), nullptr) << "a name is one object's";
    EXPECT_EQ(w.sheet().control("text"), nullptr) << "a box has no text";
    BoundSheet::type(w.control<QComboBox>("fill"), "Green");
    EXPECT_EQ(w.object("tray").look.fill, colors::Green);
    EXPECT_EQ(w.object("hint").look.fill, colors::Green);
    EXPECT_EQ(w.session().undoStep(), "Set fill");
    ASSERT_TRUE(w.design().undo());
    EXPECT_NE(w.object("tray").look.fill, colors::Green);
    EXPECT_NE(w.object("hint").look.fill, colors::Green);
}

// With the page selected (Escape from an object on the page), the sheet
// shows the form's own keys; each edit is one named step, a value the
// reader refuses changes nothing, and a save replaces only the changed value.
TEST(DesignDock, ThePagesOwnKeysAreEditedInTheSheetAndSavedInPlace) {
    BoundSheet w;
    w.pick("tray");
    w.controls().designView()->setFocus();
    QTest::keyClick(w.controls().designView(), Qt::Key_Escape);
    ASSERT_TRUE(w.session().selection().empty());
    QStringList keys;
    for (const FormKey& k : pageKeys()) keys << QString::fromStdString(std::string(k.name));
    EXPECT_EQ(w.sheet().keys(), keys);
    EXPECT_EQ(w.control<QLineEdit>("title")->text(), "Desk");

    BoundSheet::type(w.control<QLineEdit>("title"), "Study");
    EXPECT_EQ(w.session().doc().title, "Study");
    EXPECT_EQ(w.undoMenuText(), "&Undo Set title");
    QSpinBox* width = w.control<QSpinBox>("size");
    BoundSheet::type(width, "7000");
    EXPECT_EQ(w.session().doc().width, 7000);
    EXPECT_EQ(w.undoMenuText(), "&Undo Set size");
    BoundSheet::type(w.control<QComboBox>("color"), "White");
    EXPECT_EQ(w.session().doc().color, colors::White);

    // A page of no height is refused in the reader's words; nothing changes.
    std::string says;
    try {
        parseFormFile("title = \"t\"\nsize = [7000, 0]\n", "t");
    } catch (const FormFileError& e) {
        says = e.message();
    }
    ASSERT_FALSE(says.empty());
    const std::string before = writeFormFile(w.session().doc());
    BoundSheet::type(w.second<QSpinBox>("size"), "0");
    EXPECT_EQ(w.sheet().refusal("size").toStdString(), says);
    EXPECT_EQ(writeFormFile(w.session().doc()), before);
    EXPECT_EQ(w.second<QSpinBox>("size")->value(), w.session().doc().height);

    // Undo from the sheet takes the colour back; the sheet shows it at once.
    QTest::keyClick(w.control<QComboBox>("color"), Qt::Key_Z, Qt::ControlModifier);
    const Color wasColor = parseFormFile(kBoundDesk, "desk").color;
    EXPECT_EQ(w.session().doc().color, wasColor);
    EXPECT_EQ(w.control<QComboBox>("color")->currentText().toStdString(), colorName(wasColor));

    testing::menuAction(*w.window, "&Save Form")->trigger();
    std::ifstream in(w.path, std::ios::binary);
    std::stringstream saved;
    saved << in.rdbuf();
    std::string expected = kBoundDesk;
    const FormDoc was = parseFormFile(kBoundDesk, "desk");
    for (const auto& [from, to] : {std::pair{*pageValue(was, "title"), std::string("\"Study\"")},
                                   std::pair{*pageValue(was, "size"), "[7000, " + std::to_string(was.height) + "]"}})
        expected.replace(expected.find(from), from.size(), to);
    EXPECT_EQ(saved.str(), expected);
}

// Design mode opens the dock (its property sheet is the main tool) and
// leaving it goes back to what the user had; what the user chose meanwhile
// stays, and the remembered setting is the user's alone.
TEST(DesignDock, OpensWithDesignModeAndLeavingGoesBackToWhatTheUserHad) {
    const bool setting = Settings::current().inspectorShown();
    // Leaving design mode runs the form in a window that takes the old one's place.
    auto current = [] {
        MainWindow* now = testing::shownWindow();
        EXPECT_NE(now, nullptr);
        return now;
    };
    auto toggle = [&](const char* action) {
        QAction* a = testing::menuAction(*current(), action);
        ASSERT_NE(a, nullptr) << action;
        a->trigger();
        QApplication::processEvents();
    };
    auto docked = [&] { return current()->inspector().isVisible(); };
    Settings::current().setInspectorShown(false);
    {
        testing::DesignWindow w(kDesk);
        EXPECT_TRUE(docked());
        EXPECT_EQ(current()->inspector().design(), &w.design());
        EXPECT_FALSE(Settings::current().inspectorShown()) << "design mode's dock is not the user's choice";
        toggle("&Design Mode");
        ASSERT_FALSE(current()->design().designing());
        EXPECT_FALSE(docked());
        EXPECT_FALSE(testing::menuAction(*current(), "&Inspector")->isChecked());

        // Closed by the user in design mode: it stays closed.
        toggle("&Design Mode");
        EXPECT_TRUE(docked());
        toggle("&Inspector");
        EXPECT_FALSE(docked());
        toggle("&Design Mode");
        EXPECT_FALSE(docked());

        // Closed and opened again by the user in design mode: it stays open, as the user wants it.
        toggle("&Design Mode");
        toggle("&Inspector");
        toggle("&Inspector");
        toggle("&Design Mode");
        EXPECT_TRUE(docked());
        EXPECT_TRUE(Settings::current().inspectorShown());
    }
    {
        // Open before design mode: open after it.
        Settings::current().setInspectorShown(true);
        testing::DesignWindow w(kDesk);
        EXPECT_TRUE(docked());
        toggle("&Design Mode");
        EXPECT_TRUE(docked());
    }
    Settings::current().setInspectorShown(setting);
}

}  // namespace
}  // namespace tabulon::desktop
