// The inspector's dock in design mode: it reads the form as stored and
// follows the design's selection both ways, and it is the read-only
// inspector of the running form again once design mode ends.

#include <QApplication>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include "desktop/dock/object_dock.h"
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
    MainWindow* running = nullptr;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* m = qobject_cast<MainWindow*>(top); m && m->isVisible() && m != w.window) running = m;
    ASSERT_NE(running, nullptr);
    EXPECT_EQ(running->inspector().design(), nullptr);
    EXPECT_TRUE(running->inspector().details().isVisible() || !running->inspector().isVisible());
}

}  // namespace
}  // namespace tabulon::desktop
