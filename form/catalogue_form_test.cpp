// The catalogue form: its first use, files it must refuse, and the whole
// program on it: the driver, a read-only file, and a kill in a run of posts.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <thread>

#include "data/sqlite.h"
#include "form/testing/catalogue_fixture.h"
#include "form/testing/program_run.h"
#include "form/testing/sample_facts.h"

extern char** environ;

namespace tabulon {
namespace {

using testing::CatalogueRun;
using testing::Peer;
using testing::TempDir;
using testing::catalogueName;
using testing::catalogueNames;
using testing::catalogueRows;
using testing::joined;
using testing::positionLine;
using testing::slurp;

void spit(const std::string& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

TEST(CatalogueTest, FirstUseFillsOneRowPerSampleInOrder) {
    TempDir dir;
    const std::string file = dir.file("c.db");
    const Sample& first = samples().front();
    {
        CatalogueRun run(file);
        EXPECT_EQ(run.form->title(), "Object Control Catalogue");
        EXPECT_EQ(run.run("show recordPosition.text\nshow Name.value\nshow Methods.value\nshow active.value\n"),
                  positionLine(1, catalogueRows()) + "0 Name.value = " + quoteText(first.entry.name) + "\n" +
                      "0 Methods.value = " + quoteText(first.entry.methods) + "\n0 active.value = " +
                      quoteText(first.entry.name) + "\n");
    }
    Peer peer(file);
    EXPECT_EQ(peer.rows("SELECT group_concat(Name, ',') FROM (SELECT Name FROM CTLLIST ORDER BY ID)"),
              joined(catalogueNames()));
    EXPECT_EQ(peer.rows("SELECT count(*) FROM CTLLIST WHERE Location = '' OR Methods = '' OR Usage = '' "
                        "OR Location IS NULL OR Methods IS NULL OR Usage IS NULL"),
              "0");
    EXPECT_EQ(peer.rows("PRAGMA journal_mode"), "wal");
}

// The catalogue keeps what the user did: a row the user deleted or renamed
// is not added back at the next opening; a sample the file has never had a
// row for (one newer than the file) gets its row; the rows the user has,
// changed or added, stay exactly as they are.
TEST(CatalogueTest, AnOpeningAddsOnlyTheRowsOfSamplesItNeverAddedAndTouchesNoOther) {
    TempDir dir;
    const std::string file = dir.file("c.db");
    { CatalogueRun make(file); }
    const std::string deleted = catalogueName(1), renamed = catalogueName(2), newer = catalogueName(3);
    {
        Peer peer(file);
        peer.exec("DELETE FROM CTLLIST WHERE Name = '" + deleted + "'");
        peer.exec("UPDATE CTLLIST SET Name = 'Renamed' WHERE Name = '" + renamed + "'");
        peer.exec("UPDATE CTLLIST SET Usage = 'my own notes', Location = NULL WHERE ID = 1");
        peer.exec("INSERT INTO CTLLIST (Name, Usage) VALUES ('My gauge', x'00ff')");
        // As if the file was made before the third sample existed.
        peer.exec("DELETE FROM CTLLIST WHERE Name = '" + newer + "'");
        peer.exec("DELETE FROM tabulon_catalogue_samples WHERE kind = '" + std::string(samples()[3].kind) + "'");
    }
    const std::string before = Peer(file).rows("SELECT ID, Name, Location, Methods, quote(Usage) FROM CTLLIST ORDER BY ID");
    CatalogueRun again(file);
    EXPECT_EQ(again.run("show recordPosition.text\n"), positionLine(1, catalogueRows()));
    Peer peer(file);
    EXPECT_EQ(peer.rows("SELECT ID, Name, Location, Methods, quote(Usage) FROM CTLLIST WHERE Name <> '" + newer +
                        "' ORDER BY ID"),
              before);
    EXPECT_EQ(peer.rows("SELECT count(*) FROM CTLLIST WHERE Name IN ('" + deleted + "', '" + renamed + "')"), "0");
    EXPECT_EQ(peer.rows("SELECT Methods FROM CTLLIST WHERE Name = '" + newer + "'"), samples()[3].entry.methods);
    // Nothing is missing now: a further opening writes nothing.
    const std::string all = peer.rows("SELECT * FROM CTLLIST ORDER BY ID");
    { CatalogueRun third(file); }
    EXPECT_EQ(peer.rows("SELECT * FROM CTLLIST ORDER BY ID"), all);
}

// A catalogue made before the program kept its own record gets the rows
// missing by Name once, and the record; after that, as above.
TEST(CatalogueTest, AnOlderCatalogueGetsItsMissingRowsOnceThenKeepsWhatTheUserDid) {
    TempDir dir;
    const std::string file = dir.file("c.db");
    { CatalogueRun make(file); }
    const std::string missing = catalogueName(1);
    {
        Peer peer(file);
        peer.exec("DROP TABLE tabulon_catalogue_samples");
        peer.exec("DELETE FROM CTLLIST WHERE Name = '" + missing + "'");
    }
    { CatalogueRun again(file); }
    EXPECT_EQ(Peer(file).rows("SELECT count(*) FROM CTLLIST WHERE Name = '" + missing + "'"), "1");
    Peer(file).exec("DELETE FROM CTLLIST WHERE Name = '" + missing + "'");
    { CatalogueRun third(file); }
    EXPECT_EQ(Peer(file).rows("SELECT count(*) FROM CTLLIST WHERE Name = '" + missing + "'"), "0");
}

// Files the catalogue must refuse with one line, leaving them byte for byte as they were.
TEST(CatalogueTest, RefusesFilesItCannotUseAndChangesNothing) {
    struct Bad {
        const char* name;
        std::function<void(const std::string& file)> make;
        std::string message;  // after the file's path
    };
    const Bad bad[] = {
        {"text_file", [](const std::string& f) { spit(f, "just some text, not a database\n"); }, " is not a database"},
        {"lacking_a_column",
         [](const std::string& f) {
             {
                 auto db = Database::open(f, Database::IfMissing::Create);
                 db->exec("CREATE TABLE CTLLIST (ID INTEGER PRIMARY KEY, Name TEXT, Location TEXT, Methods TEXT)");
                 db->exec("INSERT INTO CTLLIST (Name) VALUES ('mine')");
             }
         },
         " has no column Usage"},
        {"keyed_otherwise",
         [](const std::string& f) {
             auto db = Database::open(f, Database::IfMissing::Create);
             db->exec("CREATE TABLE CTLLIST (Name TEXT PRIMARY KEY, Location, Methods, Usage)");
         },
         " has no INTEGER PRIMARY KEY column ID"},
    };
    for (const Bad& b : bad) {
        TempDir dir;
        const std::string file = dir.file("x.db");
        b.make(file);
        const std::string before = slurp(file);
        std::ostringstream out;
        RecordingHost host(out);
        try {
            buildCatalogueForm(host, file);
            ADD_FAILURE() << b.name << " was opened";
        } catch (const std::runtime_error& e) {
            const std::string what = e.what();
            EXPECT_NE(what.find(b.message), std::string::npos) << b.name << ": " << what;
            EXPECT_EQ(what.find('\n'), std::string::npos) << b.name;
        }
        EXPECT_EQ(slurp(file), before) << b.name;
        EXPECT_FALSE(std::filesystem::exists(file + "-wal")) << b.name;
    }
}

// A user's own CTLLIST whose key is not the rowid, or moves as a record goes
// in: Insert, then Previous and Next, posts once, says nothing failed, and
// comes back to the new record.
TEST(CatalogueTest, AnInsertIsReportedAsItWentWhateverTheKey) {
    const std::pair<const char*, const char*> tables[] = {
        {"integer_primary_key_desc", "CREATE TABLE CTLLIST (ID INTEGER PRIMARY KEY DESC, Name TEXT NOT NULL UNIQUE, "
                                     "Location TEXT, Methods TEXT, Usage TEXT)"},
        {"trigger_moves_the_key", "CREATE TABLE CTLLIST (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, "
                                  "Location TEXT, Methods TEXT, Usage TEXT); CREATE TRIGGER moved AFTER INSERT ON "
                                  "CTLLIST BEGIN UPDATE CTLLIST SET ID = NEW.ID + 1000 WHERE ID = NEW.ID; END"},
    };
    for (const auto& [name, schema] : tables) {
        TempDir dir;
        const std::string file = dir.file("c.db");
        Database::open(file, Database::IfMissing::Create)->exec(schema);
        CatalogueRun run(file);
        const long long rows = catalogueRows();
        const std::string out = run.run("call active.edit()\nclick \"Insert\"\ntype Name \"Gauge\"\nanswer Yes\n"
                                        "click \"Previous\"\nclick \"Next\"\nshow Name.value\nshow recordPosition.text\n"
                                        "click \"Next\"\n");
        EXPECT_EQ(out.find("failed"), std::string::npos) << name << ": " << out;
        EXPECT_NE(out.find("0 Name.value = \"Gauge\"\n" + positionLine(rows + 1, rows + 1)), std::string::npos)
            << name << ": " << out;
        EXPECT_NE(out.find("\"Attempting to move off last record\""), std::string::npos) << name << ": " << out;
        EXPECT_EQ(Peer(file).rows("SELECT count(*) FROM CTLLIST WHERE Name = 'Gauge'"), "1") << name;
        EXPECT_EQ(Peer(file).rows("SELECT count(*) FROM CTLLIST"), std::to_string(rows + 1)) << name;
    }
}

// A post that goes through, after which the move cannot be made: a trigger
// puts the new row first, so Previous finds no record before it, or deletes
// it, and the cursor is back on the first record. The post is not reported as
// failed; the move is, as at the first record.
TEST(CatalogueTest, AMoveThatFailsAfterAPostIsNotReportedAsAFailedPost) {
    const struct {
        const char* name;
        const char* trigger;
        const char* shown;  // the record the cursor ends on
        int added;
    } tables[] = {
        {"trigger_puts_the_row_first", "UPDATE CTLLIST SET ID = -NEW.ID, Name = NEW.Name || ' (first)' WHERE ID = NEW.ID",
         "Gauge (first)", 1},
        {"trigger_deletes_the_row", "DELETE FROM CTLLIST WHERE ID = NEW.ID", nullptr, 0},
    };
    for (const auto& t : tables) {
        TempDir dir;
        const std::string file = dir.file("c.db");
        { CatalogueRun make(file); }
        const long long rows = catalogueRows();
        const std::string first = Peer(file).rows("SELECT Name FROM CTLLIST ORDER BY ID LIMIT 1");
        Peer(file).exec(std::string("CREATE TRIGGER t AFTER INSERT ON CTLLIST BEGIN ") + t.trigger + "; END");
        CatalogueRun run(file);
        const std::string out = run.run("call active.edit()\nclick \"Insert\"\ntype Name \"Gauge\"\nanswer Yes\n"
                                        "click \"Previous\"\nshow Name.value\nshow recordPosition.text\n");
        EXPECT_EQ(out.find("failed"), std::string::npos) << t.name << ": " << out;
        EXPECT_NE(out.find("0 msgStop \"You are already at the first record\" \"You can not move before the first "
                           "record.\"\n0 Name.value = " + quoteText(t.shown ? t.shown : first) + "\n" +
                           positionLine(1, rows + t.added)),
                  std::string::npos)
            << t.name << ": " << out;
        EXPECT_EQ(Peer(file).rows("SELECT count(*) FROM CTLLIST"), std::to_string(rows + t.added)) << t.name;
    }
}

// A read that fails while the user types (the first keystroke of an edit
// counts the records again) is an engine error shown like any other; the
// keystrokes stay in the field and the run goes on.
TEST(CatalogueTest, AReadThatFailsWhileTypingIsShownAndTheEditKept) {
    struct Cause {
        const char* name;
        std::function<void(const std::string& file, Peer&)> cause;
        const char* reason;
    };
    const Cause causes[] = {
        {"table_dropped", [](const std::string&, Peer& p) { p.exec("DROP TABLE CTLLIST"); }, "no such table: CTLLIST"},
        {"page_damaged",
         [](const std::string& file, Peer& p) {
             const long page = std::stol(p.rows("PRAGMA page_size"));
             const long root = std::stol(p.rows("SELECT rootpage FROM sqlite_schema WHERE name = 'CTLLIST'"));
             std::fstream f(file, std::ios::in | std::ios::out | std::ios::binary);
             f.seekp((root - 1) * page);
             const std::string junk(static_cast<std::size_t>(page), '\x5a');
             f.write(junk.data(), static_cast<std::streamsize>(junk.size()));
             f.close();
             p.exec("CREATE TABLE other_program (x)");  // a commit, so the form reads the file again
         },
         "database disk image is malformed"},
    };
    for (const Cause& c : causes) {
        for (const bool byCode : {false, true}) {
            TempDir dir;
            const std::string file = dir.file("c.db");
            { CatalogueRun make(file); }
            CatalogueRun run(file);
            Object& usage = run.find("Usage");
            const std::string typed = usage.value().asString() + " typed";
            run.run("call active.edit()\n");
            Peer peer(file);
            c.cause(file, peer);
            if (byCode) {
                // A method's write into a bound field meets it as an engine error it can catch.
                try {
                    usage.setProperty("value", Value(typed));
                    ADD_FAILURE() << c.name << ": nothing raised";
                } catch (const EngineError& e) {
                    EXPECT_EQ(e.code(), ErrorCode::erRecord) << c.name;
                    EXPECT_NE(std::string(e.what()).find(c.reason), std::string::npos) << c.name << ": " << e.what();
                }
                EXPECT_EQ(usage.value().asString(), typed) << c.name;
                continue;
            }
            const std::string out = run.run("type Usage \" typed\"\nshow Usage.value\n");
            EXPECT_EQ(run.status, 0) << c.name << ": " << run.err.str();
            EXPECT_NE(out.find("0 error erRecord \"The table could not be read: "), std::string::npos) << c.name << ": " << out;
            EXPECT_NE(out.find(c.reason), std::string::npos) << c.name << ": " << out;
            EXPECT_NE(out.find("0 Usage.value = " + quoteText(typed) + "\n"), std::string::npos) << c.name << ": " << out;
        }
    }
}

#ifdef TABULON_PROGRAM

using testing::ProgramRun;
using testing::runProgram;

TEST(CatalogueProgramTest, TheDriverRunsTheCatalogue) {
    TempDir dir;
    const std::string file = dir.file("c.db");
    const ProgramRun r = runProgram(dir, "--form catalogue --database " + file,
                                    "type Name \"x\"\ncall active.edit()\ntype Name \" (on)\"\ntype Usage \"\\nmore\"\n"
                                    "show Name.touched\nshow Usage.touched\ncall active.action(DataNextRecord)\n"
                                    "show recordPosition.text\n");
    EXPECT_EQ(r.status, 0) << r.err;
    // The hint to press F9 goes once Edit mode is entered.
    EXPECT_EQ(r.out, "0 status \"Not in Edit mode: press F9 (Record > Edit mode) to change records\"\n0 status \"\"\n0 = True\n"
                     "0 Name.touched = False\n0 Usage.touched = True\n0 = True\n" +
                         positionLine(2, catalogueRows()));
    EXPECT_EQ(Peer(file).rows("SELECT Name FROM CTLLIST WHERE ID = 1"), catalogueName(0) + " (on)");
}

TEST(CatalogueProgramTest, AFileThatIsNotADatabaseGetsOneLineAndExit2) {
    TempDir dir;
    const std::string file = dir.file("notes.txt");
    spit(file, "my notes\n");
    const ProgramRun r = runProgram(dir, "--form catalogue --database " + file, "show Name.value\n");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "tabulon-samples: " + file + " is not a database\n");
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(slurp(file), "my notes\n");
}

TEST(CatalogueProgramTest, TheDefaultFileIsInTheUsersDataDirectory) {
    TempDir dir;
    const ProgramRun r = runProgram(dir, "--form catalogue", "show Name.value\n",
                                    "env XDG_DATA_HOME=" + dir.file("data") + " ");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Peer(dir.file("data") + "/tabulon-samples/ctllist.db").rows("SELECT count(*) FROM CTLLIST"),
              std::to_string(catalogueRows()));
}

// A read-only file opens for viewing; Edit mode is refused and nothing is written.
TEST(CatalogueProgramTest, AReadOnlyFileCanBeViewedButNotEdited) {
    TempDir dir;
    const std::string file = dir.file("c.db");
    { CatalogueRun make(file); }
    chmod(file.c_str(), 0444);
    // Root writes to any file: run as nobody, in a directory that takes the WAL's shared-memory file.
    chmod(dir.path.c_str(), 0777);
    const std::string as = geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups " : "";
    const std::string before = slurp(file);
    const ProgramRun r = runProgram(dir, "--form catalogue --database " + file,
                                    "answer Yes\nclick \"Insert\"\nanswer Yes\nclick \"Delete\"\ntype Name \"x\"\n"
                                    "click \"Next\"\nshow Name.value\n",
                                    as);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out,
              "0 msgQuestion \"Insert record\" \"You must be in Edit mode to insert a record. Enter edit mode?\" -> Yes\n"
              "0 status \"Edit mode is not available: the database is read-only\"\n"
              "0 msgStop \"Can't enter edit mode\" \"You are not able to enter edit mode to insert a record.\"\n"
              "0 msgQuestion \"Delete record\" \"You must be in Edit mode to delete a record. Enter edit mode?\" -> Yes\n"
              "0 status \"Edit mode is not available: the database is read-only\"\n"
              "0 msgStop \"Can't enter edit mode\" \"You are not able to enter edit mode to delete a record.\"\n"
              "0 status \"Not in Edit mode: press F9 (Record > Edit mode) to change records\"\n"
              "0 Name.value = " + quoteText(catalogueName(1)) + "\n");
    EXPECT_EQ(slurp(file), before);
    EXPECT_EQ(Peer(file).integrity(), "ok");
}

