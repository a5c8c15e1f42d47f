// The catalogue form in a window on Qt's offscreen platform: Edit mode on F9,
// typing outside it, the question before a window with unsaved changes
// closes, and the Form menu that opens the other form.

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QMenuBar>
#include <QLabel>
#include <QPushButton>
#include <QMessageBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <csignal>

#include "desktop/window/form_windows.h"
#include "desktop/window/main_window.h"
#include "desktop/window/quit_signals.h"
#include "desktop/testing/menu_action.h"
#include "desktop/testing/message_box.h"
#include "desktop/window/window_host.h"
#include "data/record_source.h"
#include "form/catalogue_form.h"
#include "form/testing/sample_facts.h"

namespace tabulon::desktop {
namespace {

using tabulon::testing::catalogueName;

using desktop::testing::BoxAnswer;

// Reads the name over a second, read-only connection, so it sees what has been committed to the
// file and not what the form still holds in memory. A missing row gives an empty string. IDs start
// at 1 and catalogueName at 0, so the first record is ID 1 here and catalogueName(0) in the tests.
std::string nameInFile(const std::string& file, int id) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    sqlite3_prepare_v2(db, "SELECT Name FROM CTLLIST WHERE ID = ?1", -1, &s, nullptr);
    sqlite3_bind_int(s, 1, id);
    // The text belongs to the statement and is gone once that is finalized, so it is copied into a
    // string first.
    std::string out = sqlite3_step(s) == SQLITE_ROW ? reinterpret_cast<const char*>(sqlite3_column_text(s, 0)) : "";
    sqlite3_finalize(s);
    sqlite3_close(db);
    return out;
}

using testing::menuAction;

// The order of the members matters. The file's path needs the directory, the form needs the host
// and the file, and the window refers to the form and the host. Destruction runs the other way:
// the window goes before the form it shows, and the directory is removed last.
struct CatalogueWindow {
    QTemporaryDir dir;
    std::string file = dir.filePath("catalogue.db").toStdString();
    WindowHost host;
    std::unique_ptr<Form> form = buildCatalogueForm(host, file);
    // Asks for 100 % outright, since a window given no zoom takes the remembered one, which
    // another test may have changed.
    MainWindow window{*form, host, 100};

