// Record sources on real SQLite files: moves in key order, posting, the
// faults a post can meet, and the engine rules of bound fields.

#include <gtest/gtest.h>

#include <functional>
#include <sstream>

#include "data/record_source.h"
#include "data/sqlite_table.h"
#include "data/testing/scratch_table.h"
#include "data/testing/sqlite_peer.h"
#include "engine/call.h"
#include "engine/form.h"
#include "engine/record_services.h"
#include "engine/script/recording_host.h"

namespace tabulon {
namespace {

using testing::Peer;
using testing::ScratchTable;
using testing::TempDir;

// A table T(ID, Name NOT NULL UNIQUE, Note) with rows n1..nN, and a form
// whose fields Name and Note are bound to it.
struct Table : ScratchTable {
    Object* name = nullptr;
    Object* note = nullptr;

    explicit Table(int rows = 3, Journal journal = Journal::WriteAheadLog)
        : ScratchTable("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, Note TEXT)", journal) {
        Statement add(*db, "INSERT INTO T (Name, Note) VALUES (?1, ?2)");
        for (int i = 1; i <= rows; ++i) add.bind(1, "n" + std::to_string(i)).bind(2, "note " + std::to_string(i)).run();
        attach();
        bind({"Name", "Note"});
        name = &field("Name");
        note = &field("Note");
        form->setActive(*name);
    }
    void set(Object& field, const std::string& v) { field.setProperty("value", Value(v)); }
    std::string value(Object& field) { return field.value().asString(); }
};

TEST(RecordSourceTest, MovesInKeyOrderAndCountsOtherConnectionsChanges) {
    Table t(4);
    Peer peer(t.file);
    peer.exec("DELETE FROM T WHERE ID = 2; INSERT INTO T (ID, Name) VALUES (10, 'n10'), (7, 'n7')");
    struct Step {
        RecordAction action;
        bool moved;
        const char* name;
        long long position;
    };
    const Step steps[] = {
        {RecordAction::Next, true, "n3", 2},  {RecordAction::Next, true, "n4", 3},
        {RecordAction::Next, true, "n7", 4},  {RecordAction::Next, true, "n10", 5},
        {RecordAction::Next, false, "n10", 5}, {RecordAction::Prior, true, "n7", 4},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(t.records->action(s.action), s.moved) << s.name;
        EXPECT_EQ(t.value(*t.name), s.name);
        EXPECT_EQ(t.records->position(), s.position) << s.name;
        EXPECT_EQ(t.records->count(), 5) << s.name;
    }
    peer.exec("DELETE FROM T WHERE ID = 1");
    EXPECT_EQ(t.records->position(), 3);
    EXPECT_EQ(t.records->count(), 4);
    EXPECT_TRUE(t.records->atLast() == false && t.records->atFirst() == false);
}

// A move's reads share one read transaction on a file in rollback-journal
// mode, which holds the file's shared lock: it must end with the move however
// the move goes, and must not swallow a write made while it is open.
TEST(RecordSourceTest, AMoveOnARollbackJournalFileHoldsNoLockAfterIt) {
    Table t(4, Table::Journal::Rollback);
    Peer peer(t.file);
    ASSERT_EQ(peer.rows("PRAGMA journal_mode"), "delete");
    // No transaction open, and no statement kept under way holding one.
    auto idle = [&] { return sqlite3_get_autocommit(t.db->handle()) != 0 && !Statement::anyUnderWay(*t.db); };

    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_TRUE(idle());
    peer.exec("UPDATE T SET Note = 'theirs' WHERE ID = 2");
    EXPECT_TRUE(t.records->checkForChanges());
    EXPECT_EQ(t.value(*t.note), "theirs");

    // A listener's write inside the move is committed at once, as its own transaction.
    bool write = true;
    std::string seenInside;
    const int id = t.records->addOnChange([&] {
        if (!write) return;
        write = false;
        t.db->exec("BEGIN IMMEDIATE");
        t.db->exec("UPDATE T SET Note = 'mine' WHERE ID = 4");
        t.db->exec("COMMIT");
        seenInside = peer.rows("SELECT Note FROM T WHERE ID = 4");
    });
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    t.records->removeOnChange(id);
    EXPECT_EQ(seenInside, "mine");
    EXPECT_TRUE(idle());
    EXPECT_EQ(t.value(*t.name), "n3");

    // A move whose read fails ends its transaction too, and the next one works.
    peer.exec("BEGIN EXCLUSIVE; UPDATE T SET Note = 'locked' WHERE ID = 1");
    EXPECT_THROW(t.records->action(RecordAction::Next), DataError);
    EXPECT_TRUE(idle());
    peer.exec("COMMIT");
    EXPECT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.value(*t.name), "n4");
    EXPECT_TRUE(idle());
    peer.exec("UPDATE T SET Note = 'again' WHERE ID = 4");
    EXPECT_TRUE(t.records->checkForChanges());
    EXPECT_EQ(t.value(*t.note), "again");
}

TEST(RecordSourceTest, InsertPostsANewLastRecordAndCancelReturns) {
    Table t(3);
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    ASSERT_TRUE(t.records->edit());
    ASSERT_TRUE(t.records->action(RecordAction::Insert));
    EXPECT_TRUE(t.records->isNew());
    EXPECT_TRUE(t.records->atLast());
    EXPECT_EQ(t.records->position(), 4);
    EXPECT_EQ(t.value(*t.name), "");
    EXPECT_TRUE(t.records->action(RecordAction::Cancel));
    EXPECT_EQ(t.value(*t.name), "n2");
    EXPECT_EQ(t.records->count(), 3);

    ASSERT_TRUE(t.records->action(RecordAction::Insert));
    t.set(*t.name, "n4");
    ASSERT_TRUE(t.records->action(RecordAction::Prior));  // the move posts it
    EXPECT_EQ(t.value(*t.name), "n3");
    Peer peer(t.file);
    EXPECT_EQ(peer.rows("SELECT ID, Name, Note FROM T WHERE ID = 4"), "4|n4|NULL");  // the empty field as NULL
    EXPECT_EQ(t.records->count(), 4);
}

// A new record nobody typed into is dropped, not posted, and the status line
// says so when a move or leaving Edit mode drops it; cancelling or deleting
// it, the user asked for that in so many words.
TEST(RecordSourceTest, ABlankNewRecordIsDroppedWithAWordOnTheStatusLine) {
    const std::string said = "0 status \"" + std::string(RecordSource::kBlankDropped) + "\"\n";
    const struct {
        const char* name;
        std::function<void(RecordSource&)> leave;
        bool says;
    } rows[] = {
        {"next", [](RecordSource& r) { r.action(RecordAction::Next); }, true},
        {"previous", [](RecordSource& r) { r.action(RecordAction::Prior); }, true},
        {"leaving Edit mode", [](RecordSource& r) { r.endEdit(); }, true},
        {"cancel", [](RecordSource& r) { r.action(RecordAction::Cancel); }, false},
        {"delete", [](RecordSource& r) { r.action(RecordAction::Delete); }, false},
    };
    for (const auto& row : rows) {
        Table t(2);
        ASSERT_TRUE(t.records->edit());
        ASSERT_TRUE(t.records->action(RecordAction::Insert));
        row.leave(*t.records);
        EXPECT_FALSE(t.records->isNew()) << row.name;
        EXPECT_EQ(t.records->count(), 2) << row.name;
        EXPECT_EQ(t.out.str(), row.says ? said : "") << row.name;
    }
}

TEST(RecordSourceTest, EmptyFieldPostsAsNullAndDeleteMovesOn) {
    Table t(3);
    Peer peer(t.file);
    ASSERT_TRUE(t.records->edit());
    t.set(*t.note, "");
    ASSERT_TRUE(t.records->post());
    EXPECT_EQ(peer.rows("SELECT Note IS NULL FROM T WHERE ID = 1"), "1");
    struct Step {
        const char* shown;
        long long count;
    };
    for (const Step& s : {Step{"n2", 2}, Step{"n3", 1}, Step{"", 0}}) {
        ASSERT_TRUE(t.records->action(RecordAction::Delete)) << s.shown;
        EXPECT_EQ(t.value(*t.name), s.shown);
        EXPECT_EQ(t.records->count(), s.count);
    }
    EXPECT_FALSE(t.records->action(RecordAction::Delete));
    // Typing into the empty table starts its first record.
    t.form->typeText("first");
    EXPECT_TRUE(t.records->isNew());
    ASSERT_TRUE(t.records->post());
    EXPECT_EQ(peer.rows("SELECT Name FROM T"), "first");
}

// ---- Faults: every one leaves the table as it was and the edits in the fields ----

struct Fault {
    const char* name;
    bool onName;                                      // which field is edited
    std::string edit;                                 // what it is set to on record 2
    std::function<void(Table&, Peer&)> cause;         // after the edit, before the post
    const char* failure;
    std::function<void(Table&, Peer&)> release;       // then the post is tried again
    bool retryPosts;
    bool remove = false;                              // delete the record instead of posting
};

void PrintTo(const Fault& f, std::ostream* os) { *os << f.name; }

sqlite3* connection(Table& t) { return static_cast<SqliteTable&>(t.records->backend()).database().handle(); }

const Fault kFaults[] = {
    {"unique_broken", true, "n1", nullptr, "The record was not posted: UNIQUE constraint failed: T.Name",
     [](Table& t, Peer&) { t.set(*t.name, "n2 again"); }, true},
    {"write_lock_held", false, "mine", [](Table&, Peer& p) { p.exec("BEGIN IMMEDIATE"); },
     "The record was not posted: the table is locked by another program", [](Table&, Peer& p) { p.exec("ROLLBACK"); },
     true},
    // Both changed Note: the conflict box is cancelled, each time it comes up.
    {"row_changed_by_another_conflict_cancelled", false, "mine",
     [](Table& t, Peer& p) {
         p.exec("UPDATE T SET Note = 'theirs' WHERE ID = 2");
         t.host.queueAnswer(Answer::Cancel);
     },
     "The record was not posted: kept for editing beside the other user's changes",
     [](Table& t, Peer&) { t.host.queueAnswer(Answer::Cancel); }, false},
    {"row_deleted_by_another", true, "mine", [](Table&, Peer& p) { p.exec("DELETE FROM T WHERE ID = 2"); },
     "The record was not posted: another user deleted it since it was read", nullptr, false},
    {"disk_full", false, std::string(300'000, 'x'),
     [](Table& t, Peer&) { sqlite3_exec(connection(t), "PRAGMA max_page_count = 5", nullptr, nullptr, nullptr); },
     "The record was not posted: the disk is full",
     [](Table& t, Peer&) { sqlite3_exec(connection(t), "PRAGMA max_page_count = 1000000", nullptr, nullptr, nullptr); },
     true},
    {"read_only_connection", false, "mine",
     [](Table& t, Peer&) { sqlite3_exec(connection(t), "PRAGMA query_only = 1", nullptr, nullptr, nullptr); },
     "The record was not posted: the database is read-only",
     [](Table& t, Peer&) { sqlite3_exec(connection(t), "PRAGMA query_only = 0", nullptr, nullptr, nullptr); }, true},
    // The box shows the other user's values and asks again; answered No, nothing is deleted.
    {"delete_of_a_row_changed_by_another_answered_no", false, "",
     [](Table& t, Peer& p) {
         p.exec("UPDATE T SET Note = 'theirs' WHERE ID = 2");
         t.host.queueAnswer(Answer::No);
     },
     "The record was not deleted: another user changed it since it was read", nullptr, false, true},
};

class FaultTest : public ::testing::TestWithParam<Fault> {};

TEST_P(FaultTest, FailsWithNothingHalfWrittenAndKeepsTheEdits) {
    const Fault& f = GetParam();
    Table t(3);
    Peer peer(t.file);
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    ASSERT_TRUE(t.records->edit());
    Object& field = f.onName ? *t.name : *t.note;
    if (!f.remove) t.set(field, f.edit);
    if (f.cause) f.cause(t, peer);
    const std::string before = peer.rows("SELECT * FROM T ORDER BY ID");

    EXPECT_FALSE(f.remove ? t.records->action(RecordAction::Delete) : t.records->action(RecordAction::Next));
    EXPECT_EQ(t.records->failure(), f.failure);
    EXPECT_NE(t.out.str().find(f.failure), std::string::npos) << "on the status line";
    EXPECT_EQ(peer.rows("SELECT * FROM T ORDER BY ID"), before);
    EXPECT_EQ(peer.integrity(), "ok");
    if (!f.remove) {
        EXPECT_EQ(t.value(field), f.edit);
        EXPECT_TRUE(t.records->isModified());
    }
    EXPECT_EQ(t.records->position(), 2);

    if (f.release) f.release(t, peer);
    if (!f.remove) {
        EXPECT_EQ(t.records->post(), f.retryPosts);
    }
    if (f.retryPosts) {
        EXPECT_EQ(peer.rows("SELECT " + std::string(f.onName ? "Name" : "Note") + " FROM T WHERE ID = 2"), t.value(field));
    }
    EXPECT_EQ(peer.rows("SELECT Name, Note FROM T WHERE ID IN (1, 3) ORDER BY ID"), "n1|note 1\nn3|note 3");
    EXPECT_EQ(peer.integrity(), "ok");
}

INSTANTIATE_TEST_SUITE_P(Posting, FaultTest, ::testing::ValuesIn(kFaults),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- Any text is stored and read back exactly ----

TEST(RecordSourceTest, AnyTextRoundTripsExactly) {
    struct Text {
        const char* name;
        std::string text;
    };
    const Text texts[] = {
        {"quotes", "O'Brien said \"hi\"; 'quoted'"},
        {"sql", "x'); DROP TABLE T; --"},
        {"control_characters", std::string("a\0b\x01\t\r\n\x1b[0m\x7f", 13)},
        {"one_megabyte", std::string(1 << 20, 'm') + "end"},
        {"unicode", "Grüße, 東京, 🍎"},
    };
    Table t(3);
    Peer peer(t.file);
    ASSERT_TRUE(t.records->edit());
    for (const Text& x : texts) {
        t.set(*t.name, x.text);
        t.set(*t.note, x.text);
        ASSERT_TRUE(t.records->post()) << x.name << ": " << t.records->failure();
        ASSERT_TRUE(t.records->action(RecordAction::Next));
        ASSERT_TRUE(t.records->action(RecordAction::Prior));
        EXPECT_EQ(t.value(*t.name), x.text) << x.name;
        EXPECT_EQ(t.value(*t.note), x.text) << x.name;
        EXPECT_EQ(peer.rows("SELECT Note FROM T WHERE ID = 1"), x.text) << x.name;
    }
    EXPECT_EQ(peer.rows("SELECT count(*) FROM T"), "3");
}

// ---- Engine rules of record services and bound fields ----

TEST(RecordSourceTest, ServicesOnAnObjectBoundToNoTableRaiseNoRecordSource) {
    Table t(1);
    Object& button = t.form->page().add(Kind::Button, "b", {3000, 100, 900, 300});
    const std::pair<const char*, std::vector<Value>> services[] = {
        {"atFirst", {}}, {"atLast", {}}, {"isEdit", {}}, {"edit", {}}, {"endEdit", {}},
        {"recordStatus", {Value("New")}}, {"action", {recordActionValue(RecordAction::Next)}},
    };
    for (const auto& [service, args] : services) {
        for (Object* o : {&button, &t.form->page()}) {
            try {
                t.form->invoke(*o, service, args);
                ADD_FAILURE() << service << " on " << o->describe() << " raised nothing";
            } catch (const EngineError& e) {
                EXPECT_EQ(e.code(), ErrorCode::erNoRecordSource) << service;
            }
        }
    }
    try {
        (void)button.property("touched");
        ADD_FAILURE() << "touched on a button";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.code(), ErrorCode::erPropertyGet);
    }
    EXPECT_TRUE(t.form->invoke(*t.name, "atFirst", {}).asLogical());
}

TEST(RecordSourceTest, TypingOutsideEditModeChangesNothingAndSaysHowToEdit) {
    Table t(2);
    t.form->typeText("xyz");
    t.form->key(Key::Backspace);
    EXPECT_EQ(t.value(*t.name), "n1");
    EXPECT_FALSE(t.records->isModified());
    EXPECT_FALSE(t.name->touched());
    EXPECT_EQ(t.out.str(), "0 status \"" + std::string(RecordSource::kEditHint) + "\"\n0 status \"" +
                               std::string(RecordSource::kEditHint) + "\"\n");
    try {
        t.set(*t.note, "by code");
        ADD_FAILURE() << "a bound field changed outside Edit mode";
    } catch (const EngineError& e) {
        EXPECT_EQ(e.code(), ErrorCode::erPropertySet);
    }
    EXPECT_EQ(t.value(*t.note), "note 1");
}

TEST(RecordSourceTest, TouchedLastsUntilTheUserLeavesTheFieldOrTheRecord) {
    Table t(2);
    ASSERT_TRUE(t.records->edit());
    EXPECT_FALSE(t.name->property("touched").asLogical());
    t.form->typeText("!");
    EXPECT_TRUE(t.name->property("touched").asLogical());
    t.form->setActive(*t.note);
    EXPECT_FALSE(t.name->touched());
    EXPECT_TRUE(t.records->isModified());  // leaving the field keeps the edit in the record
    t.form->typeText("?");
    EXPECT_TRUE(t.note->touched());
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_FALSE(t.note->touched());
    EXPECT_FALSE(t.records->isModified());
}

// What the user typed back to the value as read, by hand or by undoing it,
// is no change: nothing to post, nothing asked on a move. A field left empty
// over NULL stays NULL.
TEST(RecordSourceTest, AFieldTypedBackToItsValueAsReadHoldsNoChange) {
    Table t;
    ASSERT_TRUE(t.records->edit());
    t.form->setActive(*t.note);
    const std::string asRead = t.value(*t.note);
    t.form->typeText("x");
    EXPECT_TRUE(t.records->dirty());
    t.form->key(Key::Backspace);
    EXPECT_FALSE(t.records->dirty()) << "retyped to what was read";
    t.form->typeText("yz");
    t.form->undoTyping();
    EXPECT_EQ(t.value(*t.note), asRead);
    EXPECT_FALSE(t.records->dirty()) << "undone to what was read";
    t.form->redoTyping();
    EXPECT_TRUE(t.records->dirty());
    t.form->undoTyping();

    t.db->exec("UPDATE T SET Note = NULL WHERE ID = 2");
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    t.form->setActive(*t.note);
    t.form->typeText("a");
    t.form->key(Key::Backspace);
    EXPECT_FALSE(t.records->dirty());
    ASSERT_TRUE(t.records->action(RecordAction::Prior));
    EXPECT_EQ(Peer(t.file).rows("SELECT count(*) FROM T WHERE ID = 2 AND Note IS NULL"), "1") << "NULL stays NULL";
}

// A refusal on the status line is taken back by the next change that goes
// through, and only while the status line still says it.
TEST(RecordSourceTest, ARefusalNoLongerTrueIsTakenOffTheStatusLine) {
    for (const bool otherMessage : {false, true}) {
        Table t;
        ASSERT_TRUE(t.records->edit());
        t.set(*t.name, "n2");  // not unique
        ASSERT_FALSE(t.records->post());
        ASSERT_NE(t.out.str().find("status \"The record was not posted"), std::string::npos) << t.out.str();
        if (otherMessage) t.form->message("A hint of a sample");
        t.out.str("");
        t.set(*t.name, "fresh");
        ASSERT_TRUE(t.records->post());
        EXPECT_EQ(t.out.str(), otherMessage ? "" : "0 status \"\"\n") << (otherMessage ? "another message stays" : "taken back");
    }
}

TEST(RecordSourceTest, EndEditPostsAndStaysInEditModeWhenThatFails) {
    Table t(2);
    ASSERT_TRUE(t.records->edit());
    t.set(*t.name, "n2");
    EXPECT_FALSE(t.records->endEdit());
    EXPECT_TRUE(t.records->isEdit());
    t.set(*t.name, "n1 renamed");
    EXPECT_TRUE(t.records->endEdit());
    EXPECT_FALSE(t.records->isEdit());
    EXPECT_EQ(Peer(t.file).rows("SELECT Name FROM T WHERE ID = 1"), "n1 renamed");
}

TEST(RecordSourceTest, RefusesUnknownTablesAndColumns) {
    Table t(1);
    auto db = Database::open(t.file, Database::IfMissing::Create);
    const std::pair<const char*, const char*> bad[] = {{"Nope", ""}, {"T", "Missing"}, {"T\" --", ""}};
    for (const auto& [table, column] : bad) {
        EXPECT_THROW(
            {
                RecordSource s(db, table);
                s.bind(*t.name, column);
            },
            DataError)
            << table << "." << column;
    }
}

// A table that vanishes under the form is an engine error in the method, not a crash.
TEST(RecordSourceTest, AReadTheDatabaseRefusesIsAnEngineError) {
    Table t(2);
    Peer(t.file).exec("DROP TABLE T");
    for (const char* service : {"atLast", "action"}) {
        try {
            const bool action = std::string_view(service) == "action";
            t.form->invoke(*t.name, service, action ? std::vector<Value>{recordActionValue(RecordAction::Next)}
                                                    : std::vector<Value>{});
            ADD_FAILURE() << service << " raised nothing";
        } catch (const EngineError& e) {
            EXPECT_EQ(e.code(), ErrorCode::erRecord) << service;
            EXPECT_NE(std::string(e.what()).find("no such table: T"), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tabulon
