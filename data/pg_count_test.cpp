// A table on the private PostgreSQL server counted away from the form, as
// the window has it: N and the place after a Find or another user's insert
// are counted on connections of the counting threads' own, the form's moves
// go on meanwhile and its own connection counts nothing, and a count that
// fails leaves N failed with its reason (never the password) while the form
// works on.

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <sstream>
#include <thread>

#include "data/pg_backend.h"
#include "data/record_source.h"
#include "data/testing/pg_server.h"
#include "engine/form.h"
#include "engine/script/recording_host.h"

namespace tabulon {
namespace {

using testing::PgServer;

// Holds every count until let go (or told to stop), and tells how many began.
struct Gate {
    std::atomic<bool> open{false};
    std::atomic<int> runs{0};
};

BackgroundCount::Counter heldAt(std::shared_ptr<Gate> gate, BackgroundCount::Counter inner) {
    return [inner = std::move(inner), gate = std::move(gate)](const std::atomic<bool>& stop) {
        ++gate->runs;
        while (!gate->open && !stop) std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // A count told to stop while held never reaches the server.
        if (stop) throw DataError("stopped");
        return inner(stop);
    };
}

class HeldPgCount : public PgBackend {
public:
    HeldPgCount(std::shared_ptr<PgConnection> db, std::shared_ptr<Gate> gate)
        : PgBackend(std::move(db), "t"), m_gate(std::move(gate)) {}
    BackgroundCount::Counter counter() override { return heldAt(m_gate, PgBackend::counter()); }
    BackgroundCount::Counter counterBefore(const Key& key) override {
        return heldAt(m_gate, PgBackend::counterBefore(key));
    }

private:
    std::shared_ptr<Gate> m_gate;
};

bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// The server's table t(id, name) of `rows` rows, id i holding "n" + i, with
// a field bound to name, on a record source that counts in the background.
struct CountedAway {
    std::ostringstream out;
    RecordingHost host{out};
    Form form{host, "t", 6000, 3000};
    Object& name = form.page().add(Kind::Field, "Name", {100, 100, 2000, 300});
    RecordSource* records = nullptr;

    CountedAway(PgConnection& owner, const std::string& conninfo, int rows, std::shared_ptr<Gate> gate = {}) {
        owner.query("CREATE TABLE t (id integer PRIMARY KEY, name text)");
        owner.query("INSERT INTO t SELECT i, 'n' || i FROM generate_series(1, " + std::to_string(rows) + ") i");
        auto db = std::make_shared<PgConnection>(conninfo);
        std::unique_ptr<TableBackend> backend;
        if (gate)
            backend = std::make_unique<HeldPgCount>(db, gate);
        else
            backend = std::make_unique<PgBackend>(db, "t");
        RecordSource::setCounting(RecordSource::Counting::Background);
        records = &form.addRecordCursor(std::make_unique<RecordSource>(std::move(backend)));
        RecordSource::setCounting(RecordSource::Counting::Wait);
        records->bind(name, "name");
        records->showFirst();
    }
    // "n of N", each a number, "counting" or "failed".
    std::string shown() {
        const RecordSource::Place p = records->place();
        auto part = [](RecordSource::Count c, long long n) {
            return c == RecordSource::Count::Counted ? std::to_string(n) : c == RecordSource::Count::Counting ? "counting" : "failed";
        };
        return part(p.placed, p.position) + " of " + part(p.counted, p.count);
    }
    // Takes in what the change socket tells, as the event loop does, until `done`.
    template <class Done>
    bool takeInUntil(Done done) {
        for (int i = 0; i < 200 && !done(); ++i)
            if (readable(records->changeSocket(), 50)) records->checkForChanges();
        return done();
    }
    // Until what is shown is `expected`; N after another user's change
    // stays as it was until its count is taken in.
    bool shows(const std::string& expected) {
        return takeInUntil([&] { return shown() == expected; });
    }
    bool settled() {
        return takeInUntil([this] {
            const RecordSource::Place p = records->place();
            return p.placed != RecordSource::Count::Counting && p.counted != RecordSource::Count::Counting;
        });
    }
};

// What the server holds: the place of the row named `name` and the count.
std::string truthAbout(PgConnection& c, const std::string& name) {
    const PgResult r = c.query(
        "SELECT (SELECT count(*) FROM t WHERE id < me.id) + 1, (SELECT count(*) FROM t) FROM t me WHERE me.name = $1",
        {name});
    if (r.rows() != 1) return "(no such row: " + name + ")";
    return std::to_string(r.integer(0, 0)) + " of " + std::to_string(r.integer(0, 1));
}

// The statements this database's connections ran that count rows, apart
// from the test's own reading of the server's figures.
std::string countsRun(PgConnection& c) {
    return *c.query("SELECT coalesce(string_agg(query, ' | '), '') FROM pg_stat_statements WHERE dbid = "
                    "(SELECT oid FROM pg_database WHERE datname = current_database()) AND query ILIKE '%count(%' "
                    "AND query NOT ILIKE '%pg_stat_statements%'")
                .text(0, 0);
}

// Counts held under way do not hold up the form's moves; another program's
// insert is heard and counted again, and the place after a Find too, each on
// a connection of the count's own: the form's connection runs no count.
TEST(PgCountTest, CountsUnderWayHoldNoMoveUpAndAnotherProgramsInsertIsCounted) {
    PgServer server(PgServer::Stats::Statements);  // of its own: it counts the statements run
    const std::string db = server.newDatabase();
    PgConnection other(server.conninfo(db));
    other.query("CREATE EXTENSION pg_stat_statements");
    const int rows = 1000;
    auto gate = std::make_shared<Gate>();
    CountedAway t(other, server.conninfo(db), rows, gate);
    EXPECT_EQ(t.name.value().asString(), "n1");
    EXPECT_EQ(t.shown(), "1 of counting");
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.name.value().asString(), "n2");
    EXPECT_EQ(t.shown(), "2 of counting");
    gate->open = true;
    ASSERT_TRUE(t.settled()) << t.shown();
    EXPECT_EQ(t.shown(), truthAbout(other, "n2"));

