// Design mode's input beyond the plain cases: a paste of what is not a form
// object, a rubber band begun inside a container, and every design action
// taken by the keys alone.

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QListWidget>
#include <QMimeData>
#include <QStatusBar>
#include <QTest>
#include <gtest/gtest.h>

#include "desktop/testing/design_window.h"
#include "desktop/testing/menu_action.h"
#include "form/form_file.h"

namespace tabulon::desktop {
namespace {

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

}  // namespace
}  // namespace tabulon::desktop
