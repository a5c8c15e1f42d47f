// The catalogue shared with another user, on both backends: their commits
// seen with no action of this user, a post onto a row they changed merged
// field by field, a conflict answered each way and cancelled, a delete of a
// row they changed, a record they deleted, and a delete undone.

#include <gtest/gtest.h>

#include <sys/wait.h>

#include <algorithm>
#include <fstream>

#include "data/record_source.h"
#include "engine/value.h"
#include "form/testing/sample_facts.h"
#include "form/testing/shared_catalogue.h"

namespace tabulon {
namespace {

using testing::Backend;
using testing::backendName;
using testing::CatalogueDatabase;
using testing::CatalogueRun;
using testing::catalogueName;
using testing::catalogueRows;
using testing::positionLine;

// Stops just after the arrow, so each case adds the answer it queued and the line break, as in
// "Yes\n". The number that opens a transcript line follows the script's waits: 0 before any wait,
// 200 after two waits of 100.
constexpr const char* kSavePrompt =
    "0 msgYesNoCancel \"This is a new or modified record\" \"Do you wish to save these changes before moving to "
    "another record?\" -> ";
// A whole transcript line, line break included: this box is only acknowledged, so no answer
// follows it.
constexpr const char* kPostFailed =
    "0 msgStop \"Attempt to post your changes failed\" \"Please check to make sure your entries are valid and try "
    "again.\"\n";

// One scenario: a script for the form, what it must print, and a query that proves what the
// database holds afterwards. The same text serves both backends, so anything a backend spells
// differently has to be adjusted in the test body.
struct Case {
    std::string name;
    // `other` lines run SQL as the second user, and `answer` lines queue replies ahead of the
    // questions that take them, in order. A queued reply therefore has to come before the click or
    // call that raises its question.
    std::string script;
    // Compared whole and exactly, so an extra status line or question fails the case. Column names
    // in conflicts are written as SQLite gives them.
    std::string transcript;
    std::string check;  // SQL run afterwards as the other user
    // Columns of a row are joined by a bar, as in "theirs| mine".
    std::string rows;   // what it returns
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Case.
// Without it a failing parameter would be printed as raw bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Values from the catalogue go into expected lines through the same quoting the transcript uses,
// so they are never quoted by hand.
std::string q(const std::string& s) { return quoteText(s); }

// Expected counts and names are computed from the sample catalogue, so adding samples does not
// break the cases. They do rely on the form opening at the record with ID 1, which holds the first
// sample. Typing appends to a field, so typing " mine" leaves the old value in front of it.
std::vector<Case> cases() {
    const long long n = catalogueRows();
    const std::string first = catalogueName(0), second = catalogueName(1);
    // Only the first question of a delete. A row changed by the other user brings a second
    // question, which those cases spell out after this one.
    const std::string deleteYes =
        "0 msgQuestion \"Are you sure?\" \"You are about to permanently delete the current record.\" -> Yes\n";
    // The number of queued answers follows the path taken. Moving to another record asks to save
    // first, so a conflict there needs two answers, while DataUnlockRecord posts without that
    // question and needs one. Deleting outside edit mode also asks to enter it, which is why one
    // undo case answers Yes twice and the other, already editing, once. The query substr(Usage,
    // length(Usage) - 4) takes the last five characters: with length 20 it starts at 16 and
    // returns 16 to 20, exactly " mine".
    return {
        {"a_change_of_the_current_record_shows_at_once",
         "other \"UPDATE CTLLIST SET Location = 'moved' WHERE ID = 1\"\nshow Location.value\n"
         "other \"INSERT INTO CTLLIST (Name) VALUES ('Gauge')\"\nshow recordPosition.text\n"
         "other \"DELETE FROM CTLLIST WHERE ID = 2\"\nshow recordPosition.text\n",
         "0 Location.value = \"moved\"\n" + positionLine(1, n + 1) + positionLine(1, n),
         "SELECT count(*) FROM CTLLIST", std::to_string(n)},
        {"unsaved_edits_stay_while_the_other_user_changes_the_record",
         "call Name.edit()\ntype Usage \"!\"\nother \"UPDATE CTLLIST SET Location = 'moved' WHERE ID = 1\"\n"
         "show Location.value\ncall Name.recordStatus(\"Modified\")\n",
         "0 = True\n0 Location.value = " + q(samples()[0].entry.location) + "\n0 = True\n",
         "SELECT Location FROM CTLLIST WHERE ID = 1", "moved"},
        {"the_current_record_deleted_gives_way_to_its_neighbour",
         "other \"DELETE FROM CTLLIST WHERE ID = 1\"\nshow Name.value\nshow recordPosition.text\n",
         "0 status \"Another user deleted the record you were on\"\n0 Name.value = " + q(second) + "\n" +
             positionLine(1, n - 1),
         "SELECT count(*) FROM CTLLIST", std::to_string(n - 1)},
        {"different_fields_merge_silently",
         "call Name.edit()\ntype Usage \" mine\"\nother \"UPDATE CTLLIST SET Location = 'theirs' WHERE ID = 1\"\n"
         "answer Yes\nclick \"Next\"\nclick \"Previous\"\nshow Location.value\n",
         "0 = True\n" + std::string(kSavePrompt) + "Yes\n0 Location.value = \"theirs\"\n",
         "SELECT Location, substr(Usage, length(Usage) - 4) FROM CTLLIST WHERE ID = 1", "theirs| mine"},
        {"a_conflict_kept_posts_this_users_value",
         "call Name.edit()\ntype Location \" mine\"\nother \"UPDATE CTLLIST SET Location = 'theirs', Methods = 'm' "
         "WHERE ID = 1\"\nanswer Yes Yes\nclick \"Next\"\n",
         "0 = True\n" + std::string(kSavePrompt) + "Yes\n0 conflict CTLLIST.Location " +
             q(std::string(samples()[0].entry.location) + " mine") + " \"theirs\" -> Yes\n",
         "SELECT Location, Methods FROM CTLLIST WHERE ID = 1", std::string(samples()[0].entry.location) + " mine|m"},
        {"a_conflict_given_up_takes_the_other_users_value",
         "call Name.edit()\ntype Location \" mine\"\ntype Usage \" mine\"\n"
         "other \"UPDATE CTLLIST SET Location = 'theirs' WHERE ID = 1\"\nanswer No\ncall Name.action(DataUnlockRecord)\n"
         "show Location.value\n",
         "0 = True\n0 conflict CTLLIST.Location " + q(std::string(samples()[0].entry.location) + " mine") +
             " \"theirs\" -> No\n0 = True\n0 Location.value = \"theirs\"\n",
         "SELECT Location, substr(Usage, length(Usage) - 4) FROM CTLLIST WHERE ID = 1", "theirs| mine"},
        {"a_conflict_cancelled_posts_nothing_and_keeps_the_edits",
         "call Name.edit()\ntype Location \" mine\"\nother \"UPDATE CTLLIST SET Location = 'theirs' WHERE ID = 1\"\n"
         "answer Yes Cancel\nclick \"Next\"\nshow Location.value\ncall Name.recordStatus(\"Modified\")\n",
         "0 = True\n" + std::string(kSavePrompt) + "Yes\n0 conflict CTLLIST.Location " +
             q(std::string(samples()[0].entry.location) + " mine") +
             " \"theirs\" -> Cancel\n0 status \"The record was not posted: kept for editing beside the other user's "
             "changes\"\n" +
             kPostFailed + "0 Location.value = " + q(std::string(samples()[0].entry.location) + " mine") + "\n0 = True\n",
         "SELECT Location FROM CTLLIST WHERE ID = 1", "theirs"},
        {"a_delete_of_a_changed_row_shows_their_values_and_asks_again",
         "call Name.edit()\ntype Usage \"!\"\nother \"UPDATE CTLLIST SET Location = 'theirs' WHERE ID = 1\"\n"
         "answer Yes Yes\nclick \"Delete\"\nshow Name.value\n",
         "0 = True\n" + deleteYes +
             "0 msgQuestion \"Another user changed this record\" \"The record now shows the other user's changes. Delete "
             "it anyway?\" -> Yes\n0 status \"Record deleted. Undo: Ctrl+Z\"\n0 Name.value = " + q(second) + "\n",
         "SELECT count(*) FROM CTLLIST WHERE ID = 1", "0"},
        {"a_delete_of_a_changed_row_answered_no_keeps_it_as_they_left_it",
         "call Name.edit()\ntype Usage \"!\"\nother \"UPDATE CTLLIST SET Location = 'theirs' WHERE ID = 1\"\n"
         "answer Yes No\nclick \"Delete\"\nshow Location.value\n",
         "0 = True\n" + deleteYes +
             "0 msgQuestion \"Another user changed this record\" \"The record now shows the other user's changes. Delete "
             "it anyway?\" -> No\n0 status \"The record was not deleted: another user changed it since it was read\"\n"
             "0 msgStop \"Can't delete record\" \"Please check the current record.\"\n0 Location.value = \"theirs\"\n",
         "SELECT Location FROM CTLLIST WHERE ID = 1", "theirs"},
        {"undo_delete_restores_the_key_and_every_value",
         "answer Yes Yes\nclick \"Delete\"\ncall Name.undoDelete()\nshow Name.value\nshow recordPosition.text\n"
         "call Name.undoDelete()\n",
         "0 msgQuestion \"Delete record\" \"You must be in Edit mode to delete a record. Enter edit mode?\" -> Yes\n" +
             deleteYes + "0 status \"Record deleted. Undo: Ctrl+Z\"\n0 status \"Deleted record restored\"\n0 = True\n"
             "0 Name.value = " + q(first) + "\n" + positionLine(1, n) +
             "0 status \"Nothing to undo: no record was deleted here\"\n0 = False\n",
         "SELECT ID, Name, Location FROM CTLLIST WHERE ID = 1",
         "1|" + first + "|" + std::string(samples()[0].entry.location)},
        {"undo_delete_refused_when_another_record_took_the_key",
         "call Name.edit()\nanswer Yes\nclick \"Delete\"\nother \"INSERT INTO CTLLIST (ID, Name) VALUES (1, 'Taken')\"\n"
         "call Name.undoDelete()\n",
         "0 = True\n" + deleteYes + "0 status \"Record deleted. Undo: Ctrl+Z\"\n"
             "0 status \"The deleted record was not restored: another record has its key now\"\n0 = False\n",
         "SELECT Name FROM CTLLIST WHERE ID = 1", "Taken"},
    };
}

// Each parameter pairs a scenario with a backend. Instantiation puts "Catalogue/" before the suite
// name, so the plain tests below that reuse the name belong to a separate suite and need not share
// this fixture.
class SharedTableTest : public ::testing::TestWithParam<std::tuple<Case, Backend>> {};

// The database is created before the form opens on it and is queried only after the whole script
// has run. The checks do not abort, so one failure still shows the transcript, the exit status and
// the stored rows together.
TEST_P(SharedTableTest, SeesTheOtherUserAndSettlesWithThem) {
    const auto& [c, backend] = GetParam();
    CatalogueDatabase db(backend);
    CatalogueRun run(db.database());
    // A conflict names the column as the database spells it: the server's catalogue is in lower case.
    std::string transcript = c.transcript;
    // On SQLite the first condition ends the loop before `at` is ever set. On PostgreSQL each pass
    // replaces the 16 characters of "CTLLIST.Location" (7 + 1 + 8), and the loop ends because the
    // lower-case text no longer matches the search.
    for (std::size_t at; backend == Backend::PostgreSQL && (at = transcript.find("CTLLIST.Location")) != std::string::npos;)
        transcript.replace(at, 16, "ctllist.location");
    EXPECT_EQ(run.run(c.script), transcript);
    EXPECT_EQ(run.status, 0) << run.err.str();
    // A reply left in the queue means a question the case expected was never asked.
    EXPECT_EQ(run.host.queuedAnswers(), 0u);
    // Read from the database and not from the form, so a value that is merely displayed cannot
    // pass for one that was posted.
    EXPECT_EQ(db.rows(c.check), c.rows);
    EXPECT_TRUE(db.sound());
}

INSTANTIATE_TEST_SUITE_P(Catalogue, SharedTableTest,
                         testing::onBothBackends(cases()), testing::CaseOnBackend());

// The catalogue keeps what the user did on either backend: a row renamed or
// deleted is not added back when the catalogue is opened again.
class CatalogueRowsTest : public ::testing::TestWithParam<Backend> {};

// The first run fills the catalogue and is closed by its braces before the rows are changed; the
// second opens the same database again. The names are recorded between the two, so a row added
// back on opening shows as a difference.
TEST_P(CatalogueRowsTest, ARowTheUserRenamedOrDeletedIsNotAddedBack) {
    CatalogueDatabase db(GetParam());
    { CatalogueRun first(db.database()); }
    // Makes an SQL string literal by doubling each single quote. In a'b the quote is at 1; another
    // is inserted there and the search resumes at 3, past both, giving 'a''b'. Advancing by one
    // would find the same quote again without end.
    auto literal = [](std::string s) {
        for (std::size_t at = 0; (at = s.find('\'', at)) != std::string::npos; at += 2) s.insert(at, 1, '\'');
        return "'" + s + "'";
    };
    db.exec("DELETE FROM CTLLIST WHERE Name = " + literal(catalogueName(1)));
    db.exec("UPDATE CTLLIST SET Name = 'Mine' WHERE Name = " + literal(catalogueName(2)));
    const std::string before = db.names();
    { CatalogueRun again(db.database()); }
    EXPECT_EQ(db.names(), before);
    // Only the deletion lowers the count; the rename leaves it as it was. If either old name had
    // come back, the count would be the full number of samples or more.
    EXPECT_EQ(db.rows("SELECT count(*) FROM CTLLIST"), std::to_string(catalogueRows() - 1));
}

// Names the instances after their backend instead of 0 and 1. GoogleTest requires these names to
// be unique and made of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Catalogue, CatalogueRowsTest, ::testing::Values(Backend::SQLite, Backend::PostgreSQL),
                         [](const auto& i) { return backendName(i.param); });

// Looking for changes meets a table another program dropped: said once on the
// status line, not an error box at every look.
TEST(SharedTableTest, ATableDroppedUnderTheFormIsSaidOnce) {
    // SQLite only, because the expected line quotes SQLite's own wording for a missing table.
    CatalogueDatabase db(Backend::SQLite);
    CatalogueRun run(db.database());
    // The two waits give the form time to look again. Since the output is compared whole, a second
    // message would fail the test.
    const std::string out = run.run("other \"DROP TABLE CTLLIST\"\nwait 100\nwait 100\n");
    EXPECT_EQ(out, "0 status \"Other users' changes cannot be read: no such table: CTLLIST\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
}

// An `other` line's bad SQL stops the script with one line, as a script error.
TEST(SharedTableTest, TheOtherUsersBadSqlStopsTheScript) {
    // The databases word this error differently, so only the script position and the name of the
    // missing table are looked for.
    for (Backend b : {Backend::SQLite, Backend::PostgreSQL}) {
        CatalogueDatabase db(b);
        CatalogueRun run(db.database());
        run.run("other \"UPDATE nowhere SET x = 1\"\nshow Name.value\n");
        EXPECT_EQ(run.status, 2) << backendName(b);
        EXPECT_NE(run.err.str().find("script:1: other: "), std::string::npos) << run.err.str();
        EXPECT_NE(run.err.str().find("nowhere"), std::string::npos) << run.err.str();
    }
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// The server goes down while this user has an edit to post: one status line,
// the edit kept, nothing written; once it is back the next action connects
// again and the post goes through once. A restart while idle is told once
// and the form takes in what changed meanwhile.
TEST(SharedTableServerTest, ServerKilledDuringAPostAndRestarted) {
    testing::PgServer server;  // a server of its own: this test brings it down
    const std::string db = server.newDatabase();
    CatalogueRun run(server.uri(db));
    // Built with describeTarget, so the expected text names the server just as the program's
    // messages do.
    const std::string lost = "the connection to " + describeTarget(server.uri(db)) + " was lost";

    // The form lives across the separate run calls: this edit is still pending when the server
    // goes down, and the script clock carries on from one call to the next.
    EXPECT_EQ(run.run("call Name.edit()\ntype Usage \" mine\"\n"), "0 = True\n");
    server.kill();
    // The post must fail without dropping the edit: the action returns False, the typed text is
    // still in the field and the record still counts as modified.
    EXPECT_EQ(run.run("call Name.action(DataUnlockRecord)\nshow Usage.value\ncall Name.recordStatus(\"Modified\")\n"),
              "0 status \"The record was not posted: " + lost + "\"\n0 = False\n0 Usage.value = " +
                  quoteText(std::string(samples()[0].entry.usage) + " mine") + "\n0 = True\n");
    // Looking for other users' changes while it is down says so once.
    EXPECT_EQ(run.run("wait 100\nwait 100\n"), "0 status \"The connection to " + describeTarget(server.uri(db)) + " was lost; trying again\"\n");
    server.start();
    // No wait comes before the action, so the action itself has to reconnect. The lines start with
    // 200 because of the two waits of 100 above, and the record is no longer modified once posted.
    EXPECT_EQ(run.run("call Name.action(DataUnlockRecord)\ncall Name.recordStatus(\"Modified\")\n"),
              "200 = True\n200 = False\n");
    PgConnection peer(server.conninfo(db));
    // Asked over a separate connection, so the answer is what the server stored and not the form's
    // own copy.
    EXPECT_EQ(peer.query("SELECT count(*) FROM ctllist WHERE usage LIKE '% mine'").text(0, 0), "1");

    // Restarted while idle: told once, and a change made while it was down shows.
    server.stop();
    // Lets the form look for changes while the server is down.
    run.run("wait 100\n");
    server.start();
    // Made over a connection that closes at once, and only after the start, since the server must
    // be up to take it. The form does not run in between and has to pick the change up later.
    PgConnection(server.conninfo(db)).query("UPDATE ctllist SET location = 'moved' WHERE id = 1");
    std::string seen;
    // Reconnecting takes real time, so this tries up to 40 times with 50 ms of sleep before each,
    // about 2 seconds of sleeping at most, and stops as soon as the new value shows. The text is
    // searched because the leading clock value depends on the number of passes.
    for (int i = 0; i < 40 && seen.find("moved") == std::string::npos; ++i) {
        usleep(50'000);
        seen = run.run("wait 100\nshow Location.value\n");
    }
    EXPECT_NE(seen.find("Location.value = \"moved\""), std::string::npos) << seen;
    EXPECT_EQ(run.status, 0) << run.err.str();
}

}  // namespace
}  // namespace tabulon

#ifdef TABULON_PROGRAM

namespace tabulon {
namespace {

// A server the program cannot use: one line on standard error, exit 2, and
// never the password, whatever part of the target held it.
TEST(SharedTableProgramTest, AServerItCannotUseGetsOneLineAndExit2) {
    testing::PgServer& server = testing::PgServer::shared();
    const std::string db = server.newDatabase();
    testing::TempDir dir;
    const std::string pw = testing::PgServer::kPassword;
    const std::string user = testing::PgServer::kPasswordUser;
    // Hides the Case at the top of the file inside this test.
    struct Case {
        const char* name;
        // Goes through a shell, so each target stands in single quotes and must not contain one
        // itself.
        std::string args;
        std::string says;
    };
    // Each entry fails at a different point: finding the socket, logging in, choosing the
    // database, finding the table, reading the URI. %2Fnowhere decodes to /nowhere, which libpq
    // takes as a socket directory. The wrong password is the right one plus "x", so the search for
    // the right one would also find the wrong one if it were printed.
    const Case cases[] = {
        {"no server there", "--form catalogue --database 'postgresql://" + user + ":" + pw + "@%2Fnowhere/x'",
         "No such file or directory"},
        {"wrong password", "--form catalogue --database '" + server.uri(db, user + ":" + pw + "x") + "'",
         "password authentication failed"},
        {"missing database", "--form catalogue --database '" + server.conninfo("nowhere") + " password=" + pw + "'",
         "database \"nowhere\" does not exist"},
        {"a table that is not there", "--database '" + server.uri(db) + "' --table nowhere", "has no table nowhere"},
        {"a URI it cannot read", "--form catalogue --database 'postgresql://" + user + ":" + pw + "@[x'",
         "cannot be read"},
    };
    for (const Case& c : cases) {
        const std::string cmd = std::string(TABULON_PROGRAM) + " " + c.args + " --script /dev/null > " +
                                dir.file("out") + " 2> " + dir.file("err");
        // Returns a wait status and not the exit code: on Linux an exit with 2 arrives as 512,
        // hence the macros below.
        const int raw = std::system(cmd.c_str());
        std::ifstream in(dir.file("err"));
        const std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << c.name << ": " << err;
        // Exactly one line break, so a message of several lines from the database library must not
        // come through as it is.
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << c.name << ": " << err;
        EXPECT_NE(err.find(c.says), std::string::npos) << c.name << ": " << err;
        EXPECT_EQ(err.find(pw), std::string::npos) << c.name << ": " << err;
    }
}

}  // namespace
}  // namespace tabulon

#endif
