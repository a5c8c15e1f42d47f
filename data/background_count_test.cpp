// A table counted away from the form: the first record shows at once, N
// comes in through the change socket when the count ends, follows this
// user's inserts and deletes and other users' changes, and a table that
// cannot be counted leaves N failed with its reason while the form works on.

#include <gtest/gtest.h>
#include <poll.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <sstream>

#include "data/record_source.h"
#include "data/sqlite_table.h"
#include "data/testing/scratch_table.h"
#include "data/testing/sqlite_peer.h"
#include "engine/form.h"
#include "engine/script/recording_host.h"

namespace tabulon {
namespace {

using testing::Peer;
using testing::ScratchTable;
using testing::TempDir;

// Holds each count until the test lets it go, and tells how many ran.
struct Gate {
    std::mutex m;
    std::condition_variable cv;
    bool open = false;
    int runs = 0;
    int ended = 0;
    bool deliver = true;  // a count that has counted returns; else it waits, its rows counted
    void let() {
        std::lock_guard l(m);
        open = true;
        cv.notify_all();
    }
    void hold() {
        std::lock_guard l(m);
        open = false;
    }
    // Until let go, or until the count is told to stop.
    void pass(const std::atomic<bool>& stop) {
        std::unique_lock l(m);
        ++runs;
        while (!open && !stop) cv.wait_for(l, std::chrono::milliseconds(5));
    }
    void end() {
        std::unique_lock l(m);
        ++ended;
        cv.notify_all();
        cv.wait(l, [this] { return deliver; });
    }
    void holdDelivery(bool hold) {
        std::lock_guard l(m);
        deliver = !hold;
        cv.notify_all();
    }
    // Waits until `n` counts have ended on the database.
    bool waitEnded(int n) {
        std::unique_lock l(m);
        return cv.wait_for(l, std::chrono::seconds(10), [&] { return ended >= n; });
    }
    int ran() {
        std::lock_guard l(m);
        return runs;
    }
    int endedCount() {
        std::lock_guard l(m);
        return ended;
    }
};

BackgroundCount::Counter heldAt(std::shared_ptr<Gate> gate, BackgroundCount::Counter inner) {
    return [inner = std::move(inner), gate = std::move(gate)](const std::atomic<bool>& stop) {
        gate->pass(stop);
        try {
            const long long n = inner(stop);
            gate->end();
            return n;
        } catch (...) {
            gate->end();
            throw;
        }
    };
}

// The count of the table's rows held at one gate, the count of the rows
// before a record (its place) at another, which stands open unless held.
class HeldCount : public SqliteTable {
public:
    HeldCount(std::shared_ptr<Database> db, std::shared_ptr<Gate> gate, std::shared_ptr<Gate> placeGate)
        : SqliteTable(std::move(db), "T"), m_gate(std::move(gate)), m_placeGate(std::move(placeGate)) {}
    BackgroundCount::Counter counter() override { return heldAt(m_gate, SqliteTable::counter()); }
    BackgroundCount::Counter counterBefore(const Key& key) override {
        return heldAt(m_placeGate, SqliteTable::counterBefore(key));
    }

private:
    std::shared_ptr<Gate> m_gate, m_placeGate;
};

bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

// T(ID, Name) with `rows` rows, a field bound to Name, counted in the background.
struct Counted : ScratchTable {
    std::shared_ptr<Gate> gate = std::make_shared<Gate>();
    std::shared_ptr<Gate> placeGate = std::make_shared<Gate>();
    Object* name = nullptr;
    int told = 0;  // listener calls

