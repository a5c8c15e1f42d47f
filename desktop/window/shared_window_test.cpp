// The catalogue in a window, shared with another user, on both backends: the
// window's own event loop takes in their commits, the conflict box settles a
// field both changed, and Record > Undo Delete puts a deleted record back.

#include <QAction>
#include <QApplication>
#include <QMessageBox>
#include <QPushButton>
#include <QStatusBar>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

#include "desktop/window/main_window.h"
#include "desktop/testing/menu_action.h"
#include "desktop/window/window_host.h"
#include "data/record_source.h"
#include "form/testing/sample_facts.h"
#include "form/testing/shared_catalogue.h"

namespace tabulon::desktop {
namespace {

using tabulon::testing::Backend;
using tabulon::testing::backendName;
using tabulon::testing::CatalogueDatabase;

// Puts a real window over a catalogue form and a test database, then changes the rows through the
// database object as the second user would. The tests compare what the form holds, what the
// database stores and what the status line says. Changes from outside arrive only while events are
// processed, so a test either waits on a condition or enters a call that runs its own event loop.
struct SharedWindow {
    // Members are destroyed in reverse order: the window goes before the form and host it refers
    // to, and the database outlasts them all.
    CatalogueDatabase db;
    WindowHost host;
    std::unique_ptr<Form> form;
    std::unique_ptr<MainWindow> window;

    explicit SharedWindow(Backend b) : db(b) {
        form = buildCatalogueForm(host, db.database());
        form->open();
        window = std::make_unique<MainWindow>(*form, host, 100);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }
    // Reads the form's copy on its current page, not the stored row, so it shows whether a commit
    // has reached the window.
    std::string value(const char* field) { return form->resolve(form->page(), field)->value().asString(); }
    RecordSource& records() { return *RecordSource::of(form->recordCursors().front().get()); }
    QAction* action(const QString& text) { return testing::menuAction(*window, text); }
};

class SharedWindowTest : public ::testing::TestWithParam<Backend> {};

TEST_P(SharedWindowTest, AnotherUsersCommitShowsWithinHalfASecond) {
    SharedWindow w(GetParam());
    w.db.exec("UPDATE CTLLIST SET Location = 'moved' WHERE ID = 1");
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.value("Location") == "moved"; }, 500));
    w.db.exec("DELETE FROM CTLLIST WHERE ID = 1");
    // Names count from 0 while IDs start at 1: with record 1 gone, the form should stand on the
    // next one, catalogueName(1).
    EXPECT_TRUE(QTest::qWaitFor([&] { return w.value("Name") == tabulon::testing::catalogueName(1); }, 500));
    EXPECT_EQ(w.window->statusBar()->currentMessage(), "Another user deleted the record you were on");
}

TEST_P(SharedWindowTest, TheConflictBoxKeepsMineOrTakesTheirs) {
    struct Way {
        const char* button;
        std::string stored;
    };
    // Each way gets its own window and starts again from an unresolved edit.
    for (const Way& way : {Way{"Take theirs", "theirs"}, Way{"Keep mine", "mine"}}) {
        SharedWindow w(GetParam());
        ASSERT_TRUE(w.records().edit());
        Object& location = *w.form->resolve(w.form->page(), "Location");
        location.setProperty("value", Value(std::string("mine")));
        // Committed after the edit began and before the post, so both sides have changed the same
        // field.
        w.db.exec("UPDATE CTLLIST SET Location = 'theirs' WHERE ID = 1");
        QString text;
        // Must be queued before post(), which blocks in the modal box; the box's own event loop
        // then fires this and clicks the button.
        QTimer::singleShot(0, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            ASSERT_NE(box, nullptr);
            text = box->text();
            // Button texts carry a mnemonic, as in "Keep &mine", so the ampersand is dropped
            // before comparing.
            for (QAbstractButton* b : box->buttons())
                if (b->text().remove('&') == way.button) QTest::mouseClick(b, Qt::LeftButton);
        });
        EXPECT_TRUE(w.records().post()) << way.button;
        EXPECT_TRUE(text.contains("Yours: mine")) << text.toStdString();
        EXPECT_TRUE(text.contains("changed \u201cLocation\u201d")) << "named by its label: " << text.toStdString();
        EXPECT_EQ(&w.form->active(), &location) << "the focus goes back to the field";
        EXPECT_TRUE(text.contains("Theirs: theirs")) << text.toStdString();
        EXPECT_EQ(w.db.rows("SELECT Location FROM CTLLIST WHERE ID = 1"), way.stored) << way.button;
        EXPECT_EQ(w.value("Location"), way.stored);
    }
}

TEST_P(SharedWindowTest, UndoDeleteOnCtrlZPutsTheRecordBack) {
    SharedWindow w(GetParam());
    QAction* undo = w.action("&Undo Delete");
    ASSERT_NE(undo, nullptr);
    EXPECT_FALSE(undo->isEnabled());
    ASSERT_TRUE(w.records().edit());
    ASSERT_TRUE(w.records().action(RecordAction::Delete));
    EXPECT_EQ(w.window->statusBar()->currentMessage().toStdString(), RecordSource::kDeletedHint);
    EXPECT_TRUE(undo->isEnabled());
    QTest::keyClick(w.window.get(), Qt::Key_Z, Qt::ControlModifier);
    // The form must be back on the restored record; the count then shows that exactly one row
    // returned.
    EXPECT_EQ(w.value("Name"), tabulon::testing::catalogueName(0));
    EXPECT_EQ(w.db.rows("SELECT count(*) FROM CTLLIST"), std::to_string(tabulon::testing::catalogueRows()));
    EXPECT_FALSE(undo->isEnabled());
}

// The generator ends each test's name with its backend, so a failure tells which one broke.
INSTANTIATE_TEST_SUITE_P(Backends, SharedWindowTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& info) { return backendName(info.param); });

}  // namespace
}  // namespace tabulon::desktop
