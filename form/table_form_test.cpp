// The form made for any table: a field per column in table order, with the
// navigator beside them; keys and BLOBs read-only, a BLOB shown by its size,
// numbers refusing text that is no number, NULL kept NULL unless typed into.

#include <gtest/gtest.h>

#include <poll.h>

#include <set>

#include "data/record_source.h"
#include "form/forms.h"
#include "form/record_position.h"
#include "form/table_form.h"
#include "data/testing/pg_server.h"
#include "form/testing/catalogue_fixture.h"
#include "form/testing/table_run.h"

namespace tabulon {
namespace {

using testing::Peer;
using testing::TableRun;
using testing::TempDir;

constexpr const char* kBirds =
    "CREATE TABLE birds (id INTEGER PRIMARY KEY, name TEXT NOT NULL, wingspan REAL, count INTEGER, photo BLOB, "
    "notes TEXT);"
    "INSERT INTO birds VALUES (1, 'Robin', 0.30000000000000004, 3, x'00010203', NULL), "
    "(2, 'Wren', NULL, NULL, NULL, 'small');";

// The fields of the form in stored order, at any depth.
std::vector<Object*> fieldsOf(const Object& o) {
    std::vector<Object*> out;
    for (const auto& c : o.children()) {
        if (c->kind() == Kind::Field) out.push_back(c.get());
        const std::vector<Object*> inner = fieldsOf(*c);
        out.insert(out.end(), inner.begin(), inner.end());
    }
    return out;
}

std::vector<std::string> namesOf(const std::vector<Object*>& objects) {
    std::vector<std::string> out;
    for (const Object* o : objects) out.push_back(o->name());
    return out;
}

// The label beside a field: the Text before it in its container.
const Object& labelOf(const Object& field) {
    const auto& siblings = field.container()->children();
    for (std::size_t i = 1; i < siblings.size(); ++i)
        if (siblings[i].get() == &field) return *siblings[i - 1];
    throw std::runtime_error("no label for " + field.name());
}

TEST(TableFormTest, AFieldPerColumnWithTheNavigatorBeside) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create).exec(kBirds);
    TableRun run(db, "birds");
    EXPECT_EQ(run.form->title(), "birds");
    EXPECT_EQ(namesOf(fieldsOf(run.form->page())),
              (std::vector<std::string>{"id", "name", "wingspan", "count", "photo", "notes"}));
    EXPECT_FALSE(run.find("name").multiLine()) << "short names take one line";
    EXPECT_FALSE(run.find("count").multiLine());
    // The keys start in the first field one can type into: the key is read-only.
    EXPECT_EQ(&run.form->active(), &run.find("name"));
    EXPECT_EQ(run.form->keyFocus(), &run.find("name"));
    // "Record n of N" lies beside the navigator, under it.
    const Rect position = run.find("recordPosition").absoluteRect();
    EXPECT_GT(position.x, run.find("notes").absoluteRect().x + run.find("notes").rect().w);
    EXPECT_EQ(run.run("show recordPosition.text\nshow id.value\nshow wingspan.value\nshow count.value\n"
                      "show photo.value\nshow notes.value\nclick \"Next\"\nshow recordPosition.text\nshow photo.value\n"),
              "0 recordPosition.text = \"Record 1 of 2\"\n0 id.value = \"1\"\n"
              "0 wingspan.value = \"0.30000000000000004\"\n0 count.value = \"3\"\n0 photo.value = \"(4 bytes)\"\n"
              "0 notes.value = \"\"\n0 recordPosition.text = \"Record 2 of 2\"\n0 photo.value = \"\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
}

// As the window opens it, the table is counted away from the form: "Record
// n of N" shows a placeholder, read as "counting" by a screen reader, until
// the count is taken in through the change socket, and then N.
TEST(TableFormTest, NShowsAsCountingUntilTheCountIsTakenIn) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create).exec(kBirds);
    RecordSource::setCounting(RecordSource::Counting::Background);
    TableRun run(db, "birds");
    RecordSource::setCounting(RecordSource::Counting::Wait);
    Object& position = run.find("recordPosition");
    EXPECT_EQ(position.text(), recordPositionText(1, kCountingShown));
    EXPECT_EQ(position.accessibility().name, recordPositionText(1, kCountingRead));
    EXPECT_EQ(run.find("name").value().asString(), "Robin") << "the first record waits for the count";
    const int socket = run.form->dataWatch().sockets.at(0);
    for (int i = 0; i < 100 && position.text() != recordPositionText(1, 2); ++i) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 50) != 1) continue;
        // The window reads the place (its status line, the title) whenever it likes, also
        // between the count's end and the look it wakes: N still reaches the text.
        RecordSource::of(run.find("name").recordCursor())->place();
        run.form->checkDataChanges();
    }
    EXPECT_EQ(position.text(), recordPositionText(1, 2));
    EXPECT_EQ(position.accessibility().name, "") << "a counted N is read as it is shown";

    // A Find's record: its place is counted away from the form likewise.
    RecordSource& records = *RecordSource::of(run.find("name").recordCursor());
    Search wren;
    wren.text = "Wren";
    ASSERT_EQ(records.find(wren), RecordSource::Found::Next);
    const std::string two = std::to_string(records.place().count);
    EXPECT_EQ(position.text(), recordPositionText(kCountingShown, two));
    EXPECT_EQ(position.accessibility().name, recordPositionText(kCountingRead, two));
    for (int i = 0; i < 100 && position.text() != recordPositionText(2, two); ++i) {
        pollfd p{socket, POLLIN, 0};
        if (::poll(&p, 1, 50) == 1) run.form->checkDataChanges();
    }
    EXPECT_EQ(position.text(), recordPositionText(2, two));
    EXPECT_EQ(position.accessibility().name, "");
}