    explicit Counted(int rows, Journal journal = Journal::WriteAheadLog)
        : ScratchTable("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT); "
                       "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                           std::to_string(rows) + ") INSERT INTO T SELECT i, 'n' || i FROM n",
                       journal) {
        placeGate->let();
        RecordSource::setCounting(RecordSource::Counting::Background);
        attach(std::make_unique<HeldCount>(db, gate, placeGate));
        RecordSource::setCounting(RecordSource::Counting::Wait);
        records->addOnChange([this] { ++told; });
        bind({"Name"});
        name = &field("Name");
        form->setActive(*name);
    }
    // Lets the count under way end and takes it in as the event loop does,
    // woken by the change socket, until the listeners are told.
    void countEnds() {
        gate->let();
        takeIn();
    }
    void takeIn() {
        const int before = told;
        for (int i = 0; i < 200 && told == before; ++i)
            if (readable(records->changeSocket(), 50)) form->checkDataChanges();
        ASSERT_GT(told, before) << "the count's end was not told through the change socket";
    }
    // Takes counts in until neither the place nor N is being counted.
    void settle() {
        auto counting = [this] {
            const RecordSource::Place p = records->place();
            return p.placed == RecordSource::Count::Counting || p.counted == RecordSource::Count::Counting;
        };
        for (int i = 0; i < 200 && counting(); ++i)
            if (readable(records->changeSocket(), 50)) form->checkDataChanges();
        ASSERT_FALSE(counting()) << "a count's end was not taken in: " << shown();
    }
    // "n of N", each a number, "counting" or "failed".
    std::string shown() {
        const RecordSource::Place p = records->place();
        auto part = [](RecordSource::Count c, long long n) {
            return c == RecordSource::Count::Counted ? std::to_string(n) : c == RecordSource::Count::Counting ? "counting" : "failed";
        };
        return part(p.placed, p.position) + " of " + part(p.counted, p.count);
    }
};

TEST(BackgroundCountTest, TheFirstRecordShowsAtOnceAndNComesInWhenTheCountEnds) {
    Counted t(5000);
    EXPECT_EQ(t.name->value().asString(), "n1");
    EXPECT_EQ(t.shown(), "1 of counting");
    // Moves go on while it counts, the place with them.
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.shown(), "2 of counting");
    t.countEnds();
    EXPECT_EQ(t.shown(), "2 of 5000");
    EXPECT_FALSE(readable(t.records->changeSocket(), 0)) << "the count's end stays told after it was taken";
}

TEST(BackgroundCountTest, NFollowsThisUsersInsertsAndDeletesAndOtherUsersChanges) {
    Counted t(10);
    t.countEnds();
    ASSERT_EQ(t.shown(), "1 of 10");
    const int counts = t.gate->ran();

    // This user's insert and delete move N without a count.
    ASSERT_TRUE(t.records->edit());
    ASSERT_TRUE(t.records->action(RecordAction::Insert));
    t.name->setProperty("value", Value("added"));
    ASSERT_TRUE(t.records->post());
    EXPECT_EQ(t.shown(), "11 of 11");
    ASSERT_TRUE(t.records->action(RecordAction::Delete));
    EXPECT_EQ(t.shown(), "10 of 10");
    EXPECT_EQ(t.gate->ran(), counts) << "an insert or delete of this user's counted the table again";

    // Another user's change is counted again; N meanwhile stays what it was.
    Peer peer(t.file);
    peer.exec("INSERT INTO T (Name) VALUES ('x'), ('y'), ('z')");
    t.gate->hold();
    t.form->checkDataChanges();
    EXPECT_EQ(t.shown(), "10 of 10");
    t.countEnds();
    EXPECT_EQ(t.shown(), "10 of 13");

    // An insert of this user's while a count runs: the count may or may not
    // have seen it (this one counted before it), so it is made again, and N is right.
    peer.exec("DELETE FROM T WHERE Name = 'x'");
    t.gate->holdDelivery(true);
    const int ended = t.gate->endedCount();
    t.form->checkDataChanges();
    ASSERT_TRUE(t.gate->waitEnded(ended + 1));
    ASSERT_TRUE(t.records->action(RecordAction::Insert));
    t.name->setProperty("value", Value("while counting"));
    ASSERT_TRUE(t.records->post());
    const int overtaken = t.gate->ran();
    t.gate->holdDelivery(false);
    t.takeIn();  // told only when a count that was not overtaken ends
    t.settle();  // and the new record's place
    EXPECT_GT(t.gate->ran(), overtaken) << "a count overtaken by this user's insert was not made again";
    EXPECT_EQ(t.shown(), "13 of 13");
    EXPECT_EQ(peer.rows("SELECT count(*) FROM T"), "13");
}

// A file with a rollback journal, locked by another program while it is
// counted: N is failed with the database's reason on the status line, the
// record stays shown, the form works on, and the next change counts it again.
TEST(BackgroundCountTest, ATableThatCannotBeCountedLeavesNFailedWithItsReasonAndTheFormWorks) {
    Counted t(50, Counted::Journal::Rollback);
    Peer peer(t.file);
    peer.exec("BEGIN EXCLUSIVE");
    t.gate->let();
    ASSERT_TRUE(t.gate->waitEnded(1));
    peer.exec("ROLLBACK");
    t.takeIn();
    EXPECT_EQ(t.shown(), "1 of failed");
    const std::string said = t.out.str();
    EXPECT_NE(said.find("status \"The records of T cannot be counted: "), std::string::npos) << said;
    EXPECT_NE(said.find("database is locked"), std::string::npos) << said;
    EXPECT_EQ(t.name->value().asString(), "n1");
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.name->value().asString(), "n2");
    EXPECT_EQ(t.shown(), "2 of failed");
    // Another program's commit is heard, and the table counted again.
    peer.exec("INSERT INTO T (Name) VALUES ('late')");
    t.takeIn();  // the commit
    t.takeIn();  // the count
    EXPECT_EQ(t.shown(), "2 of 51");
}