// Killed in the middle of a run of posts, the program leaves a sound file in
// which every record is either wholly there or not there at all.
TEST(CatalogueProgramTest, KilledInARunOfPostsLeavesEveryPostedRecordIntact) {
    TempDir dir;
    const std::string file = dir.file("c.db");
    { CatalogueRun make(file); }
    auto usage = [](int i) { return std::string(1500 + i % 500, static_cast<char>('a' + i % 26)); };
    std::string script = "call Name.edit()\n";
    constexpr int kPosts = 4000;
    for (int i = 1; i <= kPosts; ++i)
        script += "call Name.action(DataInsertRecord)\ntype Name \"row " + std::to_string(i) + "\"\ntype Usage \"" +
                  usage(i) + "\"\ncall Name.action(DataUnlockRecord)\n";
    spit(dir.file("posts"), script);
    const std::string program = TABULON_PROGRAM;
    const std::string scriptFile = dir.file("posts");
    std::vector<std::string> args = {program, "--form", "catalogue", "--database", file, "--script", scriptFile};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    ASSERT_EQ(posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);

    Peer peer(file);
    int status = 0;
    bool exited = false;
    const int rows = static_cast<int>(catalogueRows());
    while (!exited && std::stoi(peer.rows("SELECT count(*) FROM CTLLIST")) < rows + 200) {
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        exited = waitpid(pid, &status, WNOHANG) == pid;
    }
    ASSERT_FALSE(exited) << "the program ended before it could be killed";
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));

    EXPECT_EQ(peer.integrity(), "ok");
    EXPECT_EQ(peer.rows("SELECT count(*) FROM CTLLIST WHERE ID <= " + std::to_string(rows)), std::to_string(rows));
    const int posted = std::stoi(peer.rows("SELECT count(*) FROM CTLLIST")) - rows;
    EXPECT_GE(posted, 200);
    EXPECT_LT(posted, kPosts);
    for (int i = 1; i <= posted; ++i) {
        ASSERT_EQ(peer.rows("SELECT Name, Usage FROM CTLLIST WHERE ID = " + std::to_string(rows + i)),
                  "row " + std::to_string(i) + "|" + usage(i))
            << "record " << i;
    }
}

