// The form made for any table: a field per column in table order, with the
// navigator beside them; keys and BLOBs read-only, a BLOB shown by its size,
// numbers refusing text that is no number, NULL kept NULL unless typed into.

#include <gtest/gtest.h>

#include "form/forms.h"
#include "engine/data/testing/pg_server.h"
#include "form/testing/catalogue_fixture.h"

namespace tabulon {
namespace {

using testing::FormRun;
using testing::Peer;
using testing::TempDir;

struct TableRun : FormRun {
    explicit TableRun(const std::string& db, const std::string& table)
        : FormRun([&](Host& host) {
              FormSource s;
              s.table = table;
              s.database = db;
              return buildForm(s, host);
          }) {}
};

constexpr const char* kBirds =
    "CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT NOT NULL, wingspan REAL, count INTEGER, photo BLOB, "
    "notes TEXT);"
    "INSERT INTO birds VALUES (1, 'Robin', 0.30000000000000004, 3, x'00010203', NULL), "
    "(2, 'Wren', NULL, NULL, NULL, 'small');";

TEST(TableFormTest, AFieldPerColumnWithTheNavigatorBeside) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create).exec(kBirds);
    TableRun run(db, "birds");
    EXPECT_EQ(run.form->title(), "birds");
    std::vector<std::string> fields;
    for (const auto& o : run.form->page().children())
        if (o->kind() == Kind::Field) fields.push_back(o->name());
    EXPECT_EQ(fields, (std::vector<std::string>{"id", "name", "wingspan", "count", "photo", "notes"}));
    EXPECT_TRUE(run.find("name").multiLine());
    EXPECT_FALSE(run.find("count").multiLine());
    EXPECT_EQ(&run.form->active(), &run.find("id"));
    EXPECT_EQ(run.run("show recordPosition.text\nshow id.value\nshow wingspan.value\nshow count.value\n"
                      "show photo.value\nshow notes.value\nclick \"Next\"\nshow recordPosition.text\nshow photo.value\n"),
              "0 recordPosition.text = \"Record 1 of 2\"\n0 id.value = \"1\"\n"
              "0 wingspan.value = \"0.30000000000000004\"\n0 count.value = \"3\"\n0 photo.value = \"(4 bytes)\"\n"
              "0 notes.value = \"\"\n0 recordPosition.text = \"Record 2 of 2\"\n0 photo.value = \"\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
}

// What the user may and may not type, and what a post then writes: the
// table afterwards, every value with its kind.
TEST(TableFormTest, KeysAndBlobsAreReadOnlyNumbersRefuseTextAndNullStaysNull) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create).exec(kBirds);
    const std::string before =
        Peer(db).rows("SELECT id, quote(name), quote(wingspan), quote(count), quote(photo), quote(notes) FROM birds");
    TableRun run(db, "birds");
    EXPECT_EQ(run.run("call name.edit()\ntype id \"9\"\ntype photo \"x\"\ntype count \"x\"\nanswer Yes\n"
                      "click \"Next\"\nshow count.value\nshow recordPosition.text\n"),
              "0 = True\n0 status \"id is the record's key: it is typed only into a new record\"\n0 status \"photo holds binary data and is read-only here\"\n"
              "0 msgYesNoCancel \"This is a new or modified record\" \"Do you wish to save these changes before "
              "moving to another record?\" -> Yes\n"
              "0 status \"The record was not posted: count takes a number, not \\\"3x\\\"\"\n"
              "0 msgStop \"Attempt to post your changes failed\" \"Please check to make sure your entries are valid "
              "and try again.\"\n0 count.value = \"3x\"\n0 recordPosition.text = \"Record 1 of 2\"\n");
    EXPECT_EQ(Peer(db).rows("SELECT id, quote(name), quote(wingspan), quote(count), quote(photo), quote(notes) FROM birds"),
              before);
    // The number typed right posts as a number; the NULL notes and the BLOB are left as they were.
    run.run("key Backspace\ntype count \"4\"\ntype name \"!\"\ncall name.action(DataUnlockRecord)\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(Peer(db).rows("SELECT quote(name), typeof(wingspan), wingspan = 0.30000000000000004, typeof(count), count, "
                            "quote(photo), quote(notes) FROM birds WHERE id = 1"),
              "'Robin!'|real|1|integer|34|X'00010203'|NULL");
}

TEST(TableFormTest, ATableThatIsNotThereIsOneLine) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create).exec(kBirds);
    try {
        TableRun run(db, "fish");
        ADD_FAILURE() << "opened";
    } catch (const std::exception& e) {
        EXPECT_EQ(std::string(e.what()), db + " has no table fish");
    }
}