    // Another program's insert before the record: heard, counted again
    // while the form moves on, the old figures shown meanwhile.
    gate->open = false;
    other.query("SELECT pg_stat_statements_reset()");
    const int began = gate->runs;
    other.query("INSERT INTO t VALUES (-1, 'm1'), (-2, 'm2'), (-3, 'm3')");
    ASSERT_TRUE(t.takeInUntil([&] { return gate->runs > began; })) << "another program's insert was not counted again";
    EXPECT_EQ(t.shown(), "2 of " + std::to_string(rows));
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.name.value().asString(), "n3");
    EXPECT_EQ(t.shown(), "3 of " + std::to_string(rows));

    // A Find's place is counted away as well.
    Search s;
    s.text = "n" + std::to_string(rows / 2);
    ASSERT_EQ(t.records->find(s), RecordSource::Found::Next);
    EXPECT_EQ(t.name.value().asString(), s.text);
    EXPECT_EQ(t.shown(), "counting of " + std::to_string(rows));
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(countsRun(other), "") << "the form's own connection counted while the counts were held";

    gate->open = true;
    const std::string truth = truthAbout(other, "n" + std::to_string(rows / 2 + 1));
    EXPECT_TRUE(t.shows(truth)) << t.shown() << ", not " << truth;
}

// A count whose connection the server refuses leaves N failed with the
// reason on the status line, never the password; the form works on, and
// the next change heard counts again.
TEST(PgCountTest, ACountThatFailsLeavesNFailedWithItsReasonAndTheFormWorks) {
    PgServer& server = PgServer::shared();
    static int n = 0;
    const std::string db = "count_fails_" + std::to_string(getpid()) + "_" + std::to_string(++n);
    PgConnection admin(server.conninfo("postgres"));
    admin.query("CREATE DATABASE " + db + " OWNER " + PgServer::kPasswordUser);
    const std::string pw = PgServer::kPassword;
    const std::string conninfo = server.conninfo(db, PgServer::kPasswordUser) + " password=" + pw;
    PgConnection owner(conninfo);
    const int rows = 50;
    CountedAway t(owner, conninfo, rows);
    ASSERT_TRUE(t.settled()) << t.shown();
    ASSERT_EQ(t.shown(), "1 of " + std::to_string(rows));

    admin.query("ALTER DATABASE " + db + " WITH ALLOW_CONNECTIONS false");
    owner.query("INSERT INTO t VALUES (0, 'n0')");
    const bool failed = t.takeInUntil([&] { return t.records->place().counted == RecordSource::Count::Failed; });
    admin.query("ALTER DATABASE " + db + " WITH ALLOW_CONNECTIONS true");
    ASSERT_TRUE(failed) << t.shown();
    const std::string said = t.out.str();
    EXPECT_NE(said.find("status \"The records of t cannot be counted: "), std::string::npos) << said;
    EXPECT_NE(said.find("not currently accepting connections"), std::string::npos) << said;
    EXPECT_EQ(said.find(pw), std::string::npos) << said;
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.name.value().asString(), "n2");

    owner.query("INSERT INTO t VALUES (" + std::to_string(rows + 1) + ", 'late')");
    ASSERT_TRUE(t.takeInUntil([&] { return t.records->place().counted == RecordSource::Count::Counted; }))
        << t.shown();
    const std::string truth = truthAbout(owner, "n2");
    EXPECT_TRUE(t.shows(truth)) << t.shown() << ", not " << truth;
}

}  // namespace
}  // namespace tabulon