// The names --database refuses: each gets one line, exit 2, and nothing is
// made, neither in the directory the program runs in nor beside a device.
TEST(CatalogueProgramTest, NamesThatAreNotPlainFilesAreRefusedWithOneLine) {
    TempDir dir;
    const std::filesystem::path work = dir.path / "work";
    std::filesystem::create_directory(work);
    spit((work / "u1.db").string(), "");  // what file:u1.db would open
    ASSERT_EQ(mkfifo((work / "pipe").c_str(), 0600), 0);
    const std::pair<std::string, std::string> refused[] = {
        {":memory:", ":memory: is a database in memory, which keeps nothing: name a file"},
        {"file:u1.db", "file:u1.db is an SQLite URI, not a file name: name the file itself"},
        {"file:n.db?nolock=1", "file:n.db?nolock=1 is an SQLite URI, not a file name: name the file itself"},
        {"FILE:u1.db", "FILE:u1.db is an SQLite URI, not a file name: name the file itself"},
        {"x.db?mode=memory", "x.db?mode=memory has URI parameters, not a file name: name the file itself"},
        {"/dev/null", "/dev/null is not a database file: it is a character device"},
        {"/dev/zero", "/dev/zero is not a database file: it is a character device"},
        {"pipe", "pipe is not a database file: it is a named pipe"},
        {dir.path.string(), dir.path.string() + " is not a database file: it is a directory"},
    };
    auto listing = [&] {
        std::string out;
        for (const auto& e : std::filesystem::directory_iterator(work)) out += e.path().filename().string() + " ";
        return out;
    };
    const std::string before = listing();
    for (const auto& [name, why] : refused) {
        const ProgramRun r = runProgram(dir, "--form catalogue --database '" + name + "'", "show Name.value\n",
                                        "cd " + work.string() + " && ");
        EXPECT_EQ(r.status, 2) << name;
        EXPECT_EQ(r.err, "tabulon-samples: " + why + "\n") << name;
        EXPECT_EQ(r.out, "") << name;
        EXPECT_EQ(listing(), before) << name;
        EXPECT_FALSE(std::filesystem::exists(name + "-journal")) << name;
    }
    EXPECT_EQ(slurp((work / "u1.db").string()), "");
}

