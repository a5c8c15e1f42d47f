// Design mode's input beyond the plain cases: a paste of what is not a form
// object, a rubber band begun inside a container, and every design action
// taken by the keys alone.

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScreen>
#include <QTreeWidget>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <fstream>

#include "data/record_source.h"
#include "desktop/design/method_editor.h"
#include "desktop/dock/object_dock.h"
#include "desktop/testing/design_window.h"
#include "desktop/testing/menu_action.h"
#include "form/form_file.h"

namespace tabulon::desktop {
namespace {

using testing::shownWindow;

// A box holding two fields and a text, and a button beside it.
constexpr char kDesk[] = R"(title = "Desk"
size = [6000, 3000]
objects = [
  { kind = "box", name = "tray", at = [300, 300], size = [3000, 1800], fill = "White", frame = "Inside3DFrame", thickness = 15 },
  [
    { kind = "field", name = "first", at = [150, 150], size = [1200, 315], fill = "White" },
    { kind = "field", name = "second", at = [150, 600], size = [1200, 315], fill = "White" },
    { kind = "text", name = "aside", at = [1800, 1200], size = [900, 255], text = "aside" },
  ],
  { kind = "button", name = "go", at = [3900, 300], size = [1200, 405], label = "Go" },
]
)";

struct DeskWindow : testing::DesignWindow {
    DeskWindow() : DesignWindow(kDesk) {}
    DesignView& view() { return *controls().designView(); }
    QRect area(const char* target) { return view().scale().covering(design().rectOf(session().find(target))); }
    QString status() { return window->statusBar()->currentMessage(); }
    std::vector<std::string> selected() {
        std::vector<std::string> out;
        for (const ItemPath& p : session().selection()) out.push_back(session().describe(p));
        return out;
    }
    void drag(QPoint from, QPoint to) {
        QTest::mousePress(&view(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(&view(), from + (to - from) * i / 4);
        QTest::mouseRelease(&view(), Qt::LeftButton, {}, to);
    }
};

using Names = std::vector<std::string>;

TEST(DesignInput, APasteOfWhatIsNotAFormObjectIsRefusedWithNothingChanged) {
    DeskWindow w;
    QClipboard& clipboard = *QGuiApplication::clipboard();
    w.design().select({w.session().find("go")});
    struct Case {
        const char* name;
        std::function<void()> put;
        const char* told;
    };
    const Case cases[] = {
        {"text_of_another_program", [&] { clipboard.setText("Total: 42"); }, "text"},
        {"an_image", [&] {
             QImage image(8, 8, QImage::Format_RGB32);
             image.fill(Qt::red);
             clipboard.setImage(image);
         }, "image"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Objects copied first, then something else copied over them.
        QTest::keyClick(&w.view(), Qt::Key_C, Qt::ControlModifier);
        c.put();
        const std::string before = writeFormFile(w.session().doc());
        const bool couldUndo = w.session().canUndo();
        QTest::keyClick(&w.view(), Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(writeFormFile(w.session().doc()), before);
        EXPECT_EQ(w.session().canUndo(), couldUndo);
        EXPECT_TRUE(w.status().contains(c.told)) << w.status().toStdString();
        EXPECT_FALSE(w.status().contains('\n'));
        // Edit > Paste is refused alike.
        QAction* paste = testing::menuAction(*w.window, "&Paste");
        ASSERT_NE(paste, nullptr);
        w.window->statusBar()->clearMessage();
        paste->trigger();
        EXPECT_EQ(writeFormFile(w.session().doc()), before);
        EXPECT_TRUE(w.status().contains(c.told)) << w.status().toStdString();
    }
    // The objects copied last are pasted while nothing newer is on the clipboard.
    QTest::keyClick(&w.view(), Qt::Key_C, Qt::ControlModifier);
    QTest::keyClick(&w.view(), Qt::Key_V, Qt::ControlModifier);
    EXPECT_EQ(w.session().undoStep(), "Paste go");
}

TEST(DesignInput, ABandBegunInsideABoxSelectsWithinItAndAClickThereSelectsTheBox) {
    DeskWindow w;
    // Entered once: the title names the form and the mode once.
    EXPECT_EQ(w.window->windowTitle(), QString::fromStdString(w.session().doc().title) + " [Design]");
    const QRect tray = w.area("tray");
    // From the box's own area, around the two fields but not the text.
    const QRect around = w.area("tray/first").united(w.area("tray/second")).adjusted(-4, -4, 4, 4);
    ASSERT_TRUE(tray.contains(around));
    w.drag(around.topLeft(), around.bottomRight());
    EXPECT_EQ(w.selected(), (Names{"first", "second"}));
    EXPECT_FALSE(w.session().canUndo()) << "a band moves nothing";

    // A click on the box's own area selects the box.
    const QPoint empty = tray.bottomLeft() + QPoint(6, -6);
    ASSERT_EQ(w.design().itemAt(w.view().scale().twips(QPointF(empty))), w.session().find("tray"));
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, empty);
    EXPECT_EQ(w.selected(), Names{"tray"});
    // Once selected, a drag from there moves the box.
    const Rect was = std::get<ObjectEntry>(w.session().item(w.session().find("tray")).what).rect;
    w.drag(empty, empty + QPoint(20, 0));
    EXPECT_EQ(w.session().undoStep(), "Move");
    EXPECT_NE(std::get<ObjectEntry>(w.session().item(w.session().find("tray")).what).rect.x, was.x);
}

// The form run as edited shows what the user had before design mode: the
// record of each table, the zoom and the window's place.
TEST(DesignInput, LeavingKeepsTheRecordTheZoomAndTheWindowsPlace) {
    QTemporaryDir dir;
    const std::string db = dir.filePath("people.db").toStdString();
    constexpr int kPeople = 40;
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(db.c_str(), &h), SQLITE_OK);
    const std::string sql =
        "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT);"
        "WITH RECURSIVE i(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM i WHERE v < " + std::to_string(kPeople) +
        ") INSERT INTO people SELECT v, 'name' || v FROM i;";
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);
    const std::string form = dir.filePath("people.tform").toStdString();
    std::ofstream(form) << R"(title = "People"
size = [6000, 3000]
database = "people.db"
objects = [
  { kind = "field", name = "name", at = [300, 300], size = [2000, 315], bind = "people.name" },
]
)";
    FormWindows windows{{std::nullopt, 1, 100}};
    FormSource source;
    source.file = form;
    MainWindow* window = &windows.open(source);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    auto records = [](MainWindow& w) { return RecordSource::of(w.view().form()->recordCursors().front().get()); };
    const long long on = kPeople / 3;
    ASSERT_TRUE(records(*window)->goTo(on));
    // A zoom and a place of the user's own, the window whole on the screen.
    window->setZoom(kZoomSteps[1], false);
    window->move(window->pos() + QPoint(37, 23));
    QApplication::processEvents();
    const QRect place = window->geometry();
    ASSERT_TRUE(window->screen()->availableGeometry().contains(window->frameGeometry()));
    const int zoom = window->view().zoom();