// The place of a record a Find moved to is counted away from the form: it
// shows as counting, the moves made meanwhile are kept, and where a move
// knows its place (Go To, First, Last) nothing is counted.
TEST(BackgroundCountTest, ThePlaceAfterAFindIsCountedAwayFromTheFormWithTheMovesMadeMeanwhile) {
    const int rows = 5000, target = 4000;  // the row of ID i holds "n" + i, in the walk's place i
    Counted t(rows);
    t.countEnds();
    const std::string ofN = " of " + std::to_string(rows);
    ASSERT_EQ(t.shown(), "1" + ofN);

    t.placeGate->hold();
    Search s;
    s.text = "n" + std::to_string(target);
    ASSERT_EQ(t.records->find(s), RecordSource::Found::Next);
    EXPECT_EQ(t.name->value().asString(), s.text);
    EXPECT_EQ(t.shown(), "counting" + ofN);
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    ASSERT_TRUE(t.records->action(RecordAction::Prior));
    EXPECT_EQ(t.shown(), "counting" + ofN);
    t.placeGate->let();
    t.takeIn();
    EXPECT_EQ(t.name->value().asString(), "n" + std::to_string(target + 1));
    EXPECT_EQ(t.shown(), std::to_string(target + 1) + ofN);

    // A Find under way when another begins: only the last one's place stands.
    t.placeGate->hold();
    ASSERT_EQ(t.records->find(s), RecordSource::Found::Wrapped);
    s.text = "n17";
    ASSERT_EQ(t.records->find(s), RecordSource::Found::Wrapped);
    t.placeGate->let();
    t.settle();
    EXPECT_EQ(t.shown(), "17" + ofN);

    t.placeGate->hold();
    const int counted = t.placeGate->ran();
    const struct {
        const char* move;
        std::function<bool(RecordSource&)> run;
        int place;
    } known[] = {
        {"Go To", [](RecordSource& r) { return r.goTo(1234); }, 1234},
        {"Last", [](RecordSource& r) { return r.moveToEnd(RecordSource::Towards::Last); }, rows},
        {"First", [](RecordSource& r) { return r.moveToEnd(RecordSource::Towards::First); }, 1},
    };
    for (const auto& k : known) {
        ASSERT_TRUE(k.run(*t.records)) << k.move;
        EXPECT_EQ(t.name->value().asString(), "n" + std::to_string(k.place)) << k.move;
        EXPECT_EQ(t.shown(), std::to_string(k.place) + ofN) << k.move;
    }
    EXPECT_EQ(t.placeGate->ran(), counted) << "a move that knows its place counted it";
}

// A place that cannot be counted (a file with a rollback journal another
// program locked) shows as failed with the reason on the status line; moves
// go on, and a move that knows its place gives it back.
TEST(BackgroundCountTest, APlaceThatCannotBeCountedShowsAsFailedAndTheFormWorks) {
    const int rows = 50;
    Counted t(rows, Counted::Journal::Rollback);
    t.countEnds();
    t.placeGate->hold();
    Search s;
    s.text = "n20";
    ASSERT_EQ(t.records->find(s), RecordSource::Found::Next);
    ASSERT_EQ(t.shown(), "counting of " + std::to_string(rows));
    Peer peer(t.file);
    peer.exec("BEGIN EXCLUSIVE");
    const int ended = t.placeGate->endedCount();
    t.placeGate->let();
    ASSERT_TRUE(t.placeGate->waitEnded(ended + 1));
    peer.exec("ROLLBACK");
    t.takeIn();
    EXPECT_EQ(t.shown(), "failed of " + std::to_string(rows));
    const std::string said = t.out.str();
    EXPECT_NE(said.find("status \"The place of the record in T cannot be counted: "), std::string::npos) << said;
    EXPECT_NE(said.find("database is locked"), std::string::npos) << said;
    ASSERT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.name->value().asString(), "n21");
    ASSERT_TRUE(t.records->goTo(30));
    EXPECT_EQ(t.shown(), "30 of " + std::to_string(rows));
}

}  // namespace
}  // namespace tabulon
