// A server's address and its password, from the outside: a form file never
// reaches a server, a password never shows in what the program prints or in
// its command line, and names from a file or a database never break a line.

#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "data/testing/pg_server.h"
#include "engine/value.h"
#include "form/form_file.h"
#include "form/testing/catalogue_fixture.h"

namespace tabulon {
namespace {

using testing::PgServer;
using testing::TempDir;

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(EscapedMessagesTest, ControlCharactersNeverStartALineOfTheirOwn) {
    EXPECT_EQ(escapeControls("a\nb.tform:1:1: forged\r\t\x01\x7f"), "a\\nb.tform:1:1: forged\\r\\t\\x01\\x7f");
    EXPECT_EQ(escapeControls("Ünï \xc2\x85 \xe2\x80\xa8 ok"), "Ünï \\u0085 \\u2028 ok");
    // The TOML reader's own message quotes the text it met, a line break and all.
    try {
        parseFormFile("size = [t\n'", "f.tform");
        ADD_FAILURE() << "read";
    } catch (const FormFileError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find('\n'), std::string::npos) << what;
        EXPECT_TRUE(what.starts_with("f.tform:1:")) << what;
    }
    // So does a name the file gives, and the file's own name.
    try {
        parseFormFile("title = \"t\"\nsize = [100, 100]\nbogus\n = 1\n", "evil\nname.tform");
        ADD_FAILURE() << "read";
    } catch (const FormFileError& e) {
        EXPECT_EQ(std::string(e.what()).find('\n'), std::string::npos) << e.what();
    }
}

}  // namespace
}  // namespace tabulon

#ifdef TABULON_PROGRAM