// What File > Open Table offers: the tables, not views nor SQLite's own.
TEST(TableFormTest, TheTablesOfADatabaseByName) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create)
        .exec(std::string(kBirds) + "CREATE TABLE fish (id INTEGER PRIMARY KEY AUTOINCREMENT, name TEXT);"
                                    "CREATE VIEW big AS SELECT * FROM birds WHERE count > 2;");
    EXPECT_EQ(tableNames(db), (std::vector<std::string>{"birds", "fish"}));
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// The same form on a PostgreSQL table: its key read-only, numbers checked,
// a bytea shown by its size and left alone, NULLs kept, and a numeric with
// more digits than a double holds posted as typed, for the server to round
// to its scale (...1005 at 12 places is ...101).
TEST(TableFormServerTest, KindsAndKeysOfAServersColumns) {
    testing::PgServer& server = testing::PgServer::shared();
    const std::string db = server.newDatabase();
    PgConnection peer(server.conninfo(db));
    peer.script(
        "CREATE TABLE birds (id serial PRIMARY KEY, name text NOT NULL, wingspan double precision, count integer, "
        "price numeric(40, 12), photo bytea, notes text);"
        "INSERT INTO birds VALUES (1, 'Robin', 0.30000000000000004, 3, 12345678901234567890.1234567891, "
        "'\\x00010203', NULL), (2, 'Wren', NULL, NULL, NULL, NULL, 'small')");
    const std::string check = "SELECT concat_ws('|', name, wingspan, count, price, photo, coalesce(notes, 'NULL')) FROM birds WHERE id = 1";
    const std::string before = *peer.query(check).text(0, 0);
    TableRun run(server.uri(db), "birds");
    EXPECT_FALSE(run.find("count").multiLine());
    EXPECT_EQ(run.run("show id.value\nshow wingspan.value\nshow price.value\nshow photo.value\nshow notes.value\n"
                      "call name.edit()\ntype id \"9\"\ntype photo \"x\"\ntype count \"x\"\n"
                      "call name.action(DataUnlockRecord)\n"),
              "0 id.value = \"1\"\n0 wingspan.value = \"0.30000000000000004\"\n"
              "0 price.value = \"12345678901234567890.123456789100\"\n0 photo.value = \"(4 bytes)\"\n"
              "0 notes.value = \"\"\n0 = True\n0 status \"id is the record's key: it is typed only into a new record\"\n"
              "0 status \"photo holds binary data and is read-only here\"\n"
              "0 status \"The record was not posted: count takes a number, not \\\"3x\\\"\"\n0 = False\n");
    EXPECT_EQ(*peer.query(check).text(0, 0), before);
    run.run("key Backspace\ntype count \"4\"\ntype price \"5\"\ntype name \"!\"\ncall name.action(DataUnlockRecord)\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(*peer.query(check).text(0, 0),
              "Robin!|0.30000000000000004|34|12345678901234567890.123456789101|\\x00010203|NULL");
    // The second row's NULLs show empty and stay NULL through a post of another field.
    run.run("click \"Next\"\ncall name.edit()\ntype name \"?\"\ncall name.action(DataUnlockRecord)\n");
    EXPECT_EQ(*peer.query("SELECT concat_ws('|', name, wingspan IS NULL, count IS NULL, price IS NULL, photo IS NULL) "
                          "FROM birds WHERE id = 2").text(0, 0),
              "Wren?|t|t|t|t");
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// A table without a primary key opens read-only, the status line saying
// why, and is walked all the same; nothing of it is written.
TEST(TableFormServerTest, ATableWithoutAPrimaryKeyOpensReadOnlySayingWhy) {
    testing::PgServer& server = testing::PgServer::shared();
    const std::string db = server.newDatabase();
    PgConnection peer(server.conninfo(db));
    peer.script("CREATE TABLE log (at text, said text); INSERT INTO log VALUES ('1', 'one'), ('1', 'one'), ('2', 'two')");
    TableRun run(server.uri(db), "log");
    EXPECT_EQ(run.out.str(), "0 status \"The table log can only be read: it has no primary key to tell its records apart\"\n");
    EXPECT_EQ(run.run("show recordPosition.text\nclick \"Next\"\nclick \"Next\"\nshow said.value\nshow recordPosition.text\n"
                      "call said.edit()\ntype said \"!\"\n"),
              "0 recordPosition.text = \"Record 1 of 3\"\n0 said.value = \"two\"\n0 recordPosition.text = \"Record 3 of 3\"\n"
              "0 status \"Edit mode is not available: the table log has no primary key to tell its records apart\"\n"
              "0 = False\n0 status \"Not in Edit mode: press F9 (Record > Edit mode) to change records\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(*peer.query("SELECT string_agg(at || said, ',' ORDER BY ctid) FROM log").text(0, 0), "1one,1one,2two");
}

// A user who may not add the trigger that tells of other users' changes
// reads and writes as usual, and is told once that those changes show only
// when the form moves.
TEST(TableFormServerTest, AUserWhoMayNotAddTheTriggerIsToldOnce) {
    testing::PgServer& server = testing::PgServer::shared();
    const std::string db = server.newDatabase();
    PgConnection peer(server.conninfo(db));
    peer.script("CREATE TABLE birds (id int PRIMARY KEY, name text); INSERT INTO birds VALUES (1, 'Robin'), (2, 'Wren');"
                "DO $$ BEGIN IF NOT EXISTS (SELECT FROM pg_roles WHERE rolname = 'clerk') THEN CREATE ROLE clerk LOGIN; "
                "END IF; END $$; GRANT SELECT, INSERT, UPDATE, DELETE ON birds TO clerk");
    TableRun run(server.uri(db, "clerk"), "birds");
    EXPECT_EQ(run.out.str(),
              "0 status \"Other users' changes to birds show only when this form moves: you may not add the trigger "
              "that tells of them\"\n");
    // Another user's change shows when the form moves to the record, not before; nothing is said again.
    EXPECT_EQ(run.run("show name.value\ncall name.edit()\ntype name \"!\"\ncall name.action(DataUnlockRecord)\n"
                      "other \"UPDATE birds SET name = 'Jay' WHERE id = 2\"\nwait 300\nshow name.value\n"
                      "click \"Next\"\nshow name.value\n"),
              "0 name.value = \"Robin\"\n0 = True\n0 = True\n300 name.value = \"Robin!\"\n"
              "300 name.value = \"Jay\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(*peer.query("SELECT name FROM birds WHERE id = 1").text(0, 0), "Robin!");
    EXPECT_EQ(*peer.query("SELECT count(*) FROM pg_trigger WHERE tgrelid = 'birds'::regclass").text(0, 0), "0");
}

}  // namespace
}  // namespace tabulon
