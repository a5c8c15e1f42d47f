// Design mode in the window, driven by real mouse and key events: selecting
// (a click, Shift+click, a rubber band, Tab, Escape), dragging with the grid
// and with Alt, sizing by a handle, pasting at the mouse, undo of a drag as
// one step, inserting from the palette, the screen reader's announcement, and
// the form built afresh from the edited document on leaving.

#include <QAccessible>
#include <QAccessibleInterface>
#include <QApplication>
#include <QListWidget>
#include <QMimeData>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

#include <fstream>

#include "desktop/accessibility/accessibility.h"
#include "desktop/design/design_controls.h"
#include "desktop/testing/design_window.h"
#include "desktop/testing/menu_action.h"
#include "desktop/window/form_windows.h"

namespace tabulon::desktop {
namespace {

using testing::menuAction;

// A box holding a field, a button with a method, and a pasted sample.
constexpr char kDesk[] = R"(title = "Desk"
size = [6000, 3000]
objects = [
  { kind = "box", name = "tray", at = [300, 300], size = [2400, 1500], fill = "White", frame = "Inside3DFrame", thickness = 15 },
  [
    { kind = "field", name = "note", at = [150, 150], size = [1500, 315], fill = "White" },
  ],
  { kind = "button", name = "go", at = [3300, 300], size = [1200, 405], label = "Go", methods = { pushButton = 'message("went")' } },
  { paste = "lightSwitch", at = [3300, 1200] },
]
)";

const ObjectEntry& objectAt(const DesignSession& s, const ItemPath& p) { return std::get<ObjectEntry>(s.item(p).what); }

struct DesignWindow : testing::DesignWindow {
    DesignWindow() : testing::DesignWindow(kDesk) {}
    DesignView& view() { return *controls().designView(); }
    ItemPath find(const char* name) { return session().find(name); }
    // Where an item lies in the view, in pixels.
    QRect area(const ItemPath& p) { return view().scale().covering(design().rectOf(p)); }
    // A point of the page, in twips, in the view's pixels.
    QPoint pixel(Point p) { return view().scale().rect(Rect{p.x, p.y, 0, 0}).topLeft().toPoint(); }
    void click(const ItemPath& p, Qt::KeyboardModifiers m = {}) {
        QTest::mouseClick(&view(), Qt::LeftButton, m, area(p).center());
    }
    // A drag in several steps, as a hand makes it.
    void drag(QPoint from, QPoint to, Qt::KeyboardModifiers atRelease = {}) {
        QTest::mousePress(&view(), Qt::LeftButton, {}, from);
        for (int i = 1; i <= 4; ++i) QTest::mouseMove(&view(), from + (to - from) * i / 4);
        QTest::mouseRelease(&view(), Qt::LeftButton, atRelease, to);
    }
    std::vector<std::string> selected() {
        std::vector<std::string> out;
        for (const ItemPath& p : session().selection()) out.push_back(session().describe(p));
        return out;
    }
};

using Names = std::vector<std::string>;

TEST(DesignWindow, EnteringStopsTheFormAndTheTitleAndStatusSayDesignMode) {
    DesignWindow w;
    EXPECT_TRUE(w.window->windowTitle().contains("[Design]")) << w.window->windowTitle().toStdString();
    auto* scroll = qobject_cast<QScrollArea*>(w.window->centralWidget());
    ASSERT_NE(scroll, nullptr);
    EXPECT_EQ(scroll->widget(), &w.view());
    EXPECT_TRUE(w.controls().palette()->isVisible());
    // A click on the button selects it and runs none of its methods.
    w.click(w.find("go"));
    EXPECT_EQ(w.selected(), Names{"go"});
    EXPECT_FALSE(w.window->statusBar()->currentMessage().contains("went"));
}

TEST(DesignWindow, ClicksShiftClicksTheRubberBandTabAndEscapeSelect) {
    DesignWindow w;
    // The topmost object at the point: the field inside the box, not the box.
    w.click(w.find("tray/note"));
    EXPECT_EQ(w.selected(), Names{"note"});
    w.click(w.find("go"), Qt::ShiftModifier);
    EXPECT_EQ(w.selected(), (Names{"note", "go"}));
    w.click(w.find("go"), Qt::ShiftModifier);
    EXPECT_EQ(w.selected(), Names{"note"});
    // Escape selects the container, and again the page.
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_EQ(w.selected(), Names{"tray"});
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    EXPECT_EQ(w.selected(), Names{});
    // A band from an empty part of the page around the button and the switch.
    const QRect around = w.area(w.find("go")).united(w.area(w.find("lightSwitch"))).adjusted(-4, -4, 4, 4);
    w.drag(around.topLeft(), around.bottomRight());
    EXPECT_EQ(w.selected(), (Names{"go", "lightSwitch"}));
    // Tab steps through every item in stored order, containers before their contents.
    QTest::keyClick(&w.view(), Qt::Key_Escape);
    const std::vector<ItemPath> order = w.design().storedOrder();
    for (const ItemPath& p : order) {
        QTest::keyClick(&w.view(), Qt::Key_Tab);
        EXPECT_EQ(w.selected(), Names{w.session().describe(p)});
    }
    QTest::keyClick(&w.view(), Qt::Key_Backtab);
    EXPECT_EQ(w.selected(), Names{w.session().describe(order[order.size() - 2])});
}

TEST(DesignWindow, ADragMovesSnappedToTheGridAltIgnoresItAndUndoTakesTheWholeDragBack) {
    DesignWindow w;
    constexpr int kGrid = kGridSteps[2];
    menuAction(*w.window, QObject::tr("%1 twips").arg(kGrid))->trigger();
    ASSERT_EQ(w.design().grid(), kGrid);
    const ItemPath go = w.find("go");
    const Rect was = objectAt(w.session(), go).rect;
    const QPoint from = w.area(go).center();
    // Off the grid at 100 %, and farther than a shaking hand goes in a click.
    const QPoint by(QApplication::startDragDistance() + 3, 5);
    const Point off = w.view().scale().twips(QPointF(by));
    // A click with a shaking hand moves nothing.
    w.drag(from, from + QPoint(1, 1));
    EXPECT_FALSE(w.session().canUndo());
    w.drag(from, from + by);
    const Rect snapped = objectAt(w.session(), go).rect;
    EXPECT_EQ(snapped.x, w.design().snap(was.x + off.x));
    EXPECT_EQ(snapped.y, w.design().snap(was.y + off.y));
    EXPECT_EQ(snapped.x % kGrid, 0);
    EXPECT_NE(snapped.x, was.x);
    EXPECT_NE(snapped.x, was.x + off.x);
    EXPECT_EQ(w.session().undoName(), "Move");
    // One step for the whole drag.
    QTest::keyClick(&w.view(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_EQ(objectAt(w.session(), go).rect.x, was.x);
    EXPECT_EQ(objectAt(w.session(), go).rect.y, was.y);
    EXPECT_FALSE(w.session().canUndo());
    QTest::keyClick(&w.view(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(objectAt(w.session(), go).rect.x, snapped.x);
    QTest::keyClick(&w.view(), Qt::Key_Z, Qt::ControlModifier);
    // With Alt the drag lands where the mouse let go.
    w.drag(from, from + by, Qt::AltModifier);
    EXPECT_EQ(objectAt(w.session(), go).rect.x, was.x + off.x);
    EXPECT_EQ(objectAt(w.session(), go).rect.y, was.y + off.y);
}

TEST(DesignWindow, AHandleSizesTheObjectAndArrowsMoveAndSizeByOneGridStep) {
    DesignWindow w;
    const ItemPath note = w.find("tray/note");
    w.click(note);
    const Rect was = objectAt(w.session(), note).rect;
    constexpr int kBottomRight = 4;
    const QPoint handle = w.view().handleArea(note, kBottomRight).center();
    const QPoint by(10, 5);
    const Point off = w.view().scale().twips(QPointF(by));
    w.drag(handle, handle + by);
    const Rect sized = objectAt(w.session(), note).rect;
    EXPECT_EQ(sized.x, was.x);
    EXPECT_EQ(sized.y, was.y);
    EXPECT_EQ(sized.x + sized.w, w.design().snap(was.x + was.w + off.x));
    EXPECT_EQ(sized.y + sized.h, w.design().snap(was.y + was.h + off.y));
    EXPECT_EQ(w.session().undoName(), "Resize");

    const int step = w.design().grid();
    QTest::keyClick(&w.view(), Qt::Key_Right);
    QTest::keyClick(&w.view(), Qt::Key_Down);
    EXPECT_EQ(objectAt(w.session(), note).rect.x, sized.x + step);
    EXPECT_EQ(objectAt(w.session(), note).rect.y, sized.y + step);
    QTest::keyClick(&w.view(), Qt::Key_Left, Qt::ShiftModifier);
    EXPECT_EQ(objectAt(w.session(), note).rect.w, sized.w - step);
    EXPECT_EQ(objectAt(w.session(), note).rect.h, sized.h);
    // A paste has no size of its own: Shift+arrows leave it, with the reason.
    w.click(w.find("lightSwitch"));
    QTest::keyClick(&w.view(), Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_TRUE(w.window->statusBar()->currentMessage().contains("paste")) << w.window->statusBar()->currentMessage().toStdString();
}

TEST(DesignWindow, CopyAndPasteLandAtTheMouseWithAUniqueNameAndDeleteRemoves) {
    DesignWindow w;
    w.click(w.find("go"));
    QTest::keyClick(&w.view(), Qt::Key_C, Qt::ControlModifier);
    const Point at{600, 2100};
    QTest::mouseMove(&w.view(), w.pixel(at));
    QTest::keyClick(&w.view(), Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(w.session().selection().size(), 1u);
    const ItemPath pasted = w.session().selection().front();
    EXPECT_EQ(pasted.size(), 1u);  // on the page, where the mouse is
    const ObjectEntry& copy = objectAt(w.session(), pasted);
    EXPECT_NE(copy.name, objectAt(w.session(), w.find("go")).name);
    EXPECT_EQ(copy.rect.x, w.design().snap(w.view().scale().twips(QPointF(w.pixel(at))).x));
    EXPECT_EQ(copy.rect.y, w.design().snap(w.view().scale().twips(QPointF(w.pixel(at))).y));
    EXPECT_EQ(copy.methods.methods.size(), objectAt(w.session(), w.find("go")).methods.methods.size());
    // Its name is one a form file reads back.
    EXPECT_NO_THROW(parseFormFile(writeFormFile(w.session().doc()), "check"));
    const std::string name = copy.name;
    QTest::keyClick(&w.view(), Qt::Key_Delete);
    EXPECT_THROW(w.session().find(name), DesignError);
}

TEST(DesignWindow, ThePaletteInsertsWhereClickedWhereDroppedAndFromTheKeys) {
    DesignWindow w;
    QListWidget& list = w.controls().palette()->list();
    const auto entries = paletteEntries();
    // Every sample of the table is there, with its catalogue text as its tooltip.
    for (const Sample& s : samples()) {
        const auto e = std::find_if(entries.begin(), entries.end(), [&](const PaletteEntry& p) { return p.kind.toStdString() == s.kind; });
        ASSERT_NE(e, entries.end()) << s.kind;
        EXPECT_EQ(e->tip.toStdString(), s.entry.usage);
    }
    ASSERT_EQ(list.count(), static_cast<int>(entries.size()));

    auto rowOf = [&](const char* kind) {
        for (int i = 0; i < list.count(); ++i)
            if (list.item(i)->data(Qt::UserRole).toString() == kind) return i;
        return -1;
    };
    const std::size_t before = w.session().doc().objects.size();
    // Picked, then a click on an empty part of the page.
    const int field = rowOf("field");
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(field)).center());
    const Point at{900, 2400};
    QTest::mouseClick(&w.view(), Qt::LeftButton, {}, w.pixel(at));
    ASSERT_EQ(w.session().doc().objects.size(), before + 1);
    const ObjectEntry& made = std::get<ObjectEntry>(w.session().doc().objects.back().what);
    EXPECT_EQ(made.kind, Kind::Field);
    EXPECT_EQ(made.rect.x, w.design().snap(w.view().scale().twips(QPointF(w.pixel(at))).x));

    // A drop from the palette into the box lands inside it.
    const int sw = rowOf(std::string(samples().front().kind).c_str());
    std::unique_ptr<QMimeData> data(list.model()->mimeData({list.model()->index(sw, 0)}));
    ASSERT_TRUE(data->hasFormat(kPaletteMime));
    const ItemPath tray = w.find("tray");
    const QPoint drop = w.area(tray).bottomRight() - QPoint(20, 20);
    // As a drag manager hands them over: the view takes the kind as it
    // enters, then the drop (QDrag::exec runs a loop of its own, which a test cannot drive).
    QObject& view = w.view();
    QDragEnterEvent entered(drop, Qt::CopyAction, data.get(), Qt::LeftButton, {});
    view.event(&entered);
    EXPECT_TRUE(entered.isAccepted());
    QDropEvent dropped(QPointF(drop), Qt::CopyAction, data.get(), Qt::LeftButton, {});
    view.event(&dropped);
    const auto& contents = objectAt(w.session(), tray).contents;
    ASSERT_FALSE(contents.empty());
    EXPECT_TRUE(std::holds_alternative<PasteEntry>(contents.back().what)) << w.window->statusBar()->currentMessage().toStdString();

    // From the keys: Enter on an entry inserts one beside the selection.
    list.setFocus();
    list.setCurrentRow(rowOf("button"));
    const std::size_t now = w.session().doc().objects.size();
    QTest::keyClick(&list, Qt::Key_Return);
    EXPECT_EQ(w.session().doc().objects.size(), now + 1);
    EXPECT_EQ(w.session().undoName(), "Insert Button");
}

std::vector<QString> g_names;
void noteNames(QAccessibleEvent* e) {
    if (e->type() != QAccessible::NameChanged) return;
    if (QAccessibleInterface* i = e->accessibleInterface()) g_names.push_back(i->text(QAccessible::Name));
}

TEST(DesignWindow, TheSelectionIsAnnouncedWithKindNamePositionAndSize) {
    DesignWindow w;
    g_names.clear();
    setAnnouncementListener(noteNames);
    const ItemPath note = w.find("tray/note");
    w.click(note);
    setAnnouncementListener(nullptr);
    ASSERT_FALSE(g_names.empty());
    const QString said = g_names.back();
    const ObjectEntry& o = objectAt(w.session(), note);
    for (const QString& part : {QStringLiteral("Field"), QString::fromStdString(o.name), QString::number(o.rect.x),
                                QString::number(o.rect.y), QString::number(o.rect.w), QString::number(o.rect.h)})
        EXPECT_TRUE(said.contains(part)) << said.toStdString() << " lacks " << part.toStdString();
    EXPECT_EQ(w.window->statusBar()->currentMessage(), said);
    // What the screen reader reads of the focused pane when it hears the change.
    EXPECT_EQ(QAccessible::queryAccessibleInterface(&w.view())->text(QAccessible::Name), said);
}

TEST(DesignWindow, LeavingRunsTheFormAsEditedInTheWindowsPlace) {
    DesignWindow w;
    const ItemPath go = w.find("go");
    w.click(go);
    QTest::keyClick(&w.view(), Qt::Key_Right);
    const int x = objectAt(w.session(), go).rect.x;
    const std::string title = w.session().doc().title;
    menuAction(*w.window, "&Design Mode")->trigger();
    QApplication::processEvents();
    MainWindow* now = testing::shownWindow();
    ASSERT_NE(now, nullptr);
    EXPECT_FALSE(now->design().designing());
    EXPECT_FALSE(now->windowTitle().contains("[Design]"));
    Form& form = *now->view().form();
    EXPECT_EQ(form.resolve(form.page(), "go")->rect().x, x);
    // The session goes on in the new window: the move is still there to undo.
    menuAction(*now, "&Design Mode")->trigger();
    ASSERT_TRUE(now->design().designing());
    EXPECT_EQ(now->design().design()->session().undoName(), "Move");
}

}  // namespace
}  // namespace tabulon::desktop
