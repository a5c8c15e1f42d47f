// Design mode and the form's file in the window: the Edit menu names each
// design step, the title marks a design not yet saved, File > Save writes
// the file it came from (keeping what the user wrote), a built-in form asks
// for a name, and closing asks about a design not saved.

#include <QApplication>
#include <QFileDialog>
#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "desktop/design/design_controls.h"
#include "desktop/testing/design_window.h"
#include "desktop/testing/menu_action.h"
#include "desktop/testing/message_box.h"
#include "desktop/window/form_windows.h"

namespace tabulon::desktop {
namespace {

using testing::menuAction;

constexpr char kDesk[] = R"(# my desk, by hand
title = "Desk"
size = [6000, 3000]
objects = [
  # the way out
  { name = "go", kind = "button", at = [300, 300], size = [1200, 405], label = 'Go' },
]
)";

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

using testing::BoxAnswer;

struct DeskWindow : testing::DesignWindow {
    DeskWindow() : DesignWindow(kDesk) {}
    // A step as the window's mouse and keys take one.
    void take(const std::function<std::string(DesignSession&)>& step) {
        ASSERT_TRUE(design().take([&] { return step(session()); }));
    }
    QString undoText() { return edit(0); }
    QString redoText() { return edit(1); }
    QString edit(int which) {
        const QAction* a = editAction(which);
        return a ? a->text() : QString();
    }
    // The Edit menu's Undo (0) and Redo (1), found by their keys.
    QAction* editAction(int which) {
        const QKeySequence key = which == 0 ? QKeySequence(QKeySequence::Undo) : QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z);
        for (QAction* a : window->findChildren<QAction*>())
            if (a->shortcuts().contains(key)) return a;
        return nullptr;
    }
};

TEST(DesignFile, TheEditMenuNamesEachStepAndTheTitleMarksAnUnsavedDesign) {
    DeskWindow w;
    EXPECT_FALSE(w.window->windowTitle().startsWith('*')) << w.window->windowTitle().toStdString();
    w.take([](DesignSession& s) { return s.move(s.find("go"), 450, 600); });
    const QString moved = QString::fromStdString(w.session().undoStep());
    EXPECT_EQ(w.undoText(), "&Undo " + moved);
    EXPECT_TRUE(w.window->windowTitle().startsWith('*')) << w.window->windowTitle().toStdString();
    EXPECT_TRUE(w.window->windowTitle().endsWith("[Design]")) << w.window->windowTitle().toStdString();
    ASSERT_TRUE(w.design().undo());
    EXPECT_EQ(w.redoText(), "&Redo " + moved);
    EXPECT_FALSE(w.window->windowTitle().startsWith('*')) << "undone to what was saved";
    ASSERT_TRUE(w.design().redo());

    // File > Save writes the file the form came from, keeping its comments.
    menuAction(*w.window, "&Save Form")->trigger();
    const std::string saved = slurp(w.path);
    EXPECT_NE(saved.find("# my desk, by hand\n"), std::string::npos) << saved;
    EXPECT_NE(saved.find("  # the way out\n  { name = \"go\", kind = \"button\", at = [450, 600], size = [1200, 405], label = 'Go' },"),
              std::string::npos)
        << saved;
    EXPECT_FALSE(w.window->windowTitle().startsWith('*')) << w.window->windowTitle().toStdString();
}

// Edit > Undo and Redo, chosen with the mouse, take the design's steps
// wherever the keys are: on the design view, on the palette, or nowhere.
TEST(DesignFile, TheEditMenusUndoAndRedoTakeTheDesignStepWhereverTheKeysAre) {
    DeskWindow w;
    w.take([](DesignSession& s) { return s.move(s.find("go"), 450, 600); });
    const std::vector<std::pair<const char*, QWidget*>> holders = {
        {"the design view", w.controls().designView()}, {"the palette", w.controls().palette()}, {"nothing", nullptr}};
    for (const auto& [where, holder] : holders) {
        SCOPED_TRACE(where);
        if (holder) holder->setFocus(Qt::OtherFocusReason);
        else if (QWidget* f = QApplication::focusWidget()) f->clearFocus();
        QApplication::processEvents();
        QAction* undo = w.editAction(0);
        ASSERT_NE(undo, nullptr);
        EXPECT_TRUE(undo->isEnabled());
        undo->trigger();
        EXPECT_FALSE(w.session().canUndo()) << "the move was not taken back";
        EXPECT_TRUE(w.session().canRedo());
        QAction* redo = w.editAction(1);
        ASSERT_NE(redo, nullptr);
        redo->trigger();
        EXPECT_TRUE(w.session().canUndo()) << "the move was not taken again";
    }
}

// The form run as edited keeps the mark until the design is saved.
TEST(DesignFile, TheFormRunAsEditedIsMarkedUnsaved) {
    DeskWindow w;
    w.take([](DesignSession& s) { return s.move(s.find("go"), 450, 600); });
    menuAction(*w.window, "&Design Mode")->trigger();
    QApplication::processEvents();
    MainWindow* now = testing::shownWindow();
    ASSERT_NE(now, nullptr);
    ASSERT_FALSE(now->design().designing());
    const QString title = QString::fromStdString(now->design().design()->session().doc().title);
    EXPECT_EQ(now->windowTitle(), "*" + title);
    menuAction(*now, "&Save Form")->trigger();
    EXPECT_EQ(now->windowTitle(), title);
    EXPECT_NE(slurp(w.path).find("at = [450, 600]"), std::string::npos);
}

struct CloseCase {
    const char* name;
    QMessageBox::StandardButton answer;
    bool closes, saved;
};

void PrintTo(const CloseCase& c, std::ostream* os) { *os << c.name; }

class DesignClosing : public ::testing::TestWithParam<CloseCase> {};

TEST_P(DesignClosing, AsksAboutAnUnsavedDesign) {
    const CloseCase& c = GetParam();
    DeskWindow w;
    w.take([](DesignSession& s) { return s.move(s.find("go"), 450, 600); });
    BoxAnswer box(c.answer);
    EXPECT_EQ(w.window->close(), c.closes);
    EXPECT_FALSE(box.title.isEmpty()) << "no question was asked";
    EXPECT_EQ(slurp(w.path).find("at = [450, 600]") != std::string::npos, c.saved);
    EXPECT_EQ(w.window->isVisible(), !c.closes);
}

INSTANTIATE_TEST_SUITE_P(Window, DesignClosing,
                         ::testing::Values(CloseCase{"save", QMessageBox::Save, true, true},
                                           CloseCase{"discard", QMessageBox::Discard, true, false},
                                           CloseCase{"cancel", QMessageBox::Cancel, false, false}),
                         [](const auto& info) { return std::string(info.param.name); });

// A built-in form has no file of the user's: Save asks for a name.
TEST(DesignFile, ABuiltInFormAsksForANameToSaveTo) {
    FormWindows windows{{std::nullopt, 1, 100}};
    MainWindow& window = windows.open(std::string("samples"));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    bool asked = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!dialog) return;
        poll.stop();
        asked = true;
        dialog->reject();
    });
    poll.start(5);
    EXPECT_FALSE(window.fileMenu().save());
    EXPECT_TRUE(asked);
}

}  // namespace
}  // namespace tabulon::desktop