// The layout as a table of column types and the lengths of their values:
// how many lines, which way the text is aligned, and how wide the field is
// beside the others.
TEST(TableFormTest, FieldsFitTheirColumnsTypesAndValues) {
    const std::string longNote(200, 'n');
    const struct {
        const char* column;
        const char* type;
        std::string value;  // an SQL literal
        bool multiLine;
        Paragraph paragraph;
        bool readOnly;
    } rows[] = {
        {"id", "INTEGER PRIMARY KEY", "1", false, Paragraph::Right, true},
        {"code", "TEXT", "'AB'", false, Paragraph::Left, false},
        {"born", "DATE", "'1980-02-03'", false, Paragraph::Left, false},
        {"city", "TEXT", "'Springfield'", false, Paragraph::Left, false},
        {"email", "VARCHAR(80)", "'somebody.with.a.long.name@example.com'", false, Paragraph::Left, false},
        {"note", "TEXT", "'" + longNote + "'", true, Paragraph::Left, false},
        {"memo", "TEXT", "'one' || char(10) || 'two'", true, Paragraph::Left, false},
        {"n", "INTEGER", "42", false, Paragraph::Right, false},
        {"price", "NUMERIC(10,2)", "1234.5", false, Paragraph::Right, false},
        {"ratio", "REAL", "0.25", false, Paragraph::Right, false},
        {"photo", "BLOB", "x'00'", false, Paragraph::Left, true},
        {"empty", "TEXT", "NULL", false, Paragraph::Left, false},
    };
    std::string create = "CREATE TABLE t (", values;
    for (const auto& r : rows) {
        create += std::string(&r == rows ? "" : ", ") + r.column + " " + r.type;
        values += std::string(&r == rows ? "" : ", ") + r.value;
    }
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create).exec(create + "); INSERT INTO t VALUES (" + values + ");");
    TableRun run(db, "t");
    for (const auto& r : rows) {
        const Object& f = run.find(r.column);
        EXPECT_EQ(f.multiLine(), r.multiLine) << r.column;
        EXPECT_EQ(f.look().paragraph, r.paragraph) << r.column;
        EXPECT_EQ(f.readOnly(), r.readOnly) << r.column;
        EXPECT_EQ(f.accessibility().description, r.column) << "the column's name tells screen readers and the tooltip";
    }
    // Wider as the values are longer: a code, a date, a city, an e-mail address, a note.
    const char* widening[] = {"code", "born", "city", "email", "note"};
    for (std::size_t i = 1; i < std::size(widening); ++i)
        EXPECT_LT(run.find(widening[i - 1]).rect().w, run.find(widening[i]).rect().w) << widening[i];
    EXPECT_LT(run.find("n").rect().w, run.find("city").rect().w);
    EXPECT_GT(run.find("note").rect().h, run.find("city").rect().h);
    EXPECT_EQ(run.status, 0) << run.err.str();
}

