#pragma once
// A private PostgreSQL 15 server for tests and benchmarks: initdb and pg_ctl
// in a scratch folder, listening on a Unix socket in that folder only (no TCP
// port), stopped and removed when it goes away. The server refuses to run as
// root, so when the tests run as root it runs as the unprivileged user
// "nobody", which owns the scratch folder; otherwise as the user running the
// tests. A watchdog process removes the server should the test process die
// without cleaning up.
//
// With Stats::Statements the server loads pg_stat_statements, which counts
// every statement each database ran (CREATE EXTENSION pg_stat_statements in
// a database to read the counts there). StatementsAndWrites also logs every
// row written where a logical replication slot reads it back
// (pg_create_logical_replication_slot(name, 'test_decoding')).
//
// Users: "tabulon", a superuser that logs in without a password, and
// "tabulon_pw", which needs the password kPassword.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "data/postgresql.h"

namespace tabulon::testing {

class PgServer {
public:
    static constexpr const char* kBinDir = "/usr/lib/postgresql/15/bin";
    static constexpr const char* kPasswordUser = "tabulon_pw";
    static constexpr const char* kPassword = "pw-S3cret-do-not-show";

    enum class Stats { None, Statements, StatementsAndWrites };
    // Starts a server; throws std::runtime_error with one line saying why it cannot.
    explicit PgServer(Stats stats = Stats::None) : m_stats(stats) {
        findUser();
        makeScratch();
        startWatchdog();
        run({std::string(kBinDir) + "/initdb", "-D", data(), "-U", "tabulon", "-A", "trust", "-E", "UTF8",
             "--no-locale", "--no-sync", "--no-instructions"},
            "initdb");
        {
            std::ofstream hba(data() + "/pg_hba.conf", std::ios::trunc);
            hba << "local all " << kPasswordUser << " scram-sha-256\nlocal all all trust\n";
        }
        start();
        PgConnection admin(conninfo("postgres"));
        admin.query(std::string("CREATE ROLE ") + kPasswordUser + " LOGIN PASSWORD '" + kPassword + "'");
    }

    ~PgServer() {
        try {
            if (running()) stop();
        } catch (const std::exception&) {
            // The watchdog brings it down.
        }
        endWatchdog();
    }
    PgServer(const PgServer&) = delete;
    PgServer& operator=(const PgServer&) = delete;

    // One server for the whole test process, started at first use. When it
    // cannot start, every call throws the same one-line reason.
    static PgServer& shared() {
        static std::string error;
        static std::unique_ptr<PgServer> server = [] {
            try {
                return std::make_unique<PgServer>();
            } catch (const std::exception& e) {
                error = e.what();
                return std::unique_ptr<PgServer>();
            }
        }();
        if (!server) throw std::runtime_error(error);
        return *server;
    }

    // A libpq connection string to `db`.
    std::string conninfo(const std::string& db, const std::string& user = "tabulon") const {
        return "host=" + m_dir + " port=" + std::to_string(kPort) + " dbname=" + db + " user=" + user;
    }
    // The same as a postgresql:// URI, the socket folder percent-encoded.
    std::string uri(const std::string& db, const std::string& userInfo = "tabulon") const {
        std::string host;
        for (char c : m_dir) host += c == '/' ? std::string("%2F") : std::string(1, c);
        return "postgresql://" + userInfo + "@" + host + ":" + std::to_string(kPort) + "/" + db;
    }

    // A fresh, empty database for one test.
    std::string newDatabase() {
        static int n = 0;
        const std::string name = "t" + std::to_string(getpid()) + "_" + std::to_string(++n);
        PgConnection(conninfo("postgres")).query("CREATE DATABASE " + name);
        return name;
    }

    // The server goes down at once, as in a crash: every connection breaks.
    void kill() { run({std::string(kBinDir) + "/pg_ctl", "-D", data(), "-m", "immediate", "-w", "stop"}, "pg_ctl stop"); }
    void stop() { run({std::string(kBinDir) + "/pg_ctl", "-D", data(), "-m", "fast", "-w", "stop"}, "pg_ctl stop"); }
    void start() {
        run({std::string(kBinDir) + "/pg_ctl", "-D", data(), "-l", m_dir + "/server.log", "-w", "-t", "60", "-o",
             "-c listen_addresses='' -k " + m_dir + " -p " + std::to_string(kPort) +
                 " -c fsync=off -c shared_buffers=16MB -c max_connections=64" +
                 (m_stats != Stats::None ? " -c shared_preload_libraries=pg_stat_statements" : "") +
                 (m_stats == Stats::StatementsAndWrites ? " -c wal_level=logical" : ""),
             "start"},
            "pg_ctl start");
    }
    bool running() const { return std::filesystem::exists(data() + "/postmaster.pid"); }