    testing::menuAction(*window, "&Design Mode")->trigger();
    ASSERT_TRUE(window->design().designing());
    DesignMode& design = *window->design().design();
    ASSERT_TRUE(design.take([&] { return design.session().move(design.session().find("name"), 600, 300); }));
    testing::menuAction(*window, "&Design Mode")->trigger();
    QApplication::processEvents();
    MainWindow* now = shownWindow();
    ASSERT_NE(now, nullptr);
    ASSERT_NE(now, window);
    EXPECT_EQ(now->view().form()->resolve(now->view().form()->page(), "name")->rect().x, 600);
    EXPECT_EQ(records(*now)->position(), on);
    EXPECT_EQ(now->view().zoom(), zoom);
    // The window's size follows the form at its zoom, as every window's does; its place is the user's.
    EXPECT_EQ(now->geometry().topLeft(), place.topLeft());
}

// In design mode the dock's methods and source give way to the method
// editor on the window's design; a method typed there and the mode left
// with it unapplied is applied first, and runs.
TEST(DesignInput, TheDocksMethodEditorFollowsTheDesignAndAppliesOnLeaving) {
    DeskWindow w;
    w.window->showInspector(true);
    QApplication::processEvents();
    auto* editor = w.window->findChild<MethodEditor*>("methodEditor");
    ASSERT_NE(editor, nullptr);
    EXPECT_FALSE(w.window->inspector().methods().isVisibleTo(&w.window->inspector()));
    w.design().select({w.session().find("go")});
    editor->showMethod("pushButton");
    editor->source().setFocus();
    QTest::keyClicks(&editor->source(), "message(\"went\")");
    testing::menuAction(*w.window, "&Design Mode")->trigger();
    QApplication::processEvents();
    MainWindow* now = shownWindow();
    ASSERT_NE(now, nullptr);
    ASSERT_FALSE(now->design().designing());
    // The session went on: the method is its last step, and the running form has it.
    EXPECT_EQ(now->design().design()->session().undoStep(), "Method pushButton");
    const Object* go = now->view().form()->resolve(now->view().form()->page(), "go");
    ASSERT_NE(go, nullptr);
    EXPECT_NE(go->ownMethod(intern("pushButton")), nullptr);
    // Outside design mode the dock's own panes are back and the editor gone.
    EXPECT_EQ(now->findChild<MethodEditor*>("methodEditor"), nullptr);
    EXPECT_TRUE(now->inspector().methods().isVisibleTo(&now->inspector()));
}

}  // namespace
}  // namespace tabulon::desktop