namespace tabulon {
namespace {

struct Ran {
    int status = -1;
    std::string out, err, cmdline;
};

// Runs the program on a script given through a pipe, reading its command
// line from /proc while it waits for the script.
Ran runProgram(const std::vector<std::string>& args, const std::string& script, const TempDir& dir) {
    Ran r;
    int in[2];
    if (pipe(in) != 0) throw std::runtime_error("cannot make a pipe");
    const std::string out = dir.file("out"), err = dir.file("err");
    std::vector<std::string> argv = {TABULON_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back("--script");
    argv.push_back("-");
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(in[0], 0);
        close(in[1]);
        const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600), e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        dup2(o, 1);
        dup2(e, 2);
        execv(raw[0], raw.data());
        _exit(127);
    }
    close(in[0]);
    // A program that refused to start has closed its end already.
    signal(SIGPIPE, SIG_IGN);
    // The program reads its options and opens the form before it reads the script.
    usleep(700'000);
    r.cmdline = slurp("/proc/" + std::to_string(pid) + "/cmdline");
    if (write(in[1], script.data(), script.size()) < 0) {
        // Refused before reading it: the status says so.
    }
    close(in[1]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
}

// A password with the characters URIs and connection strings treat apart.
constexpr const char* kOddUser = "tabulon_odd";
constexpr const char* kOddPassword = "Sek%@r1t%00";
constexpr const char* kOddPasswordInUri = "Sek%25%40r1t%2500";  // percent-encoded
const char* const kPieces[] = {"Sek", "r1t", "%25%40", "%2500"};

TEST(ServerSecretsProgramTest, APasswordNeverShowsInOutputOrTheCommandLine) {
    PgServer& server = PgServer::shared();
    const std::string db = server.newDatabase();
    {
        PgConnection admin(server.conninfo(db));
        admin.script("DO $$ BEGIN IF NOT EXISTS (SELECT 1 FROM pg_roles WHERE rolname = 'tabulon_odd') THEN "
                     "CREATE ROLE tabulon_odd LOGIN PASSWORD 'Sek%@r1t%00'; END IF; END $$;"
                     "CREATE TABLE birds (id int PRIMARY KEY, name text); INSERT INTO birds VALUES (1, 'wren');"
                     "GRANT ALL ON birds TO tabulon_odd");
    }
    // This user logs in with its password only.
    std::ofstream(server.dir() + "/data/pg_hba.conf", std::ios::trunc)
        << "local all " << PgServer::kPasswordUser << " scram-sha-256\nlocal all " << kOddUser
        << " scram-sha-256\nlocal all all trust\n";
    PgConnection(server.conninfo("postgres")).query("SELECT pg_reload_conf()");
    const std::string host = server.dir();
    std::string hostInUri;
    for (char c : host) hostInUri += c == '/' ? std::string("%2F") : std::string(1, c);
    const std::string uri = std::string("postgresql://") + kOddUser + ":" + kOddPasswordInUri + "@" + hostInUri + "/" + db;
    const std::string conninfo = "host=" + host + " dbname=" + db + " user=" + kOddUser + " password='" + kOddPassword + "'";
    TempDir dir;
    struct Case {
        const char* name;
        std::vector<std::string> args;
        int status;
        std::string says;  // on standard error, or in the transcript when it opens
    };
    const Case cases[] = {
        {"a URI", {"--database", uri, "--table", "birds"}, 0, "name.value = \"wren\""},
        {"a URI, as --database=", {"--database=" + uri, "--table", "birds"}, 0, "name.value = \"wren\""},
        {"a connection string", {"--database", conninfo, "--table", "birds"}, 0, "name.value = \"wren\""},
        {"a wrong password", {"--database", conninfo.substr(0, conninfo.size() - 1) + "x'", "--table", "birds"}, 2,
         "password authentication failed"},
        {"a NUL in the URI's password",
         {"--database", std::string("postgresql://") + kOddUser + ":Sek%00r1t@" + hostInUri + "/" + db, "--table", "birds"}, 2,
         "tabulon-samples: "},
        {"a connection string libpq cannot read", {"--database", "host=" + host + " password='" + kOddPassword, "--table", "birds"},
         2, "cannot be read"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Ran r = runProgram(c.args, "show name.value\n", dir);
        EXPECT_EQ(r.status, c.status) << r.err;
        EXPECT_NE((c.status ? r.err : r.out).find(c.says), std::string::npos) << r.out << r.err;
        if (c.status) EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        for (const char* piece : kPieces) {
            EXPECT_EQ(r.err.find(piece), std::string::npos) << piece << " in: " << r.err;
            EXPECT_EQ(r.out.find(piece), std::string::npos) << piece << " in: " << r.out;
            EXPECT_EQ(r.cmdline.find(piece), std::string::npos) << piece << " in the command line";
        }
        // A program that refused has ended before its command line could be read.
        if (c.status == 0) EXPECT_NE(r.cmdline.find("--table"), std::string::npos) << "the command line was not read";
    }
    // From the environment, the command line never held it.
    setenv("TABULON_TEST_DB", uri.c_str(), 1);
    const Ran env = runProgram({"--database-env", "TABULON_TEST_DB", "--table", "birds"}, "show name.value\n", dir);
    unsetenv("TABULON_TEST_DB");
    EXPECT_EQ(env.status, 0) << env.err;
    EXPECT_NE(env.out.find("\"wren\""), std::string::npos) << env.out;
    const Ran unset = runProgram({"--database-env", "TABULON_NO_SUCH_VARIABLE", "--table", "birds"}, "", dir);
    EXPECT_EQ(unset.status, 2);
    EXPECT_EQ(unset.err, "tabulon-samples: --database-env TABULON_NO_SUCH_VARIABLE: the environment has no TABULON_NO_SUCH_VARIABLE\n");
}

// A form file someone sent names a server: refused at its place in the file,
// and nothing connects (a socket where the server's would be hears nothing).
TEST(ServerSecretsProgramTest, AFormFileNeverReachesAServer) {
    TempDir dir;
    const std::string socketPath = dir.file(".s.PGSQL.5432");
    const int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    ASSERT_LT(socketPath.size(), sizeof addr.sun_path);
    std::copy(socketPath.begin(), socketPath.end(), addr.sun_path);
    ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    ASSERT_EQ(listen(listener, 4), 0);
    const std::string targets[] = {"host=" + dir.path.string() + " dbname=x",
                                   "postgresql://u@" + dir.path.string() + "/x"};
    for (const std::string& target : targets) {
        SCOPED_TRACE(target);
        std::ofstream(dir.file("sent.tform"), std::ios::trunc)
            << "title = \"Sent\"\nsize = [3000, 1000]\ndatabase = " << quoteText(target)
            << "\nobjects = [\n  { kind = \"field\", at = [0, 0], size = [1000, 300], bind = \"t.a\" },\n]\n";
        const Ran r = runProgram({dir.file("sent.tform")}, "", dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, dir.file("sent.tform") + ":3:12: database names an SQLite file; a PostgreSQL server is reached only with --database\n");
        pollfd p{listener, POLLIN, 0};
        EXPECT_EQ(poll(&p, 1, 0), 0) << "the program connected";
    }
    close(listener);
}

}  // namespace
}  // namespace tabulon

#endif