    // Opens the form before the window shows it, and waits until the window is exposed so that
    // keys and clicks reach a window that is up. The check is an EXPECT because GoogleTest's
    // ASSERT macros return from the function, which a constructor does not allow.
    CatalogueWindow() {
        form->open();
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    Object& name() { return *form->resolve(form->page(), "Name"); }
    // Takes the form's first record cursor, so the form must have at least one.
    RecordSource& records() { return *RecordSource::of(form->recordCursors().front().get()); }
    // Sends the keys to the view, which passes them to the form. The tests click nothing first:
    // they rely on the freshly opened form taking keys in Name, with the caret after its text, so
    // "!" is appended.
    void type(const QString& text) { QTest::keyClicks(&window.view(), text); }
};

TEST(CatalogueWindow, TypingOutsideEditModeSaysHowToEnterIt) {
    CatalogueWindow w;
    w.type("abc");
    EXPECT_EQ(w.name().value().asString(), catalogueName(0));
    EXPECT_EQ(w.window.statusBar()->currentMessage().toStdString(), RecordSource::kEditHint);
}

// Edit mode is one checkable action: the first trigger enters it and the second leaves it. The
// file is read before and after the second, to show that typing alone stores nothing and that
// leaving posts.
TEST(CatalogueWindow, F9EntersEditModeAndLeavingItPosts) {
    CatalogueWindow w;
    QAction* edit = menuAction(w.window, "&Edit mode");
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->shortcut(), QKeySequence(Qt::Key_F9));
    edit->trigger();
    EXPECT_TRUE(w.records().isEdit());
    EXPECT_TRUE(edit->isChecked());
    EXPECT_EQ(w.window.windowTitle(), "Object Control Catalogue [Edit]");
    w.type("!");
    EXPECT_EQ(w.name().value().asString(), catalogueName(0) + "!");
    EXPECT_EQ(nameInFile(w.file, 1), catalogueName(0));
    edit->trigger();
    EXPECT_FALSE(w.records().isEdit());
    EXPECT_EQ(nameInFile(w.file, 1), catalogueName(0) + "!");
    EXPECT_EQ(w.window.windowTitle(), "Object Control Catalogue");
}

struct CloseCase {
    const char* name;
    QMessageBox::StandardButton answer;
    // What close() returns; false means that the window refused and stays visible.
    bool closes;
    bool stored;  // whether the first record's Name in the file is the typed one afterwards
    bool shown;   // and in the field
};

class ClosingWithChanges : public ::testing::TestWithParam<CloseCase> {};

// One run for each answer, comparing the file and the field separately. They differ after Cancel:
// the file still says "Light switch" while the field says "Light switch (mine)". After No both are
// back at "Light switch", so discarding also restores the field.
TEST_P(ClosingWithChanges, AsksFirst) {
    const CloseCase& c = GetParam();
    CatalogueWindow w;
    menuAction(w.window, "&Edit mode")->trigger();
    w.type(" (mine)");
    // Set up before close(), which does not return until the question has been answered.
    BoxAnswer box(c.answer);
    EXPECT_EQ(w.window.close(), c.closes);
    EXPECT_EQ(box.title, "This is a new or modified record");
    EXPECT_EQ(box.text, "Do you wish to save these changes before closing the form?");
    const std::string typed = catalogueName(0) + " (mine)";
    EXPECT_EQ(nameInFile(w.file, 1), c.stored ? typed : catalogueName(0));
    // The window is a member of the fixture, so closing it does not destroy it and the form can
    // still be asked for its value.
    EXPECT_EQ(w.name().value().asString(), c.shown ? typed : catalogueName(0));
    EXPECT_EQ(w.window.isVisible(), !c.closes);
}

// Each case's name becomes the end of its test's name, so it may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
    Window, ClosingWithChanges,
    ::testing::Values(CloseCase{"yes_posts", QMessageBox::Yes, true, true, true},
                      CloseCase{"no_discards", QMessageBox::No, true, false, false},
                      CloseCase{"cancel_keeps_the_window_and_the_edits", QMessageBox::Cancel, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// SIGTERM closes the window as Quit does, on the running event loop: one
// question, and Cancel keeps the window, its edits and the program.
TEST(CatalogueWindow, SigtermWithUnsavedChangesAsksOnce) {
    CatalogueWindow w;
    menuAction(w.window, "&Edit mode")->trigger();
    w.type(" (mine)");
    // Must come before the signal is raised: by default SIGTERM would end the test program.
    closeWindowsOnSignals(*qApp);
    int asked = 0;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        // Counts a box only while it is visible, passing over one that is not yet shown or already
        // dismissed.
        if (!box || !box->isVisible()) return;
        // The timer is left running after the first answer, so a second question would be counted
        // and cancelled too.
        ++asked;
        QTest::mouseClick(box->button(QMessageBox::Cancel), Qt::LeftButton);
    });
    poll.start(5);
    // Raised from a timer so that the signal arrives once exec() below is running, not before.
    QTimer::singleShot(0, [] { ::raise(SIGTERM); });
    // Long enough for a second question to come up if one were asked.
    QTimer::singleShot(1000, [] { QCoreApplication::exit(0); });
    QApplication::exec();
    EXPECT_EQ(asked, 1);
    EXPECT_TRUE(w.window.isVisible());
    EXPECT_EQ(w.name().value().asString(), "Light switch (mine)");
}

TEST(CatalogueWindow, ClosingWithNothingUnsavedAsksNothing) {
    CatalogueWindow w;
    // No answer is prepared here, because a window that was never edited must close without a
    // question.
    EXPECT_TRUE(w.window.close());
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
}

// Goes from samples to catalogue and back by the menus. Comparing the window's address before and
// after shows that a repeated request reuses the window and makes no second one.
TEST(CatalogueWindow, EachFormsWindowOpensTheOther) {
    QTemporaryDir dir;
    FormWindows windows({dir.filePath("c.db").toStdString(), 1, 100});
    MainWindow& samples = windows.open("samples");
    QAction* toCatalogue = menuAction(samples, "Object Control Catalogue");
    ASSERT_NE(toCatalogue, nullptr);
    // A form's own entry in its menu is disabled.
    EXPECT_FALSE(menuAction(samples, "Object Control Samples")->isEnabled());
    toCatalogue->trigger();
    MainWindow* catalogue = windows.find("catalogue");
    ASSERT_NE(catalogue, nullptr);
    EXPECT_TRUE(catalogue->isVisible());
    EXPECT_EQ(catalogue->windowTitle(), "Object Control Catalogue");
    // Asked again, the open window comes to the front: there is still one.
    menuAction(samples, "Object Control Catalogue")->trigger();
    EXPECT_EQ(windows.find("catalogue"), catalogue);
    menuAction(*catalogue, "Object Control Samples")->trigger();
    EXPECT_EQ(windows.find("samples"), &samples);
    EXPECT_TRUE(catalogue->close());
    // Polled while events run, as the window need not have left the list by the time close()
    // returns.
    QTRY_COMPARE(windows.find("catalogue"), nullptr);
}

// Quit closes every form window, asking first in each one with unsaved
// changes; Cancel there keeps that window open. Close closes one window.
TEST(CatalogueWindow, QuitClosesEveryWindowAskingForUnsavedChanges) {
    const struct {
        const char* name;
        QMessageBox::StandardButton answer;
        bool catalogueCloses;
    } rows[] = {{"yes", QMessageBox::Yes, true}, {"cancel", QMessageBox::Cancel, false}};
    // Each answer gets a new directory and new windows, so what the first row posts cannot reach
    // the second.
    for (const auto& row : rows) {
        QTemporaryDir dir;
        const std::string file = dir.filePath("c.db").toStdString();
        FormWindows windows({file, 1, 100});
        MainWindow& samples = windows.open("samples");
        MainWindow& catalogue = windows.open("catalogue");
        menuAction(catalogue, "&Edit mode")->trigger();
        QTest::keyClicks(&catalogue.view(), "!");
        // Quit is taken from the samples window while the edit is in the catalogue, which shows
        // that it reaches windows other than its own.
        QAction* quit = menuAction(samples, "&Quit");
        ASSERT_NE(quit, nullptr);
        EXPECT_TRUE(quit->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_Q)));
        BoxAnswer box(row.answer);
        quit->trigger();
        EXPECT_EQ(box.title, "This is a new or modified record") << row.name;
        // Compares two truth values so that one line serves both rows: for "yes" it waits until
        // the window is gone, for "cancel" it holds as long as the window is there.
        QTRY_COMPARE(windows.find("catalogue") == nullptr, row.catalogueCloses);
        if (row.catalogueCloses) {
            QTRY_COMPARE(windows.find("samples"), nullptr);
            EXPECT_EQ(nameInFile(file, 1), catalogueName(0) + "!") << "posted on the way out";
        } else {
            EXPECT_TRUE(windows.find("catalogue")->isVisible());
            EXPECT_EQ(nameInFile(file, 1), catalogueName(0)) << "nothing posted";
        }
    }

    QTemporaryDir dir;
    FormWindows windows({dir.filePath("c.db").toStdString(), 1, 100});
    MainWindow& samples = windows.open("samples");
    // Nothing is edited in this part, so no answer to a question is needed.
    windows.open("catalogue");
    QAction* close = menuAction(samples, "&Close");
    ASSERT_NE(close, nullptr);
    EXPECT_TRUE(close->shortcuts().contains(QKeySequence(Qt::CTRL | Qt::Key_W)));
    close->trigger();
    QTRY_COMPARE(windows.find("samples"), nullptr);
    EXPECT_NE(windows.find("catalogue"), nullptr) << "Close closes one window";
}