    const std::string& dir() const { return m_dir; }

private:
    static constexpr int kPort = 5432;  // names the socket file; no TCP port is opened

    std::string data() const { return m_dir + "/data"; }

    void findUser() {
        if (geteuid() != 0) {
            m_uid = geteuid();
            m_gid = getegid();
            return;
        }
        const passwd* pw = getpwnam("nobody");
        if (!pw) fail("running as root and there is no user \"nobody\" to run the server as");
        m_uid = pw->pw_uid;
        m_gid = pw->pw_gid;
        m_drop = true;
    }

    void makeScratch() {
        // A short path: a Unix socket's path must fit in 107 bytes.
        std::string t = "/tmp/tabulon-pg-XXXXXX";
        if (!mkdtemp(t.data())) fail("cannot make a scratch folder in /tmp");
        m_dir = t;
        if (m_drop && chown(m_dir.c_str(), m_uid, m_gid) != 0) fail("cannot give the scratch folder " + m_dir + " to nobody");
    }

    // A shell that waits for this process to close its end of a pipe (or to
    // die), then brings the server down and removes the folder.
    void startWatchdog() {
        int fds[2];
        if (pipe2(fds, O_CLOEXEC) != 0) fail("cannot make a pipe for the watchdog");
        const std::string script =
            "while read -r _; do :; done; d='" + m_dir + "'; pid=$(head -n1 \"$d/data/postmaster.pid\" 2>/dev/null); "
            "if [ -n \"$pid\" ]; then kill -QUIT \"$pid\" 2>/dev/null; i=0; "
            "while [ -e \"$d/data/postmaster.pid\" ] && [ $i -lt 250 ]; do sleep 0.02; i=$((i+1)); done; fi; "
            "rm -rf \"$d\"";
        const pid_t pid = fork();
        if (pid < 0) fail("cannot start the watchdog");
        if (pid == 0) {
            setsid();
            dup2(fds[0], 0);
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
            execl("/bin/sh", "sh", "-c", script.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(fds[0]);
        m_watchdogPipe = fds[1];
        m_watchdog = pid;
    }

    // Runs a server program as the server's user, its output into a log;
    // fails with the log's last line.
    void run(const std::vector<std::string>& argv, const std::string& what) {
        const std::string log = m_dir + "/" + what.substr(0, what.find(' ')) + ".out";
        // Everything the child needs is made before the fork: it only calls the system.
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        const pid_t pid = fork();
        if (pid < 0) fail("cannot run " + what);
        if (pid == 0) {
            const int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
            if (out >= 0) {
                dup2(out, 1);
                dup2(out, 2);
            }
            if (m_drop) {
                if (out >= 0 && fchown(out, m_uid, m_gid) != 0) _exit(126);
                if (setgroups(0, nullptr) != 0 || setgid(m_gid) != 0 || setuid(m_uid) != 0) _exit(126);
            }
            if (chdir(m_dir.c_str()) != 0) _exit(126);
            static char lc[] = "LC_ALL=C";
            putenv(lc);
            execv(args[0], args.data());
            _exit(127);
        }
        int status = 0;
        while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
        }
        if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
        std::string last;
        std::ifstream in(log);
        for (std::string line; std::getline(in, line);)
            if (!line.empty()) last = line;
        if (WIFEXITED(status) && WEXITSTATUS(status) == 127) last = "cannot run " + argv[0] + " (is postgresql-15 installed?)";
        if (WIFEXITED(status) && WEXITSTATUS(status) == 126) last = "cannot switch to the server's user";
        fail(what + " failed: " + (last.empty() ? "no output" : last));
    }

    // Closing the pipe tells the watchdog to bring the server down and remove the folder.
    void endWatchdog() {
        if (m_watchdogPipe >= 0) close(m_watchdogPipe);
        m_watchdogPipe = -1;
        if (m_watchdog > 0) waitpid(m_watchdog, nullptr, 0);
        m_watchdog = -1;
    }

    [[noreturn]] void fail(const std::string& why) {
        endWatchdog();
        throw std::runtime_error("cannot start the private PostgreSQL server" + (m_dir.empty() ? "" : " in " + m_dir) +
                                 ": " + why);
    }

    Stats m_stats;
    std::string m_dir;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
    bool m_drop = false;
    int m_watchdogPipe = -1;
    pid_t m_watchdog = -1;
};

}  // namespace tabulon::testing