// A database on a full disk (a small tmpfs, filled, in a mount namespace of
// the run's own): one line naming the file; a new file is removed again, an
// empty one the user had is left as it was. A disk with a little room left
// takes the file but not its write-ahead log, which SQLite reports as an I/O
// error: it is a full disk all the same.
TEST(CatalogueProgramTest, ADatabaseOnAFullDiskGetsOneLineAndNoFileIsLeftBehind) {
    struct Case {
        bool existing;
        int filler;  // bytes of the 64 KiB disk taken before the run
        const char* message;
        const char* left;
    };
    for (const Case& c : {Case{false, 65536, "cannot create the database FILE: the disk is full", "filler\n"},
                          Case{false, 32768, "cannot create the database FILE: the disk is full", "filler\n"},
                          Case{true, 65536, "cannot open the catalogue in FILE: the disk is full", "c.db\nfiller\n"}}) {
        TempDir dir;
        const std::string full = dir.file("full");
        std::filesystem::create_directory(full);
        const std::string file = full + "/c.db";
        const std::string mount =
            std::string(geteuid() == 0 ? "unshare --mount" : "unshare --mount --map-root-user") +
            " sh -c 'mount -t tmpfs -o size=64k tmpfs " + full +
            " || { echo cannot mount a small tmpfs for the full disk >&2; exit 99; }; " +
            (c.existing ? ": > " + file + "; " : std::string()) + "head -c " + std::to_string(c.filler) + " /dev/zero > " + full +
            "/filler 2>/dev/null; \"$@\"; s=$?; ls -A " + full + " > " + dir.file("left") + "; exit $s' sh ";
        const ProgramRun r = runProgram(dir, "--form catalogue --database " + file, "show Name.value\n", mount);
        std::string message = c.message;
        message.replace(message.find("FILE"), 4, file);
        EXPECT_EQ(r.status, 2) << c.filler << ": " << r.err;
        EXPECT_EQ(r.err, "tabulon-samples: " + message + "\n") << c.filler;
        EXPECT_EQ(r.out, "") << c.filler;
        EXPECT_EQ(slurp(dir.file("left")), c.left) << c.filler;
    }
}

#endif

}  // namespace
}  // namespace tabulon
