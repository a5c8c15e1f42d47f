// The connection layer over libpq, on the private PostgreSQL server the tests
// start themselves: what is taken for a server, what a failed connection
// says (never the password), and values through bound parameters.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "data/postgresql.h"
#include "data/testing/pg_server.h"
#include "data/testing/sqlite_peer.h"

namespace tabulon {
namespace {

using testing::PgServer;

// Both settings are read back over a connection, so the test sees what the running server took up
// and not what its start asked for; the user it runs as is looked up from outside, in the file
// system.
TEST(PostgresServerTest, RunsUnprivilegedOnAUnixSocketOnly) {
    PgServer& server = PgServer::shared();
    PgConnection c(server.conninfo("postgres"));
    // With an empty listen_addresses PostgreSQL opens no TCP socket, which leaves the Unix socket
    // as the way in.
    EXPECT_EQ(c.query("SELECT current_setting('listen_addresses')").text(0, 0), "");
    EXPECT_EQ(c.query("SELECT current_setting('unix_socket_directories')").text(0, 0), server.dir());
    struct stat st{};
    // The server writes this file itself, so the file's owner is the user it runs as. The check
    // must stop the test on failure: st starts as zeros, and a uid of 0 would then read as root.
    ASSERT_EQ(stat((server.dir() + "/data/postmaster.pid").c_str(), &st), 0);
    EXPECT_NE(st.st_uid, 0u) << "the server runs as root";
}

TEST(PostgresConnectionTest, TellsTargetsFromFiles) {
    testing::TempDir dir;
    // The name alone would pass for a connection string, since host is a keyword libpq knows; it
    // is the file on disk that makes the last but one case false.
    const std::string existing = dir.file("host=x.db");
    { std::ofstream(existing) << ""; }
    struct Case {
        std::string database;
        bool server;
    };
    // The two colour rows belong together: the unknown keyword alone leaves the text a file name,
    // while a password keyword after it makes it a server, although libpq can read neither.
    const Case cases[] = {
        {"postgresql://u@localhost/office", true},
        {"postgres:///office", true},
        {"host=/run/db dbname=office", true},
        {"dbname=office", true},
        {"catalogue.db", false},
        {"/tmp/a=b.db", false},      // not keyword=value pairs libpq knows
        {"colour=blue", false},      // an unknown keyword
        {"host=x password='unclosed", true},  // one libpq cannot read, naming its keywords
        {"colour=blue password=x y", true},
        {existing, false},           // a file that exists is a file
        {"file:catalogue.db", false},
    };
    for (const Case& c : cases) EXPECT_EQ(isPostgresTarget(c.database), c.server) << c.database;
}

TEST(PostgresConnectionTest, AFailedConnectionSaysWhyInOneLineWithoutThePassword) {
    PgServer& server = PgServer::shared();
    // A directory without a socket in it makes the connect itself fail, before any server is
    // asked.
    testing::TempDir empty;
    const std::string pw = PgServer::kPassword;
    struct Case {
        const char* name;
        std::string target;
        std::string says;
    };
    // The rows fail at different stages: no socket to connect to, a password refused (given once
    // as a keyword and once inside a URI), and a database the server does not have.
    const Case cases[] = {
        {"no server", "host=" + empty.path.string() + " dbname=x user=u password=" + pw, "No such file or directory"},
        {"wrong password", server.conninfo("postgres", PgServer::kPasswordUser) + " password=" + pw + "x",
         "password authentication failed for user \"tabulon_pw\""},
        {"wrong password in a URI", server.uri("postgres", std::string(PgServer::kPasswordUser) + ":" + pw + "x"),
         "password authentication failed"},
        {"missing database", server.conninfo("nowhere") + " password=" + pw, "database \"nowhere\" does not exist"},
    };
    for (const Case& c : cases) {
        try {
            PgConnection conn(c.target);
            ADD_FAILURE() << c.name << ": connected";
        } catch (const PgError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(c.says), std::string::npos) << c.name << ": " << m;
            EXPECT_EQ(m.find('\n'), std::string::npos) << c.name << ": " << m;
            // Each target carries the password, or the password with an x after it. The longer one
            // contains the shorter, so this one search finds either of them in a message.
            EXPECT_EQ(m.find(pw), std::string::npos) << c.name << ": " << m;
            // A connection that never came about counts as lost too, even where a server answered
            // and refused it.
            EXPECT_TRUE(e.connectionLost());
        }
    }
    // The right password gets in.
    PgConnection ok(server.conninfo("postgres", PgServer::kPasswordUser) + " password=" + pw);
    // This shows that the refusals above came from the added x and not from a user who cannot log
    // in at all.
    EXPECT_EQ(ok.query("SELECT current_user").text(0, 0), PgServer::kPasswordUser);
    EXPECT_EQ(ok.described().find(pw), std::string::npos);
}

TEST(PostgresConnectionTest, ValuesGoInAsBoundParametersExactly) {
    PgServer& server = PgServer::shared();
    PgConnection c(server.conninfo(server.newDatabase()));
    c.query("CREATE TABLE t (id serial PRIMARY KEY, s text, r double precision)");
    // Pasted into the SQL text, the quote would end the literal and the rest would run as a
    // statement. Bound, it must come back byte for byte, newline and tab included.
    const std::string tricky = "O'Brien\"; DROP TABLE t; --\n\tend";
    // The number goes in as text and the server converts it. It needs all 17 digits: rounded to 15
    // it would come back as 0.3.
    const PgResult in = c.query("INSERT INTO t (s, r) VALUES ($1, $2) RETURNING id",
                                {tricky, std::string("0.30000000000000004")});
    EXPECT_EQ(in.affected(), 1);
    const PgResult out = c.query("SELECT s, r, s IS NULL FROM t WHERE id = $1", {in.text(0, 0)});
    EXPECT_EQ(out.text(0, 0), tricky);
    EXPECT_EQ(out.text(0, 1), "0.30000000000000004");
    // nullopt is bound as NULL, not as an empty string, for which IS NULL would answer "f".
    const PgResult null = c.query("INSERT INTO t (s) VALUES ($1) RETURNING s IS NULL", {std::nullopt});
    EXPECT_EQ(null.text(0, 0), "t");
    try {
        c.query("INSERT INTO t (r) VALUES ($1)", {std::string("not a number")});
        ADD_FAILURE() << "inserted";
    } catch (const PgError& e) {
        // 22P02 is PostgreSQL's code for text that cannot be read as the column's type. The
        // statement fails but the connection stays up, so connectionLost() must tell this from a
        // dead server.
        EXPECT_EQ(e.sqlState(), "22P02");
        EXPECT_FALSE(e.connectionLost());
    }
}

TEST(PostgresConnectionTest, AKilledServerIsALostConnectionAndReconnectGetsBack) {
    PgServer server;  // a server of its own: this test brings it down
    PgConnection c(server.conninfo("postgres"));
    // The connection is already open here, so it is the next query that has to discover the loss.
    server.kill();
    try {
        c.query("SELECT 1");
        ADD_FAILURE() << "the query ran";
    } catch (const PgError& e) {
        EXPECT_TRUE(e.connectionLost()) << e.what();
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos);
    }
    // With the server still down reconnect() throws, and that failed try must leave the object fit
    // for the one that succeeds below.
    EXPECT_THROW(c.reconnect(), PgError);
    server.start();
    c.reconnect();
    EXPECT_EQ(c.query("SELECT 2").text(0, 0), "2");
}