TEST(TableFormTest, LabelsReadTheColumnsNamesForPeople) {
    const std::pair<const char*, const char*> rows[] = {
        {"customer_id", "Customer id"}, {"firstName", "First name"},    {"Sales Rep", "Sales Rep"},
        {"CUSTOMER_ID", "CUSTOMER ID"}, {"userURL", "User URL"},        {"_private_", "Private"},
        {"__", "__"},                   {"x", "X"},                     {"name2", "Name2"},
        {"straße_nr", "Straße nr"},
    };
    for (const auto& [name, label] : rows) EXPECT_EQ(labelForColumn(name), label) << name;
}

// A table of hundreds of columns: every field reachable by Tab in table
// order and lying within the page, in several columns of fields, no two
// overlapping, then the navigator; long names that differ only at their
// ends are labelled whole. One of thousands of columns opens too.
TEST(TableFormTest, HundredsOfColumnsAreEveryOneReachable) {
    for (const int n : {300, 2000}) {
        std::string create = "CREATE TABLE wide (id INTEGER PRIMARY KEY";
        std::vector<std::string> names{"id"};
        for (int i = 1; i < n; ++i) {
            names.push_back((i % 7 == 0 ? "the_rather_long_name_of_a_measurement_taken_at_station_" : "c") + std::to_string(i));
            create += ", " + names.back() + (i % 3 ? " TEXT" : " INTEGER");
        }
        TempDir dir;
        const std::string db = dir.file("t.db");
        Peer(db, Peer::Create).exec(create + "); INSERT INTO wide (id) VALUES (1);");
        TableRun run(db, "wide");
        const std::vector<Object*> fields = fieldsOf(run.form->page());
        ASSERT_EQ(namesOf(fields), names) << n;
        const Rect page{0, 0, run.form->page().rect().w, run.form->page().rect().h};
        std::set<int> columns;
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const Rect r = fields[i]->absoluteRect();
            ASSERT_TRUE(r.x >= 0 && r.y >= 0 && r.x + r.w <= page.w && r.y + r.h <= page.h) << names[i] << " of " << n;
            columns.insert(r.x - fields[i]->rect().x);
            if (i > 0 && fields[i]->container() == fields[i - 1]->container()) {
                const Rect above = fields[i - 1]->absoluteRect();
                ASSERT_GE(r.y, above.y + above.h) << names[i];
            }
            const Object& label = labelOf(*fields[i]);
            ASSERT_EQ(label.text(), labelForColumn(names[i])) << "labelled whole";
        }
        EXPECT_GT(columns.size(), 1u) << n << " columns stand in several columns of fields";
        const std::vector<Object*> stops = run.form->tabStops();
        ASSERT_GT(stops.size(), fields.size());
        EXPECT_EQ(std::vector<Object*>(stops.begin(), stops.begin() + static_cast<long>(fields.size())), fields)
            << "Tab runs through every field in table order first";
        for (std::size_t i = fields.size(); i < stops.size(); ++i) EXPECT_EQ(stops[i]->kind(), Kind::Button);
        EXPECT_EQ(run.run("show recordPosition.text\n"), "0 recordPosition.text = \"Record 1 of 1\"\n");
    }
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