// Record > Previous, Next, Insert, Delete with their keys; Delete asks
// first and Enter answers No.
TEST(CatalogueWindow, TheRecordMenuMovesInsertsAndDeletes) {
    CatalogueWindow w;
    // The actions must be enabled even here, outside Edit mode and on the first record.
    for (const char* name : {"&Previous Record", "&Next Record", "&Insert Record", "&Delete Record"}) {
        QAction* a = menuAction(w.window, name);
        ASSERT_NE(a, nullptr) << name;
        EXPECT_FALSE(a->shortcut().isEmpty()) << name;
        EXPECT_TRUE(a->isEnabled()) << name;
    }
    menuAction(w.window, "&Previous Record")->trigger();
    // Positions count from 1, so Previous on the first record leaves it at 1.
    EXPECT_EQ(w.records().position(), 1);
    EXPECT_FALSE(w.window.statusBar()->currentMessage().isEmpty()) << "a word that this is the first record";
    menuAction(w.window, "&Next Record")->trigger();
    EXPECT_EQ(w.name().value().asString(), catalogueName(1));
    // Taken before the first Delete: answering No must leave this count, and Yes must lower it by
    // one.
    const long long records = w.records().count();

    QTimer enter;
    QObject::connect(&enter, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            // Stopped at the first box, so that Enter does not also answer the second question,
            // which is meant for the Yes below.
            enter.stop();
            QTest::keyClick(box, Qt::Key_Return);
        }
    });
    enter.start(5);
    // Returns after the box has closed; the timer fires in the box's own event loop meanwhile.
    menuAction(w.window, "&Delete Record")->trigger();
    EXPECT_TRUE(w.records().isEdit()) << "Delete enters Edit mode";
    EXPECT_EQ(w.records().count(), records) << "Enter is No";

    // Created only now, or it could answer the first question in place of the Enter key.
    BoxAnswer yes(QMessageBox::Yes);
    menuAction(w.window, "&Delete Record")->trigger();
    EXPECT_EQ(yes.title, "Are you sure?");
    EXPECT_EQ(w.records().count(), records - 1);

    menuAction(w.window, "&Insert Record")->trigger();
    EXPECT_TRUE(w.records().isNew());
}

