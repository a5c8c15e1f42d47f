// Other users' commits to an SQLite file are heard through the watch on the
// file and its log, in each journal mode, and a table only read is silent.

#include <gtest/gtest.h>
#include <poll.h>

#include "data/file_watch.h"
#include "data/sqlite_table.h"
#include "data/testing/sqlite_peer.h"

namespace tabulon {
namespace {

using testing::Peer;
using testing::TempDir;

// Whether the descriptor becomes readable within `ms`.
bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    const int n = ::poll(&p, 1, ms);
    if (n < 0) ADD_FAILURE() << "poll failed";
    return n == 1;
}

TEST(FileWatchTest, AnotherConnectionsCommitIsHeardAndReadingIsSilent) {
    for (const bool writeAheadLog : {true, false}) {
        SCOPED_TRACE(writeAheadLog ? "write-ahead log" : "rollback journal");
        TempDir dir;
        const std::string file = dir.file("t.db");
        auto db = Database::open(file, Database::IfMissing::Create);
        if (writeAheadLog) db->useWriteAheadLog();
        db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY, v TEXT)");
        db->exec("INSERT INTO t VALUES (1, 'a')");
        SqliteTable table(db, "t");
        const int fd = table.changeSocket();
        ASSERT_GE(fd, 0) << "a local file is watched, not asked";
        table.takeChanged();

        // Reading wakes nobody.
        EXPECT_EQ(table.count(), 1);
        EXPECT_TRUE(table.row(TableBackend::Towards::First, nullptr));
        EXPECT_FALSE(readable(fd, 100));

        Peer other(file);
        other.exec("INSERT INTO t VALUES (2, 'b')");
        ASSERT_TRUE(readable(fd, 2000)) << "the commit was not heard";
        EXPECT_TRUE(table.takeChanged());
        EXPECT_FALSE(readable(fd, 0)) << "what was heard is taken in";

        // A second commit after the first was taken in is heard again.
        other.exec("UPDATE t SET v = 'c' WHERE id = 1");
        ASSERT_TRUE(readable(fd, 2000));
        EXPECT_TRUE(table.takeChanged());

        // This connection's own write wakes the loop, but is no other user's change.
        db->exec("UPDATE t SET v = 'd' WHERE id = 1");
        readable(fd, 100);
        EXPECT_FALSE(table.takeChanged());
    }
}

TEST(FileWatchTest, ALogMadeAfterTheWatchBeganIsWatchedToo) {
    TempDir dir;
    const std::string file = dir.file("t.db");
    auto db = Database::open(file, Database::IfMissing::Create);
    db->exec("CREATE TABLE t (id INTEGER PRIMARY KEY)");
    SqliteTable table(db, "t");
    const int fd = table.changeSocket();
    ASSERT_GE(fd, 0);
    // Another program turns the file over to a write-ahead log while it is watched.
    Peer other(file);
    other.exec("PRAGMA journal_mode=WAL");
    readable(fd, 200);
    table.takeChanged();
    for (int i = 1; i <= 3; ++i) {
        other.exec("INSERT INTO t VALUES (" + std::to_string(i) + ")");
        ASSERT_TRUE(readable(fd, 2000)) << "commit " << i;
        EXPECT_TRUE(table.takeChanged()) << "commit " << i;
    }
}

}  // namespace
}  // namespace tabulon
