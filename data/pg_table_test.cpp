// A table on the private PostgreSQL server: found by the catalog, walked by
// its key (one column or several), written only where it is still as read,
// and telling of changes another connection commits.

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <chrono>
#include <fstream>
#include <functional>
#include <sstream>
#include <signal.h>
#include <sys/wait.h>

#include <libpq-fe.h>

#include "data/pg_backend.h"
#include "data/pg_table.h"
#include "data/record_source.h"
#include "data/testing/pg_server.h"
#include "engine/form.h"
#include "engine/script/recording_host.h"

namespace tabulon {
namespace {

using testing::PgServer;

struct PgFixture {
    PgServer& server = PgServer::shared();
    std::string db = server.newDatabase();
    std::shared_ptr<PgConnection> conn = std::make_shared<PgConnection>(server.conninfo(db));
    PgConnection other{server.conninfo(db)};
};

std::string names(PgTable& t) {
    std::string out;
    for (auto r = t.first(); r; r = t.after(r->key)) out += (out.empty() ? "" : ",") + r->values[1].value_or("NULL");
    return out;
}

TEST(PgTableTest, WalksInKeyOrderBothWaysOnOneOrTwoKeyColumns) {
    PgFixture f;
    f.other.query("CREATE TABLE one (id integer PRIMARY KEY, name text)");
    f.other.query("INSERT INTO one VALUES (10, 'ten'), (2, 'two'), (7, 'seven')");
    f.other.query("CREATE TABLE \"Two\" (a text, name text, b integer, PRIMARY KEY (b, a))");
    f.other.query("INSERT INTO \"Two\" VALUES ('y', 'b1y', 1), ('x', 'b1x', 1), ('a', 'b2a', 2)");
    PgTable one(f.conn, "one");
    EXPECT_EQ(one.name(), "one");
    EXPECT_EQ(names(one), "two,seven,ten");
    EXPECT_EQ(one.last()->values[1], "ten");
    EXPECT_EQ(one.before({std::string("7")})->values[1], "two");
    EXPECT_EQ(one.count(), 3);
    EXPECT_EQ(one.countBefore({std::string("10")}), 2);
    EXPECT_FALSE(one.anyBefore({std::string("2")}));
    EXPECT_TRUE(one.anyAfter({std::string("2")}));

    PgTable two(f.conn, "Two");
    ASSERT_EQ(two.keyColumns(), (std::vector<int>{2, 0}));
    std::string walked;
    for (auto r = two.first(); r; r = two.after(r->key)) walked += *r->values[1] + " ";
    EXPECT_EQ(walked, "b1x b1y b2a ");
    std::string back;
    for (auto r = two.last(); r; r = two.before(r->key)) back += *r->values[1] + " ";
    EXPECT_EQ(back, "b2a b1y b1x ");
}

// Without a primary key the rows are walked where they lie, rows alike in
// every value told apart all the same.
TEST(PgTableTest, ATableWithoutAPrimaryKeyIsWalkedByWhereItsRowsLie) {
    PgFixture f;
    f.other.script("CREATE TABLE nokey (a text, b int); INSERT INTO nokey VALUES ('x', 1), ('same', 2), ('same', 2), ('z', NULL)");
    PgTable t(f.conn, "nokey");
    EXPECT_TRUE(t.byPlace());
    std::string walked;
    for (auto r = t.first(); r; r = t.after(r->key)) walked += r->values[0].value_or("NULL") + " ";
    EXPECT_EQ(walked, "x same same z ");
    std::string back;
    for (auto r = t.last(); r; r = t.before(r->key)) back += r->values[0].value_or("NULL") + " ";
    EXPECT_EQ(back, "z same same x ");
    const auto third = t.after(t.after(t.first()->key)->key);
    ASSERT_TRUE(third);
    EXPECT_EQ(t.countBefore(third->key), 2);
    EXPECT_EQ(t.count(), 4);
    EXPECT_EQ(t.at(third->key)->values, third->values);

    // Over many blocks, with rows deleted in between: every row once, in
    // place order both ways.
    f.other.script("CREATE TABLE big (n int, pad text); INSERT INTO big SELECT g, repeat('x', 200) FROM "
                   "generate_series(1, 3000) g; DELETE FROM big WHERE n BETWEEN 100 AND 2900 OR n % 7 = 0");
    PgTable big(f.conn, "big");
    const std::string expected = *f.other.query("SELECT string_agg(n::text, ',' ORDER BY ctid) FROM big").text(0, 0);
    std::string forth, backwards;
    for (auto r = big.first(); r; r = big.after(r->key)) forth += (forth.empty() ? "" : ",") + *r->values[0];
    for (auto r = big.last(); r; r = big.before(r->key)) backwards = *r->values[0] + (backwards.empty() ? "" : ",") + backwards;
    EXPECT_EQ(forth, expected);
    EXPECT_EQ(backwards, expected);
    f.other.query("DELETE FROM big");
    EXPECT_FALSE(big.first());
    EXPECT_FALSE(big.last());
}

TEST(PgTableTest, RefusesWhatItCannotWalk) {
    PgFixture f;
    f.other.query("CREATE TABLE twice (id int PRIMARY KEY)");
    f.other.query("CREATE TABLE \"TWICE\" (id int PRIMARY KEY)");
    struct Case {
        const char* table;
        const char* says;
    };
    // Names are matched exactly: another case is another table, named in the message.
    for (const Case& c : {Case{"missing", "has no table missing"}, Case{"Twice", "there is TWICE"},
                          Case{"ONE", "has no table ONE"}}) {
        try {
            PgTable t(f.conn, c.table);
            ADD_FAILURE() << c.table << " opened";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(c.says), std::string::npos) << e.what();
        }
    }
}

TEST(PgTableTest, WritesMatchTheRowAsReadAndValuesKeepTheirExactText) {
    PgFixture f;
    f.other.query("CREATE TABLE t (id serial PRIMARY KEY, name text NOT NULL UNIQUE, r double precision, j json)");
    PgTable t(f.conn, "t");
    const PgTable::Row added = t.insert({{1, std::string("a'\"b")}, {2, std::string("0.30000000000000004")},
                                         {3, std::string("{\"k\": [1, 2]}")}});
    EXPECT_EQ(added.key, (PgTable::Key{std::string("1")}));
    EXPECT_EQ(added.values[2], "0.30000000000000004");

    // Nothing changed since the read: the update goes through and returns the row.
    auto updated = t.update(added, {{1, std::string("c")}});
    ASSERT_TRUE(updated);
    EXPECT_EQ(updated->values[1], "c");
    EXPECT_EQ(updated->values[3], "{\"k\": [1, 2]}");
    // The row as first read no longer matches: another user's change is not overwritten.
    EXPECT_FALSE(t.update(added, {{1, std::string("d")}}));
    f.other.query("UPDATE t SET r = 1.5");
    EXPECT_FALSE(t.update(*updated, {{1, std::string("d")}}));
    EXPECT_FALSE(t.remove(*updated));
    const auto now = t.at(updated->key);
    ASSERT_TRUE(now);
    EXPECT_TRUE(t.remove(*now));
    EXPECT_EQ(t.count(), 0);
    // A constraint the server enforces is a PgError with its state.
    t.insert({{1, std::string("x")}});
    try {
        t.insert({{1, std::string("x")}});
        ADD_FAILURE() << "inserted twice";
    } catch (const PgError& e) {
        EXPECT_EQ(e.sqlState(), "23505");
    }
}

TEST(PgTableTest, ToldOfCommittedChangesWithoutReadingTheTable) {
    PgFixture f;
    f.other.query("CREATE TABLE t (id int PRIMARY KEY, name text)");
    f.other.query("CREATE TABLE u (id int PRIMARY KEY)");
    PgTable t(f.conn, "t");
    PgTable u(f.conn, "u");
    EXPECT_TRUE(t.liveChanges());
    EXPECT_FALSE(t.takeChanged());
    f.other.query("INSERT INTO t VALUES (1, 'one')");
    // The notice crosses the socket on its own time.
    bool told = false;
    for (int i = 0; i < 200 && !told; ++i) {
        told = t.takeChanged();
        if (!told) usleep(5000);
    }
    EXPECT_TRUE(told);
    EXPECT_FALSE(t.takeChanged());
    EXPECT_FALSE(u.takeChanged()) << "a change of t is no change of u";
    // Uncommitted work tells nothing; its commit does.
    f.other.query("BEGIN");
    f.other.query("DELETE FROM t");
    usleep(50000);
    EXPECT_FALSE(t.takeChanged());
    f.other.query("COMMIT");
    told = false;
    for (int i = 0; i < 200 && !told; ++i) {
        told = t.takeChanged();
        if (!told) usleep(5000);
    }
    EXPECT_TRUE(told);
}

// Several programs opening a new table at the same moment all open it, and
// it gets its triggers once.
TEST(PgTableTest, SeveralProgramsOpeningANewTableAtOnceAllSucceed) {
    PgFixture f;
    constexpr int kPrograms = 6;
    std::vector<std::shared_ptr<PgConnection>> conns;
    for (int i = 0; i < kPrograms; ++i) conns.push_back(std::make_shared<PgConnection>(f.server.conninfo(f.db)));
    for (int round = 0; round < 5; ++round) {
        const std::string table = "fresh" + std::to_string(round);
        f.other.query("CREATE TABLE " + table + " (id int PRIMARY KEY)");
        // The first round also makes the function, which no one has yet.
        if (round == 0) f.other.script("DROP FUNCTION IF EXISTS public.tabulon_notify_change() CASCADE");
        std::atomic<int> ready = 0;
        std::vector<std::string> failures(kPrograms);
        std::vector<std::thread> programs;
        for (int i = 0; i < kPrograms; ++i)
            programs.emplace_back([&, i] {
                ++ready;
                while (ready < kPrograms) std::this_thread::yield();
                try {
                    PgTable t(conns[static_cast<std::size_t>(i)], table);
                    if (!t.liveChanges()) failures[static_cast<std::size_t>(i)] = "not watched";
                } catch (const std::exception& e) {
                    failures[static_cast<std::size_t>(i)] = e.what();
                }
            });
        for (std::thread& p : programs) p.join();
        for (int i = 0; i < kPrograms; ++i) EXPECT_EQ(failures[static_cast<std::size_t>(i)], "") << table << ", program " << i;
        EXPECT_EQ(*f.other.query("SELECT count(*) FROM pg_trigger WHERE tgrelid = $1::regclass", {table}).text(0, 0), "2");
    }
}

// A role that did not make the notify function, and may not change it,
// still gets the tables it owns watched: its triggers run the function
// another role made.
TEST(PgTableTest, ARoleThatDidNotMakeTheFunctionGetsItsTablesWatched) {
    PgFixture f;
    f.other.query("CREATE TABLE made_first (id int PRIMARY KEY)");
    PgTable first(f.conn, "made_first");  // makes public.tabulon_notify_change() as tabulon
    ASSERT_TRUE(first.liveChanges());
    f.other.script("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tabulon_second') THEN "
                   "CREATE ROLE tabulon_second LOGIN; END IF; END $$; GRANT CREATE ON SCHEMA public TO tabulon_second");
    auto second = std::make_shared<PgConnection>(f.server.conninfo(f.db, "tabulon_second"));
    second->query("CREATE TABLE theirs (id int PRIMARY KEY, name text)");
    PgTable theirs(second, "theirs");
    EXPECT_TRUE(theirs.liveChanges()) << "a table of the second role is not watched";
    EXPECT_EQ(*f.other.query("SELECT count(*) FROM pg_proc WHERE proname = 'tabulon_notify_change'").text(0, 0), "1");
    PgConnection(f.server.conninfo(f.db, "tabulon_second")).query("INSERT INTO theirs VALUES (1, 'one')");
    bool told = false;
    for (int i = 0; i < 200 && !told; ++i) {
        told = theirs.takeChanged();
        if (!told) usleep(5000);
    }
    EXPECT_TRUE(told);
}

// A column of each of the server's kinds of type, beside one of text that
// the posts write: the row as read is matched the way the server compares
// the column's type (or, for a type without an equality, by its own text
// form), so every post and delete goes through, and no other cell changes.
TEST(PgTableTest, EveryTypeOfColumnPostsMatchesAndDeletes) {
    PgFixture f;
    f.other.script(
        "CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy');"
        "CREATE TYPE pair AS (a int, b json);"
        "CREATE DOMAIN short_text AS varchar(8);"
        "CREATE DOMAIN jdoc AS json");
    struct Case {
        const char* type;
        const char* value;  // as typed, in the server's text form
    };
    const Case cases[] = {
        {"boolean", "t"},
        {"character(5)", "ab"},
        {"character varying(10)", "trail  "},
        {"inet", "192.168.0.1"},
        {"cidr", "10.0.0.0/8"},
        {"macaddr", "08:00:2b:01:02:03"},
        {"json", "{\"k\":  [1, 2]}"},
        {"jsonb", "{\"b\": 1, \"a\": [true, null]}"},
        {"uuid", "a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11"},
        {"integer[]", "{1,2,NULL}"},
        {"text[]", "{\"a b\",\"\\\"q\\\"\"}"},
        {"json[]", "{\"{}\",\"[1]\"}"},
        {"boolean[]", "{t,f}"},
        {"date", "2024-02-29"},
        {"time without time zone", "23:59:59.5"},
        {"time with time zone", "12:00:00+02"},
        {"timestamp without time zone", "2024-01-02 03:04:05.678"},
        {"timestamp with time zone", "2024-01-02 03:04:05+01"},
        {"interval", "1 day 02:00:00"},
        {"numeric(10,3)", "1.500"},
        {"numeric", "NaN"},
        {"double precision", "-0"},
        {"real", "1e-40"},
        {"money", "12.34"},
        {"mood", "happy"},
        {"bytea", "\\x00ff"},
        {"point", "(1.5,2)"},
        {"box", "(2,2),(0,0)"},
        {"int4range", "[1,5)"},
        {"bit(3)", "101"},
        {"pair", "(1,\"{}\")"},
        {"short_text", "dom"},
        {"jdoc", "[ 1 ]"},
        {"xml", "<a  b='1'/>"},
        {"tsvector", "'cat':1 'fat':2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        f.other.script("DROP TABLE IF EXISTS typed; CREATE TABLE typed (id serial PRIMARY KEY, v " + std::string(c.type) +
                       ", w " + c.type + ", note text)");
        PgTable t(f.conn, "typed");
        PgTable::Row row;
        try {
            row = t.insert({{1, std::string(c.value)}, {2, std::nullopt}, {3, std::string("first")}});
        } catch (const DataError& e) {
            ADD_FAILURE() << "insert: " << e.what();
            continue;
        }
        const std::string stored = *f.other.query("SELECT v::text FROM typed").text(0, 0);
        const auto updated = t.update(row, {{3, std::string("second")}});
        if (!updated) {
            ADD_FAILURE() << "the row as read did not match itself";
            continue;
        }
        EXPECT_EQ(updated->values[1], row.values[1]);
        EXPECT_EQ(updated->values[2], std::nullopt);
        EXPECT_EQ(*f.other.query("SELECT v::text FROM typed").text(0, 0), stored) << "the value changed";
        // Another user's change of the typed column is seen as one.
        f.other.query("UPDATE typed SET w = v");
        EXPECT_FALSE(t.update(*updated, {{3, std::string("third")}})) << "another user's change went unseen";
        EXPECT_FALSE(t.remove(*updated));
        const auto now = t.at(updated->key);
        if (!now) {
            ADD_FAILURE() << "the row is gone";
            continue;
        }
        EXPECT_EQ(now->values[2], now->values[1]);
        EXPECT_TRUE(t.remove(*now)) << "the row as read was not deleted";
        EXPECT_EQ(t.count(), 0);
    }
}

// The connection breaks after the server answered the post's COMMIT and
// before the answer is read: asked afterwards, the server tells whether the
// transaction committed, and a post that went through is never posted again.
TEST(PgTableTest, APostWhoseCommitAnswerIsLostIsNeverPostedTwice) {
    PgFixture f;
    f.other.query("CREATE TABLE t (id serial PRIMARY KEY, name text UNIQUE DEFERRABLE INITIALLY DEFERRED)");
    PgBackend backend(f.conn, "t");
    auto count = [&](const std::string& name) {
        return *f.other.query("SELECT count(*) FROM t WHERE name = $1", {name}).text(0, 0);
    };

    // Committed: the row the INSERT returned is the record, told once on the status line.
    f.conn->dropBeforeReply("COMMIT");
    const TableBackend::Written w = backend.insert({{1, FieldValue::ofText("once")}});
    ASSERT_TRUE(w.row);
    EXPECT_EQ(displayText(w.row->values[1]), "once");
    EXPECT_EQ(displayText(w.row->key[0]), *f.other.query("SELECT id FROM t WHERE name = 'once'").text(0, 0));
    EXPECT_NE(w.said.find("was lost as the record was posted; connected again, the server has it once"), std::string::npos)
        << w.said;
    EXPECT_EQ(count("once"), "1");
    EXPECT_FALSE(backend.connectionLost());

    // Aborted (the deferred UNIQUE fails at COMMIT, whose answer is lost):
    // the post fails as a lost connection, nothing is written, and posting again is safe.
    f.other.query("INSERT INTO t (name) VALUES ('taken')");
    f.conn->dropBeforeReply("COMMIT");
    try {
        backend.insert({{1, FieldValue::ofText("taken")}});
        ADD_FAILURE() << "posted";
    } catch (const PgError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.what();
    }
    EXPECT_EQ(count("taken"), "1");
    f.conn->dropBeforeReply("COMMIT");
    try {
        backend.insert({{1, FieldValue::ofText("again")}});
    } catch (const DataError& e) {
        ADD_FAILURE() << e.what();
    }
    EXPECT_EQ(count("again"), "1");
    const TableBackend::Written plain = backend.insert({{1, FieldValue::ofText("plain")}});
    EXPECT_TRUE(plain.said.empty()) << plain.said;
    EXPECT_EQ(count("plain"), "1");
    EXPECT_EQ(*f.other.query("SELECT count(*) FROM t").text(0, 0), "4");
}

// The server goes down with the COMMIT's answer: nothing can be asked then,
// and the post fails with the edit kept; when it is back, the next post asks
// first and finds the row already there.
TEST(PgTableServerTest, APostWhoseOutcomeCannotBeAskedIsSettledBeforeTheNextOne) {
    PgServer server;  // a server of its own: this test brings it down
    const std::string db = server.newDatabase();
    auto conn = std::make_shared<PgConnection>(server.conninfo(db));
    conn->query("CREATE TABLE t (id serial PRIMARY KEY, name text)");
    PgBackend backend(conn, "t");
    conn->dropBeforeReply("COMMIT", [&] { server.kill(); });
    try {
        backend.insert({{1, FieldValue::ofText("once")}});
        ADD_FAILURE() << "posted with the server down";
    } catch (const PgError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.what();
    }
    server.start();
    const TableBackend::Written w = backend.insert({{1, FieldValue::ofText("once")}});
    EXPECT_NE(w.said.find("the server has it once"), std::string::npos) << w.said;
    ASSERT_TRUE(w.row);
    PgConnection peer(server.conninfo(db));
    EXPECT_EQ(*peer.query("SELECT count(*) FROM t WHERE name = 'once'").text(0, 0), "1");
    EXPECT_EQ(displayText(w.row->key[0]), *peer.query("SELECT id FROM t").text(0, 0));
    // Settled, the next post is an ordinary one.
    EXPECT_TRUE(backend.insert({{1, FieldValue::ofText("next")}}).said.empty());
    EXPECT_EQ(*peer.query("SELECT count(*) FROM t").text(0, 0), "2");
}

// The same, but the user gave up the record whose post was lost and posts
// another: the other is written (once), and the status line tells that the
// first went through after all.
TEST(PgTableServerTest, AnotherRecordPostedAfterALostCommitIsWrittenToo) {
    PgServer server;
    const std::string db = server.newDatabase();
    auto conn = std::make_shared<PgConnection>(server.conninfo(db));
    conn->query("CREATE TABLE t (id serial PRIMARY KEY, name text)");
    PgBackend backend(conn, "t");
    conn->dropBeforeReply("COMMIT", [&] { server.kill(); });
    EXPECT_THROW(backend.insert({{1, FieldValue::ofText("first")}}), PgError);
    server.start();
    const TableBackend::Written w = backend.insert({{1, FieldValue::ofText("second")}});
    ASSERT_TRUE(w.row);
    EXPECT_EQ(displayText(w.row->values[1]), "second");
    EXPECT_NE(w.said.find("the record posted before went through"), std::string::npos) << w.said;
    PgConnection peer(server.conninfo(db));
    EXPECT_EQ(*peer.query("SELECT string_agg(name, ',' ORDER BY id) FROM t").text(0, 0), "first,second");
    EXPECT_EQ(displayText(w.row->key[0]), *peer.query("SELECT id FROM t WHERE name = 'second'").text(0, 0));
}

// A server that stops answering, its processes stopped by their PIDs: each
// call gives up at the deadline with "does not answer", telling the wait
// hook meanwhile, which may stop it sooner; nothing is written, and once the
// server answers again the next call connects again and writes once.
TEST(PgTableServerTest, AFrozenServerIsGivenUpAtTheDeadlineAndTheNextCallReconnects) {
    PgServer server;  // a server of its own: this test stops it
    const std::string db = server.newDatabase();
    PgConnection::setDeadline(800);
    pid_t backendPid = 0, postmaster = 0;
    // Whatever fails, the server runs on and the defaults come back.
    struct Restore {
        pid_t& a;
        pid_t& b;
        ~Restore() {
            if (a > 0) kill(a, SIGCONT);
            if (b > 0) kill(b, SIGCONT);
            PgConnection::setDeadline(0);
            PgConnection::setWaitHook({});
        }
    } restore{backendPid, postmaster};
    int told = 0, ended = 0;
    bool stop = false;
    PgConnection::setWaitHook([&](const std::string&, int elapsed) {
        elapsed < 0 ? ++ended : ++told;
        return !stop;
    });
    auto conn = std::make_shared<PgConnection>(server.conninfo(db));
    conn->query("CREATE TABLE t (id serial PRIMARY KEY, name text)");
    PgBackend backend(conn, "t");
    backendPid = static_cast<pid_t>(conn->query("SELECT pg_backend_pid()").integer(0, 0));
    std::ifstream pidFile(server.dir() + "/data/postmaster.pid");
    pidFile >> postmaster;
    ASSERT_GT(postmaster, 0);
    using Clock = std::chrono::steady_clock;
    auto seconds = [](Clock::time_point from) { return std::chrono::duration<double>(Clock::now() - from).count(); };

    ASSERT_EQ(kill(backendPid, SIGSTOP), 0);
    auto started = Clock::now();
    try {
        backend.insert({{1, FieldValue::ofText("while frozen")}});
        ADD_FAILURE() << "posted to a frozen server";
    } catch (const PgError& e) {
        EXPECT_TRUE(e.connectionLost());
        EXPECT_NE(std::string(e.what()).find("the server does not answer (waited 800 ms)"), std::string::npos) << e.what();
    }
    EXPECT_GT(seconds(started), 0.7);
    EXPECT_LT(seconds(started), 5.0);
    EXPECT_GT(told, 5) << "the wait hook was not told while waiting";
    EXPECT_EQ(ended, 1);
    EXPECT_TRUE(backend.connectionLost());

    // Connecting to a frozen postmaster is given up the same way; the hook may stop the wait sooner.
    ASSERT_EQ(kill(postmaster, SIGSTOP), 0);
    stop = true;
    PgConnection::setDeadline(5000);
    started = Clock::now();
    try {
        PgConnection frozen(server.conninfo(db));
        ADD_FAILURE() << "connected to a frozen server";
    } catch (const PgError& e) {
        EXPECT_NE(std::string(e.what()).find("stopped waiting for the server"), std::string::npos) << e.what();
    }
    EXPECT_LT(seconds(started), 2.0) << "the hook did not stop the wait";
    stop = false;
    PgConnection::setDeadline(800);
    started = Clock::now();
    try {
        PgConnection frozen(server.conninfo(db));
        ADD_FAILURE() << "connected to a frozen server";
    } catch (const PgError& e) {
        EXPECT_NE(std::string(e.what()).find("cannot connect to " + describeTarget(server.conninfo(db)) +
                                             ": the server does not answer (waited 800 ms)"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_LT(seconds(started), 5.0);

    kill(postmaster, SIGCONT);
    kill(backendPid, SIGCONT);
    const TableBackend::Written w = backend.insert({{1, FieldValue::ofText("after")}});
    ASSERT_TRUE(w.row);
    PgConnection peer(server.conninfo(db));
    EXPECT_EQ(*peer.query("SELECT string_agg(name, ',') FROM t").text(0, 0), "after");
}

}  // namespace
}  // namespace tabulon

namespace tabulon {
namespace {

// A record source on the server's table t(id, name, note), its fields Name
// and Note on a form of their own, as one program has them.
struct PgRecords {
    std::ostringstream out;
    RecordingHost host{out};
    Form form{host, "t", 6000, 3000};
    Object& name = form.page().add(Kind::Field, "Name", {100, 100, 2000, 300});
    Object& note = form.page().add(Kind::Field, "Note", {100, 500, 2000, 300});
    std::unique_ptr<RecordSource> records;
    explicit PgRecords(const std::string& conninfo)
        : records(std::make_unique<RecordSource>(std::make_unique<PgBackend>(std::make_shared<PgConnection>(conninfo), "t"))) {
        records->bind(name, "name");
        records->bind(note, "note");
        records->showFirst();
    }
};

// What the server holds about the row the form shows: whether rows lie before
// and after it, its place and the count, and its note.
struct Truth {
    bool atFirst, atLast;
    long long position, count;
    std::string note;
};
Truth truthAbout(PgConnection& c, const std::string& name) {
    const PgResult r = c.query(
        "SELECT NOT EXISTS (SELECT 1 FROM t WHERE id < me.id), NOT EXISTS (SELECT 1 FROM t WHERE id > me.id), "
        "(SELECT count(*) FROM t WHERE id < me.id) + 1, (SELECT count(*) FROM t), coalesce(me.note, '') "
        "FROM t me WHERE me.name = $1",
        {name});
    if (r.rows() != 1) return {false, false, 0, 0, "(no such row: " + name + ")"};
    return {r.text(0, 0) == "t", r.text(0, 1) == "t", r.integer(0, 2), r.integer(0, 3), *r.text(0, 4)};
}

// A move reads its row and the rows beside it as one; what it read serves
// atFirst, atLast and "Record n of N" until a change is heard. Each step
// here is followed by the form taking in what it heard, and then every one
// of those answers must be what the server holds.
TEST(PgRecordsTest, AMoveAndWhatItReadStayRightAsOtherUsersChangeTheRowsBesideIt) {
    PgFixture f;
    f.other.query("CREATE TABLE t (id integer PRIMARY KEY, name text UNIQUE, note text)");
    f.other.query("INSERT INTO t SELECT i * 10, 'n' || i * 10, 'note ' || i FROM generate_series(1, 4) i");
    PgRecords p(f.server.conninfo(f.db));
    auto other = p.records->openOtherConnection();
    struct Step {
        const char* what;
        const char* otherSql;  // run by the other user first; none: nothing
        std::optional<RecordAction> action;
        const char* typed = nullptr;  // typed into Note in Edit mode, then posted
    };
    const Step steps[] = {
        {"Next", nullptr, RecordAction::Next},
        {"a row put in before", "INSERT INTO t VALUES (5, 'n5', 'early')", std::nullopt},
        {"the row after deleted", "DELETE FROM t WHERE id = 30", std::nullopt},
        {"Next over the gap", nullptr, RecordAction::Next},
        {"now on the last row", nullptr, std::nullopt},
        {"a row put in after the last", "INSERT INTO t VALUES (50, 'n50', 'late')", std::nullopt},
        {"this user's own post", nullptr, RecordAction::Unlock, "mine"},
        {"another's change of the row just posted", "UPDATE t SET note = 'theirs' WHERE id = 40", std::nullopt},
        {"Next onto the new last", nullptr, RecordAction::Next},
        {"Prior", nullptr, RecordAction::Prior},
        {"the row shown deleted", "DELETE FROM t WHERE id = 40", std::nullopt},
        {"every row before deleted", "DELETE FROM t WHERE id < 50", std::nullopt},
        {"a row put in before the only one", "INSERT INTO t VALUES (1, 'n1', 'first')", std::nullopt},
        {"Prior to it", nullptr, RecordAction::Prior},
    };
    ASSERT_TRUE(p.records->edit());
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        if (s.otherSql) other->run(s.otherSql);
        if (s.typed) {
            p.note.setProperty("value", Value(std::string(s.typed)));
            p.records->fieldEdited(p.note);
        }
        if (s.action) {
            EXPECT_TRUE(p.records->action(*s.action)) << p.records->failure();
        }
        p.records->checkForChanges();
        const std::string shown = p.name.value().asString();
        const Truth t = truthAbout(f.other, shown);
        EXPECT_EQ(p.note.value().asString(), t.note) << "on " << shown;
        EXPECT_EQ(p.records->atFirst(), t.atFirst) << "on " << shown;
        EXPECT_EQ(p.records->atLast(), t.atLast) << "on " << shown;
        const RecordSource::Place place = p.records->place();
        EXPECT_EQ(place.position, t.position) << "on " << shown;
        EXPECT_EQ(place.count, t.count) << "on " << shown;
    }
}

// Another program's post of a row in place names the row: a program showing
// another row is told nothing and reads nothing, one showing that row
// (however it came to it) takes in the new value, and a change made outside
// the program still tells of the whole table. A listener that knows only the
// table's notice (an older program) hears of every post as before.
TEST(PgRecordsTest, AnotherProgramsPostOfOneRowIsTakenInWhereThatRowIsShown) {
    PgFixture f;
    f.other.query("CREATE TABLE t (id integer PRIMARY KEY, name text UNIQUE, note text)");
    f.other.query("INSERT INTO t SELECT i * 10, 'n' || i * 10, 'note ' || i FROM generate_series(1, 4) i");
    const std::string conninfo = f.server.conninfo(f.db);
    PgRecords a(conninfo), b(conninfo);
    // Run by "a"'s side, it returns once a's connection has every notice committed before it.
    auto heardByA = a.records->openOtherConnection();
    // An older program reads the notices as the server sends them and takes
    // in those with the table's name.
    PgConnection older(conninfo);
    older.query("LISTEN tabulon_changes");
    const std::string tableNotice = "public.t";
    auto olderHears = [&] {
        for (int i = 0; i < 500; ++i) {
            PQconsumeInput(older.handle());
            bool heard = false;
            while (PGnotify* n = PQnotifies(older.handle())) {
                heard = heard || (n->relname == std::string("tabulon_changes") && n->extra == tableNotice);
                PQfreemem(n);
            }
            if (heard) return true;
            usleep(10'000);
        }
        return false;
    };
    ASSERT_TRUE(b.records->edit());
    int posts = 0;
    auto bPosts = [&](long long n) {
        ASSERT_TRUE(b.records->goTo(n)) << b.records->failure();
        b.note.setProperty("value", Value("b" + std::to_string(++posts)));
        b.records->fieldEdited(b.note);
        ASSERT_TRUE(b.records->action(RecordAction::Unlock)) << b.records->failure();
        b.records->checkForChanges();
        EXPECT_TRUE(olderHears()) << "the table's own notice went out";
    };
    struct Step {
        const char* what;
        std::function<void()> aMoves;
        std::function<void()> change;
        bool aTold;
    };
    const Step steps[] = {
        {"b posts a row a does not show", [] {}, [&] { bPosts(3); }, false},
        {"b posts the row a shows", [] {}, [&] { bPosts(1); }, true},
        {"a goes to a row by its number, b posts it", [&] { ASSERT_TRUE(a.records->goTo(3)); }, [&] { bPosts(3); }, true},
        {"a moves on, b posts the row a left", [&] { ASSERT_TRUE(a.records->action(RecordAction::Next)); },
         [&] { bPosts(3); }, false},
        {"a row a does not show changed outside the program", [] {},
         [&] { f.other.query("UPDATE t SET note = 'outside' WHERE id = 20"); }, true},
        {"a row put in before a's", [] {}, [&] { f.other.query("INSERT INTO t VALUES (5, 'n5', 'early')"); }, true},
        {"b posts a row after the one put in", [] {}, [&] { bPosts(2); }, false},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.aMoves();
        a.records->checkForChanges();
        s.change();
        heardByA->run("SELECT 1");
        EXPECT_EQ(a.records->checkForChanges(), s.aTold);
        const std::string shown = a.name.value().asString();
        const Truth t = truthAbout(f.other, shown);
        EXPECT_EQ(a.note.value().asString(), t.note) << "on " << shown;
        EXPECT_EQ(a.records->atFirst(), t.atFirst) << "on " << shown;
        EXPECT_EQ(a.records->atLast(), t.atLast) << "on " << shown;
        const RecordSource::Place place = a.records->place();
        EXPECT_EQ(place.position, t.position) << "on " << shown;
        EXPECT_EQ(place.count, t.count) << "on " << shown;
    }
}

// Programs in two teams, each team on the same rows and the same field, post
// edits at once, each keeping its own value where it meets another's: every
// post that went through is on the server once, none is lost or written
// twice. A log of every value written (a trigger of the test's) tells.
TEST(PgRecordsTest, ManyProgramsPostingTheSameRowsAtOnceLoseNoEditAndWriteNoneTwice) {
    PgFixture f;
    constexpr int kRows = 6, kTeams = 2, kPerTeam = 3, kEdits = 25;
    f.other.query("CREATE TABLE t (id integer PRIMARY KEY, name text UNIQUE, note text)");
    f.other.query("INSERT INTO t SELECT i, 'n' || i, '' FROM generate_series(1, $1::int) i", {std::to_string(kRows)});
    f.other.query("CREATE TABLE written (note text)");
    f.other.query("CREATE FUNCTION log_note() RETURNS trigger LANGUAGE plpgsql AS "
                  "$$ BEGIN INSERT INTO written VALUES (NEW.note); RETURN NULL; END $$");
    f.other.query("CREATE TRIGGER log_note AFTER UPDATE ON t FOR EACH ROW EXECUTE FUNCTION log_note()");
    const std::string conninfo = f.server.conninfo(f.db);
    // Each program a process of its own, as the engine runs one form on one
    // thread; it writes each value it posted, then any failure, to its file.
    const std::string dir = f.server.dir();
    auto file = [&](int p) { return dir + "/program-" + std::to_string(p); };
    std::vector<pid_t> programs;
    for (int p = 0; p < kTeams * kPerTeam; ++p) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid > 0) {
            programs.push_back(pid);
            continue;
        }
        std::ofstream log(file(p));
        try {
            PgRecords program(conninfo);
            // Where this user meets another's value in the same field, it keeps its own.
            program.records->setPrompts({[](auto, auto, auto) { return Answer::Yes; }, [](auto, auto) { return Answer::Yes; }});
            program.records->edit();
            const int team = p % kTeams;
            for (int e = 0; e < kEdits; ++e) {
                // Team 0 walks the rows from the first, team 1 from the last: the teams meet too.
                const long long n = team == 0 ? e % kRows + 1 : kRows - e % kRows;
                if (!program.records->goTo(n)) throw std::runtime_error("no record " + std::to_string(n));
                const std::string value = "p" + std::to_string(p) + "-" + std::to_string(e);
                program.note.setProperty("value", Value(value));
                program.records->fieldEdited(program.note);
                // A post refused (another user kept changing the row) is said and
                // its edit given up here, so that no later move posts it.
                if (program.records->action(RecordAction::Unlock)) log << value << "\n";
                else program.records->action(RecordAction::Cancel);
                program.records->checkForChanges();
            }
        } catch (const std::exception& e) {
            log << "! " << e.what() << "\n";
        }
        log.close();
        _exit(0);
    }
    for (pid_t pid : programs) {
        int status = 0;
        waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::size_t posts = 0;
    for (int p = 0; p < kTeams * kPerTeam; ++p) {
        std::ifstream in(file(p));
        for (std::string v; std::getline(in, v);) {
            if (v.starts_with("! ")) {
                ADD_FAILURE() << "program " << p << ": " << v.substr(2);
                continue;
            }
            ++posts;
            EXPECT_EQ(*f.other.query("SELECT count(*) FROM written WHERE note = $1", {v}).text(0, 0), "1") << v;
        }
    }
    EXPECT_GT(posts, 0u);
    EXPECT_EQ(f.other.query("SELECT count(*) FROM written").integer(0, 0), static_cast<long long>(posts))
        << "a value was written that no post reported";
}

}  // namespace
}  // namespace tabulon