// The windows carry the program's icon; About says the version, the licence and Qt's version.
TEST(CatalogueWindow, AboutSaysTheVersionTheLicenceAndQt) {
    CatalogueWindow w;
    EXPECT_FALSE(w.window.windowIcon().isNull());
    EXPECT_NE(menuAction(w.window, "About &Qt"), nullptr);
    QString text;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            poll.stop();
            // The text is copied while the box is up, and checked after trigger() has returned.
            text = box->text();
            box->accept();
        }
    });
    poll.start(5);
    menuAction(w.window, "&About")->trigger();
    EXPECT_TRUE(text.contains(TABULON_VERSION)) << text.toStdString();
    EXPECT_TRUE(text.contains("MIT")) << text.toStdString();
    EXPECT_TRUE(text.contains(qVersion())) << text.toStdString();
}

TEST(CatalogueWindow, AFormThatCannotOpenIsABoxNotACrash) {
    QTemporaryDir dir;
    const QString notADatabase = dir.filePath("notes.txt");
    {
        // The inner block closes the file, and so writes out its text, before a form tries to open
        // it.
        QFile f(notADatabase);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("my notes\n");
    }
    FormWindows windows({notADatabase.toStdString(), 1, 100});
    // The samples form binds no table, so it opens although the file is no database; the failure
    // comes with the catalogue.
    MainWindow& samples = windows.open("samples");
    BoxAnswer box(QMessageBox::Ok);
    menuAction(samples, "Object Control Catalogue")->trigger();
    EXPECT_EQ(box.title, "Can't open the form");
    EXPECT_EQ(box.text, notADatabase + " is not a database");
    EXPECT_EQ(windows.find("catalogue"), nullptr);
}

// The navigator's boxes in the window: the title heads the box, wrapped
// and whole however narrow the box; Enter gives the box's default, which for
// "Are you sure?" is No, so Enter does not delete.
TEST(CatalogueWindow, NavigatorBoxesHeadedByTheirTitleAndEnterGivesTheDefault) {
    const struct {
        const char* button;
        const char* title;
        QMessageBox::StandardButton byDefault;
    } rows[] = {
        {"Previous", "You are already at the first record", QMessageBox::Ok},
        {"Delete", "Are you sure?", QMessageBox::No},
    };
    for (const auto& row : rows) {
        CatalogueWindow w;
        // Edit mode is entered beforehand, so that both buttons are tried in the same state.
        ASSERT_TRUE(w.records().edit());
        const long long records = w.records().count();
        QString title, heading;
        QMessageBox::StandardButton byDefault = QMessageBox::NoButton;
        bool whole = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box) return;
            poll.stop();
            title = box->windowTitle();
            heading = testing::boxHeading(*box);
            byDefault = box->standardButton(box->defaultButton());
            // All of the heading's lines fit in its label, and the label in the box.
            const auto* label = box->findChild<QLabel*>("qt_msgbox_label");
            // A wrapped label is whole if the height its text needs at its width fits; an
            // unwrapped one if its natural width does. The label must also lie inside the box, and
            // a label that is not found counts as not whole.
            whole = label && box->rect().contains(label->geometry()) &&
                    (label->wordWrap() ? label->heightForWidth(label->width()) <= label->height()
                                       : label->sizeHint().width() <= label->width());
            QTest::keyClick(box, Qt::Key_Return);
        });
        poll.start(5);
        Object* button = nullptr;
        for (Object* o : w.form->tabStops())
            if (o->kind() == Kind::Button && o->labelText() == row.button) button = o;
        ASSERT_NE(button, nullptr) << row.button;
        // Turns the button's place in twips into view pixels and clicks its middle. The click
        // returns once the box has been answered, so the values noted by the timer are ready for
        // the checks below.
        QTest::mouseClick(&w.window.view(), Qt::LeftButton, {}, w.window.view().scale().covering(button->absoluteRect()).center());
        EXPECT_EQ(title, row.title);
        EXPECT_EQ(heading, row.title);
        EXPECT_TRUE(whole) << row.title;
        EXPECT_EQ(byDefault, row.byDefault) << row.title;
        // Holds for both rows: Previous never deletes, and Enter on the Delete question means No.
        EXPECT_EQ(w.records().count(), records) << row.title;
        EXPECT_EQ(w.name().value().asString(), catalogueName(0)) << row.title;
    }
}

}  // namespace
}  // namespace tabulon::desktop
