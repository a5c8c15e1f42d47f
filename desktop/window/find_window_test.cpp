// Record > Find…, Find Next, Go To… and Ctrl+End in the window, through its
// real menu, dialogs and boxes, on the form --table makes: Find Next moves
// to the match and says so on the status line; Go To asks for a number; a
// record with unsaved changes is asked about first; Ctrl+End in a field is
// the field's.

#include <QApplication>
#include <QTemporaryDir>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

#include "desktop/testing/menu_action.h"
#include "desktop/window/find_dialog.h"
#include "desktop/window/main_window.h"
#include "desktop/window/window_host.h"
#include "form/forms.h"

namespace tabulon::desktop {
namespace {

using testing::menuAction;

// Runs `fn` on the next modal widget of type W that opens.
template <class W>
struct OnModal {
    QTimer poll;
    explicit OnModal(std::function<void(W&)> fn) {
        QObject::connect(&poll, &QTimer::timeout, [this, fn] {
            auto* w = qobject_cast<W*>(QApplication::activeModalWidget());
            if (!w) return;
            poll.stop();
            fn(*w);
        });
        poll.start(5);
    }
};

struct FindWindow {
    QTemporaryDir dir;
    WindowHost host;
    std::unique_ptr<Form> form;
    std::unique_ptr<MainWindow> window;
    FindWindow() {
        const std::string db = dir.filePath("t.db").toStdString();
        sqlite3* h = nullptr;
        sqlite3_open(db.c_str(), &h);
        const char* sql =
            "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, city TEXT);"
            "WITH RECURSIVE i(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM i WHERE v < 1000) "
            "INSERT INTO people SELECT v, 'name' || v, 'City' || (v % 10) FROM i;";
        EXPECT_EQ(sqlite3_exec(h, sql, nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(h);
        FormSource s;
        s.table = "people";
        s.database = db;
        form = buildForm(s, host);
        window = std::make_unique<MainWindow>(*form, host, 100);
        form->open();
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    long long position() { return RecordSource::of(form->recordCursors().front().get())->position(); }
    QString status() { return window->statusBar()->currentMessage(); }
};

TEST(FindWindow, FindNextGoToAndCtrlEnd) {
    FindWindow w;
    ASSERT_EQ(w.form->active().name(), "name");
    menuAction(*w.window, "&Find…")->trigger();
    auto* find = w.window->findChild<FindDialog*>();
    ASSERT_NE(find, nullptr);
    ASSERT_TRUE(find->isVisible());
    find->findChild<QLineEdit*>()->setText("name990");
    QPushButton* next = nullptr;
    for (QPushButton* b : find->findChildren<QPushButton*>())
        if (b->text() == "&Find Next") next = b;
    ASSERT_NE(next, nullptr);
    QTest::mouseClick(next, Qt::LeftButton);
    EXPECT_EQ(w.position(), 990);
    EXPECT_EQ(w.status(), "Found \"name990\" in Name: record 990 of 1000");
    EXPECT_TRUE(find->isVisible()) << "the box stays open for the next search";
    find->close();

    // Go To asks for a number.
    {
        OnModal<QInputDialog> answer([](QInputDialog& d) {
            d.setIntValue(12);
            d.accept();
        });
        menuAction(*w.window, "&Go To…")->trigger();
    }
    EXPECT_EQ(w.position(), 12);

    // Ctrl+End in a field is the field's; elsewhere it is the last record.
    QTest::keyClick(&w.window->view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.position(), 12);
    w.form->setActive(w.form->page());
    QTest::keyClick(&w.window->view(), Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(w.position(), 1000);
    QTest::keyClick(&w.window->view(), Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(w.position(), 1);

    // Unsaved changes are asked about in the window's box; Cancel stays.
    Object* name = w.form->resolve(w.form->page(), "name");
    ASSERT_NE(name, nullptr);
    w.form->setActive(*name);
    ASSERT_TRUE(name->recordCursor()->edit());
    w.form->typeText("!");
    QString asked;
    {
        OnModal<QMessageBox> answer([&](QMessageBox& box) {
            asked = box.windowTitle();
            box.button(QMessageBox::Cancel)->click();
        });
        menuAction(*w.window, "&Last Record\t" + QKeySequence(Qt::CTRL | Qt::Key_End).toString(QKeySequence::NativeText))
            ->trigger();
    }
    EXPECT_EQ(asked, "This is a new or modified record");
    EXPECT_EQ(w.position(), 1);
    EXPECT_TRUE(name->recordCursor()->isModified());
    name->recordCursor()->action(RecordAction::Cancel);
}

}  // namespace
}  // namespace tabulon::desktop
