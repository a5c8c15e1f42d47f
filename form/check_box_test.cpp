// A truth-valued column as a check box: what the form makes of each
// declaration and stored value, what the box shows, and what a toggle posts,
// in the form the column held it; a box toggled back, or never toggled,
// writes nothing to its column.

#include <gtest/gtest.h>

#include "data/testing/pg_server.h"
#include "form/form_build.h"
#include "form/form_file.h"
#include "form/forms.h"
#include "form/testing/catalogue_fixture.h"
#include "form/testing/table_run.h"

namespace tabulon {
namespace {

using testing::FormRun;
using testing::Peer;
using testing::TableRun;
using testing::TempDir;

// One column `b` of a table t, the first row holding `stored`.
struct Case {
    const char* name;
    const char* declared;
    const char* stored;  // an SQL literal
    bool checkBox;       // the form makes the field a check box
    // What b.value shows, and what one toggle then posts: b as the database
    // writes it back, with its type (SQLite's typeof, PostgreSQL's pg_typeof).
    const char* shown;
    const char* posted;
};

// Drives one case: b shown; another field posted (nothing of b written);
// b toggled by a click and Space (back to what was read, but for a NULL,
// which a toggle never gives back) and cancelled; toggled once and posted.
// `read` gives b as the database holds it now, `writesOfB` how many
// UPDATEs named it.
void walk(const Case& c, TableRun& run, const std::function<std::string()>& read,
          const std::function<std::string()>& writesOfB) {
    SCOPED_TRACE(c.name);
    Object& b = run.find("b");
    ASSERT_EQ(b.isCheckBox(), c.checkBox);
    EXPECT_EQ(run.run("show b.value\n"), std::string("0 b.value = ") + c.shown + "\n");
    const std::string asStored = read();
    if (!c.checkBox) return;
    EXPECT_EQ(run.run("call n.edit()\ntype n \"!\"\ncall n.action(DataUnlockRecord)\n"), "0 = True\n0 = True\n");
    EXPECT_EQ(read(), asStored);
    EXPECT_EQ(writesOfB(), "0");
    const bool wasNull = std::string_view(c.stored) == "NULL";
    EXPECT_EQ(run.run("click b\nkey Space\ncall n.recordStatus(\"Modified\")\ncall n.action(DataCancelRecord)\nshow b.value\n"),
              std::string("0 = ") + (wasNull ? "True" : "False") + "\n0 = True\n0 b.value = " + c.shown + "\n");
    // Toggled once: the other state, in the column's own form.
    EXPECT_EQ(run.run("click b\ncall n.recordStatus(\"Modified\")\ncall n.action(DataUnlockRecord)\n"), "0 = True\n0 = True\n");
    EXPECT_EQ(read(), c.posted);
    EXPECT_EQ(writesOfB(), "1");
}

TEST(CheckBoxTest, SqliteColumnsShowAndPostInTheirOwnForm) {
    const Case cases[] = {
        {"boolean one", "BOOLEAN", "1", true, "True", "0|integer"},
        {"boolean zero", "BOOLEAN", "0", true, "False", "1|integer"},
        {"bool null", "BOOL", "NULL", true, "unassigned", "1|integer"},
        {"boolean not null", "BOOLEAN NOT NULL DEFAULT 0", "0", true, "False", "1|integer"},
        // Text SQLite keeps as written could not be posted back in its own
        // spelling where a record holds NULL: the column stays a text field.
        {"boolean spelt", "BOOLEAN", "'true'", false, "\"true\"", nullptr},
        {"boolean two", "BOOLEAN", "2", false, "\"2\"", nullptr},
        {"integer", "INTEGER", "1", false, "\"1\"", nullptr},
        {"boolean in a longer type", "BOOLEAN FLAG", "1", false, "\"1\"", nullptr},
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string db = dir.file("t.db");
        Peer(db, Peer::Create)
            .exec(std::string("CREATE TABLE t (id INTEGER PRIMARY KEY, b ") + c.declared +
                  ", n TEXT); CREATE TABLE log (id INTEGER); CREATE TRIGGER w AFTER UPDATE OF b ON t "
                  "BEGIN INSERT INTO log VALUES (new.id); END; INSERT INTO t VALUES (1, " + c.stored + ", 'x');");
        TableRun run(db, "t");
        walk(c, run, [&] { return Peer(db).rows("SELECT quote(b) || '|' || typeof(b) FROM t WHERE id = 1"); },
             [&] { return Peer(db).rows("SELECT count(*) FROM log"); });
        EXPECT_EQ(run.status, 0) << run.err.str();
    }
}

TEST(CheckBoxServerTest, PostgresqlColumnsShowAndPostInTheirOwnForm) {
    const Case cases[] = {
        {"true", "boolean", "true", true, "True", "false|boolean"},
        {"false", "boolean", "false", true, "False", "true|boolean"},
        {"null", "boolean", "NULL", true, "unassigned", "true|boolean"},
        {"not null", "boolean NOT NULL DEFAULT false", "false", true, "False", "true|boolean"},
        {"integer", "integer", "1", false, "\"1\"", nullptr},
        {"text", "text", "'t'", false, "\"t\"", nullptr},
    };
    testing::PgServer& server = testing::PgServer::shared();
    for (const Case& c : cases) {
        const std::string db = server.newDatabase();
        PgConnection peer(server.conninfo(db));
        peer.script(std::string("CREATE TABLE t (id integer PRIMARY KEY, b ") + c.declared +
                    ", n text); CREATE TABLE log (id integer);"
                    "CREATE FUNCTION logged() RETURNS trigger LANGUAGE plpgsql AS "
                    "$$ BEGIN INSERT INTO log VALUES (NEW.id); RETURN NULL; END $$;"
                    "CREATE TRIGGER w AFTER UPDATE OF b ON t FOR EACH ROW EXECUTE FUNCTION logged();"
                    "INSERT INTO t VALUES (1, " + c.stored + ", 'x')");
        TableRun run(server.uri(db), "t");
        walk(c, run,
             [&] { return *peer.query("SELECT coalesce(b::text, 'NULL') || '|' || pg_typeof(b) FROM t WHERE id = 1").text(0, 0); },
             [&] { return *peer.query("SELECT count(*)::text FROM log").text(0, 0); });
        EXPECT_EQ(run.status, 0) << run.err.str();
    }
}

// A check box a form file asks for, bound to a column that holds a value it
// cannot show on one record: that record's box is read-only, saying why,
// and its value stays; the next record's toggles. The key is written back.
TEST(CheckBoxTest, AFormFilesCheckBoxLeavesAValueItCannotShowAlone) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer(db, Peer::Create).exec("CREATE TABLE t (id INTEGER PRIMARY KEY, b INTEGER); INSERT INTO t VALUES (1, 2), (2, 0);");
    const std::string text = "title = \"Flags\"\nsize = [3000, 1000]\ndatabase = \"t.db\"\n\nobjects = [\n"
                             "  { kind = \"field\", name = \"b\", at = [0, 0], size = [315, 315], checkBox = true, bind = \"t.b\" },\n"
                             "]\n";
    const FormDoc doc = parseFormFile(text, dir.file("f.tform"));
    const std::string written = writeFormFile(doc);
    EXPECT_NE(written.find("checkBox = true"), std::string::npos) << written;
    EXPECT_EQ(writeFormFile(parseFormFile(written, dir.file("f.tform"))), written);
    FormRun run([&](Host& host) { return buildForm(doc, host, openFormDatabase(doc, std::nullopt)); });
    EXPECT_EQ(run.run("show b.value\ncall b.edit()\nclick b\nshow b.value\nkey Space\ncall b.action(DataNextRecord)\n"
                      "click b\nshow b.value\ncall b.action(DataUnlockRecord)\n"),
              "0 b.value = unassigned\n0 = True\n"
              "0 status \"b holds \\\"2\\\" here, which is neither on nor off: read-only\"\n0 b.value = unassigned\n"
              "0 status \"b holds \\\"2\\\" here, which is neither on nor off: read-only\"\n0 = True\n"
              "0 b.value = True\n0 = True\n");
    EXPECT_EQ(Peer(db).rows("SELECT quote(b) FROM t ORDER BY id"), "2\n1");
}

// The reader refuses what a check box cannot have, at the key.
TEST(CheckBoxTest, AFormFileGivesACheckBoxNoTextKeys) {
    for (const char* key : {"multiLine = true", "numbersOnly = true", "text = \"yes\"", "blobSize = true"}) {
        const std::string text = std::string("title = \"F\"\nsize = [3000, 1000]\nobjects = [\n"
                                             "  { kind = \"field\", at = [0, 0], size = [315, 315], checkBox = true, ") +
                                 key + " },\n]\n";
        try {
            parseFormFile(text, "f.tform");
            ADD_FAILURE() << key << " was taken";
        } catch (const FormFileError& e) {
            const std::string k(key, std::string_view(key).find(' '));
            EXPECT_NE(std::string(e.what()).find("a check box shows on or off, not text: it takes no " + k), std::string::npos)
                << e.what();
        }
    }
}

}  // namespace
}  // namespace tabulon
