// Form files in the window: File > Open Form opens one in a window of its
// own and remembers it under File > Recent; a bad file is a box with the
// file's own error line and the window that asked stays as it was; Save
// Form As writes the form back as the file it came from.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "desktop/window/form_windows.h"
#include "desktop/settings/settings.h"
#include "desktop/testing/menu_action.h"
#include "desktop/testing/message_box.h"
#include "form/builtin_forms.h"

namespace tabulon::desktop {
namespace {

using testing::menuAction;

// Answers the next message box with OK as soon as it is up, noting its title and text.
struct BoxAnswer {
    QTimer poll;
    QString title, text;
    BoxAnswer() {
        QObject::connect(&poll, &QTimer::timeout, [this] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            title = box->windowTitle();
            text = desktop::testing::boxText(*box);
            box->accept();
        });
        poll.start(5);
    }
};

std::string write(const QTemporaryDir& dir, const char* name, const std::string& text) {
    const std::string path = dir.filePath(name).toStdString();
    std::ofstream(path, std::ios::binary) << text;
    return path;
}

FormSource fileSource(const std::string& path) {
    FormSource s;
    s.file = path;
    return s;
}

constexpr const char* kRoom = "title = \"A room\"\nsize = [3000, 2000]\nobjects = [{ paste = \"lightSwitch\", at = [100, 100] }]\n";

TEST(FormFileWindow, OpenFormOpensTheFileInAWindowOfItsOwnAndRemembersIt) {
    QTemporaryDir dir;
    const std::string room = write(dir, "room.tform", kRoom);
    FormWindows windows({std::nullopt, 1, 100});
    MainWindow& samples = windows.open("samples");
    QAction* open = menuAction(samples, "&Open Form…");
    ASSERT_NE(open, nullptr);
    EXPECT_EQ(open->shortcut(), QKeySequence(QKeySequence::Open));
    EXPECT_TRUE(open->isVisible());

    MainWindow& w = windows.open(fileSource(room));
    EXPECT_NE(&w, &samples);
    EXPECT_EQ(w.windowTitle(), "A room");
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(w.view().form()->resolve(w.view().form()->page(), "testOnSwitch")->kind(), Kind::Box);
    EXPECT_EQ(Settings::current().recentForms().front(), QString::fromStdString(room));
    // Asked again, by another spelling of its path, the open window comes to the front.
    EXPECT_EQ(&windows.open(fileSource(dir.path().toStdString() + "/./room.tform")), &w);

    // File > Recent lists it, and choosing it there opens it.
    QMenu* recent = nullptr;
    for (QMenu* m : samples.findChildren<QMenu*>())
        if (m->title() == "&Recent") recent = m;
    ASSERT_NE(recent, nullptr);
    emit recent->aboutToShow();
    ASSERT_FALSE(recent->actions().isEmpty());
    EXPECT_EQ(recent->actions().front()->text(), "room.tform");
    EXPECT_TRUE(w.close());
    QTRY_VERIFY(!windows.find(formKey(fileSource(room))));
    recent->actions().front()->trigger();
    ASSERT_NE(windows.find(formKey(fileSource(room))), nullptr);
}

TEST(FormFileWindow, ABadFileIsABoxWithItsErrorLineAndTheOpenFormStays) {
    QTemporaryDir dir;
    const std::string bad = write(dir, "bad.tform", "title = \"Bad\"\nsize = [3000, 2000]\ncolour = \"Red\"\n");
    FormWindows windows({std::nullopt, 1, 100});
    MainWindow& samples = windows.open("samples");
    Form& form = *samples.view().form();
    const Color before = form.page().color();
    BoxAnswer box;
    // What File > Open Form does once the file is chosen.
    samples.fileMenu().open(fileSource(bad));
    EXPECT_EQ(box.title, "Can't open the form");
    EXPECT_EQ(box.text.toStdString(),
              bad + ":3:1: unknown key \"colour\": a form has title, size, color, database and objects");
    EXPECT_EQ(windows.find(formKey(fileSource(bad))), nullptr);
    EXPECT_TRUE(samples.isVisible());
    EXPECT_EQ(form.page().color(), before);
}

// The keyboard and the inspector on a form of one's own, as on the samples
// page: Tab reaches each pasted knob and Space flips only its own room, and
// the inspector shows a pasted panel's methods where the sample wrote them.
TEST(FormFileWindow, KeysAndTheInspectorWorkOnAFormOfOnesOwn) {
    QTemporaryDir dir;
    const std::string rooms = write(dir, "rooms.tform", R"(title = "Rooms"
size = [6000, 2500]
objects = [
  { kind = "box", name = "left", at = [0, 0], size = [2000, 2000], fill = "Grey" },
  [
    { paste = "lightSwitch", at = [100, 100] },
  ],
  { kind = "box", name = "right", at = [3000, 0], size = [2000, 2000], fill = "Grey" },
  [
    { paste = "lightSwitch", at = [100, 100] },
  ],
]
)");
    FormWindows windows({std::nullopt, 1, 100});
    MainWindow& w = windows.open(fileSource(rooms));
    Form& form = *w.view().form();
    Object& left = *form.resolve(form.page(), "left");
    Object& right = *form.resolve(form.page(), "right");
    Object& rightKnob = *form.resolve(*right.first(), "testOnSwitch");
    const std::vector<Object*> stops = form.tabStops();
    const auto at = std::find(stops.begin(), stops.end(), &rightKnob);
    ASSERT_NE(at, stops.end());
    for (auto i = stops.begin(); i <= at; ++i) QTest::keyClick(&w.view(), Qt::Key_Tab);
    ASSERT_EQ(form.keyFocus(), &rightKnob);
    QTest::keyClick(&w.view(), Qt::Key_Space);
    EXPECT_EQ(right.color(), colors::Black);
    EXPECT_EQ(left.color(), colors::White);

    w.showInspector(true);
    w.inspector().select(right.first());
    QTreeWidget& methods = w.inspector().methods();
    QStringList rows;
    for (int i = 0; i < methods.topLevelItemCount(); ++i) {
        methods.setCurrentItem(methods.topLevelItem(i));
        const QString about = w.inspector().about().toPlainText();
        rows << methods.topLevelItem(i)->text(0) + " @ " + about.section("Defined at ", 1).section(':', 0, 0);
    }
    EXPECT_TRUE(rows.contains("toggleSwitch(newState: Logical) @ samples/switch/light_switch.cpp"))
        << rows.join(", ").toStdString();
}

TEST(FormFileWindow, SaveFormAsWritesTheFormItCameFrom) {
    QTemporaryDir dir;
    FormWindows windows({std::nullopt, 1, 100});
    MainWindow& samples = windows.open("samples");
    const std::string out = dir.filePath("mine.tform").toStdString();
    ASSERT_TRUE(samples.fileMenu().saveAs(out));
    std::ifstream in(out, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), *builtinFormText("samples"));

    // A folder that is not there: a box, and nothing written.
    BoxAnswer box;
    EXPECT_FALSE(samples.fileMenu().saveAs(dir.filePath("no/such/folder/x.tform").toStdString()));
    EXPECT_EQ(box.title, "Can't save the form");
}

}  // namespace
}  // namespace tabulon::desktop