// A server that wants a password nothing gave asks the prompt, once; what
// the user typed connects, and no message ever holds it.
TEST(PostgresConnectionTest, APasswordNothingGaveIsAskedFor) {
    PgServer& server = PgServer::shared();
    const std::string target = server.conninfo("postgres", PgServer::kPasswordUser);
    int asked = 0;
    // The prompt captures this by reference, so assigning to it changes the next reply without
    // setting the prompt again.
    std::optional<std::string> answer;
    PgConnection::setPasswordPrompt([&](const std::string& where) {
        ++asked;
        EXPECT_EQ(where, describeTarget(target));
        return answer;
    });
    // The prompt is shared by all connections and refers to this test's locals. Clearing it in a
    // destructor covers an early exit too; left set, it would be called by later tests after those
    // locals are gone.
    struct Restore {
        ~Restore() { PgConnection::setPasswordPrompt({}); }
    } restore;
    answer = std::string(PgServer::kPassword);
    PgConnection conn(target);
    EXPECT_EQ(conn.query("SELECT current_user").text(0, 0), PgServer::kPasswordUser);
    conn.reconnect();  // with what was typed, not asked again
    EXPECT_EQ(asked, 1);
    const std::string wrong = "typed-Wrong-0ne";
    // Without a reply libpq itself gives up for want of a password; with the wrong one the server
    // refuses. The two messages tell the cases apart.
    for (const std::optional<std::string>& typed : {std::optional<std::string>(), std::optional<std::string>(wrong)}) {
        answer = typed;
        asked = 0;
        try {
            PgConnection refused(target);
            ADD_FAILURE() << "connected";
        } catch (const PgError& e) {
            EXPECT_EQ(std::string(e.what()).find(wrong), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find(typed ? "password authentication failed" : "no password supplied"),
                      std::string::npos)
                << e.what();
        }
        // A refused reply is not followed by a second question within the same attempt.
        EXPECT_EQ(asked, 1);
    }
}

}  // namespace
}  // namespace tabulon
