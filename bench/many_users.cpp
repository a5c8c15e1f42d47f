// Many programs on one table at once, measured from outside: each program a
// process of its own with the form's record cursor on a table of kRows rows,
// in teams that edit the same rows and the same field. Each program posts its
// edits one after another, moves Next after each, and takes in other users'
// changes after every action, as the window's live refresh does, its
// "Record n of N" following every change. Prints the
// median and 95th percentile of a post and of a move, the statements the
// programs sent for each post and each move and the transactions they made
// (pg_stat_statements, which counts the programs' statements only, not the
// server's own work of handing out notices), and the CPU its processes used (utime + stime of the postmaster and every
// child of it, from /proc), and the posts refused because another user kept
// changing the row. Then it checks that every post a program reported is
// on the database exactly once and that nothing else was written: on
// PostgreSQL from the server's own log of the rows written (logical
// decoding), on SQLite from a trigger's log.
//
// Usage: many_users [postgresql|sqlite] [PROGRAMS] [EDITS] [TEAM]
// (default: postgresql 50 200 5; TEAM 1: every program on rows of its own)

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/data_connection.h"
#include "data/record_source.h"
#include "data/testing/pg_server.h"
#include "engine/form.h"
#include "engine/script/recording_host.h"

using namespace tabulon;

namespace {

constexpr int kRows = 10'000;
int kTeamSize = 5;               // programs on the same rows and field
constexpr int kRowsPerTeam = 10;  // each team walks its own ten rows round and round

using Clock = std::chrono::steady_clock;

// One program: the table's Note field, edited and posted, then Next.
int runProgram(const std::string& database, int program, int edits, int startFd, const std::string& out) {
    std::ostringstream transcript;
    RecordingHost host{transcript};
    Form form{host, "t", 6000, 3000};
    Object& name = form.page().add(Kind::Field, "Name", {100, 100, 2000, 300});
    Object& note = form.page().add(Kind::Field, "Note", {100, 500, 2000, 300});
    RecordSource records(DataConnection::open(database)->table("t"));
    records.bind(name, "name");
    records.bind(note, "note");
    records.showFirst();
    // "Record n of N" follows every change, as the form's position text does.
    records.addOnChange([&records] { records.place(); });
    // Where this user meets another's value in the same field, it keeps its own.
    records.setPrompts({[](auto, auto, auto) { return Answer::Yes; }, [](auto, auto) { return Answer::Yes; }});
    records.edit();
    const long long first = (program / kTeamSize) * kRowsPerTeam % kRows + 1;
    char go;
    if (read(startFd, &go, 1) < 0) return 1;  // every program starts at once
    if (!records.goTo(first)) return 1;
    std::ofstream log(out);
    int refused = 0;
    for (int e = 0; e < edits; ++e) {
        note.setProperty("value", Value("p" + std::to_string(program) + "-" + std::to_string(e)));
        records.fieldEdited(note);
        auto t0 = Clock::now();
        const std::string posted = note.value().asString();
        const bool done = records.action(RecordAction::Unlock);
        if (!done) {
            ++refused;
            records.action(RecordAction::Cancel);
        }
        const double post = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        records.checkForChanges();
        t0 = Clock::now();
        // Round the team's rows: Next, and from the last of them back to the first.
        const bool back = (e + 1) % kRowsPerTeam == 0;
        const bool moved = back ? records.goTo(first) : records.action(RecordAction::Next);
        const double move = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        records.checkForChanges();
        if (!moved) return 1;
        log << post << " " << (back ? -1 : move) << " " << (done ? posted : "-") << "\n";
    }
    log << "refused " << refused << " -\n";
    return log.good() ? 0 : 1;
}

double percentile(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<std::size_t>(static_cast<double>(v.size()) * p))];
}

// CPU seconds of a process, of every process whose parent it is, and of those
// of them that ended.
double cpuOfTree(pid_t root) {
    double ticks = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename();
        if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // The fields after the command's closing parenthesis: state, ppid, ... utime (14th), stime (15th).
        std::istringstream rest(line.substr(line.rfind(')') + 2));
        std::vector<std::string> f(15);
        for (std::string& x : f) rest >> x;
        if (std::stoi(pid) != root && std::stoi(f[1]) != root) continue;
        ticks += std::stod(f[11]) + std::stod(f[12]);
        // The root's children that ended and were waited for: the server's ended sessions.
        if (std::stoi(pid) == root) ticks += std::stod(f[13]) + std::stod(f[14]);
    }
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
}

// What the programs sent, from pg_stat_statements since its last reset: each
// kind of statement with its calls, the benchmark's own left out.
struct SentStatement {
    std::string text;
    long long calls;
};

std::vector<SentStatement> statements(const std::string& conninfo) {
    PgConnection c(conninfo);
    const PgResult r = c.query(
        "SELECT query, calls FROM pg_stat_statements WHERE dbid = (SELECT oid FROM pg_database WHERE datname = "
        "current_database()) AND query NOT LIKE '%pg_stat_statements%' ORDER BY calls DESC");
    // The programs connected before the count began: settings made since are this connection's own.
    const auto own = [](const std::string& q) { return q.starts_with("SET ") || q.starts_with("set client_encoding"); };
    std::vector<SentStatement> out;
    for (int i = 0; i < r.rows(); ++i)
        if (!own(*r.text(i, 0))) out.push_back({*r.text(i, 0), r.integer(i, 1)});
    return out;
}

// A statement's text cut short for one line: what it does, not the columns it names.
std::string shortly(std::string text) {
    for (char& ch : text)
        if (ch == '\n') ch = ' ';
    if (text.starts_with("WITH tabulon_written AS (UPDATE")) return "UPDATE of one row, with its notice naming it";
    // A read of a row with its neighbourhood: the row it reads, and whether it counts.
    if (const auto inner = text.find(" FROM (SELECT "); inner != std::string::npos) {
        const auto where = text.find(" WHERE ", inner), counted = text.find("count(*)");
        return std::string(counted == std::string::npos ? "row and neighbours" : "row, neighbours and count") +
               (where == std::string::npos ? text.substr(text.find(" ORDER BY ", inner)) : text.substr(where));
    }
    if (const auto from = text.find(" FROM "); text.starts_with("SELECT") && from != std::string::npos && from > 40)
        text = text.substr(0, 24) + " ..." + text.substr(from);
    if (const auto set = text.find(" SET "); text.starts_with("UPDATE") && set != std::string::npos)
        text = text.substr(0, set + 5) + "... " + text.substr(text.find(" RETURNING ") == std::string::npos ? text.size() : text.find(" RETURNING "));
    return text.size() > 150 ? text.substr(0, 147) + "..." : text;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string backend = argc > 1 ? argv[1] : "postgresql";
    const int programs = argc > 2 ? std::atoi(argv[2]) : 50;
    const int edits = argc > 3 ? std::atoi(argv[3]) : 200;
    if (argc > 4) kTeamSize = std::max(1, std::atoi(argv[4]));
    try {
        std::unique_ptr<testing::PgServer> server;
        std::string database, conninfo;
        const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("many-users-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir);
        const std::string schema =
            "CREATE TABLE t (id integer PRIMARY KEY, name text UNIQUE, note text)";
        if (backend == "postgresql") {
            server = std::make_unique<testing::PgServer>(testing::PgServer::Stats::StatementsAndWrites);
            const std::string db = server->newDatabase();
            conninfo = server->conninfo(db);
            database = server->uri(db);
            PgConnection c(conninfo);
            c.query("CREATE EXTENSION pg_stat_statements");
            c.query(schema);
            c.query("INSERT INTO t SELECT i, 'n' || i, '' FROM generate_series(1, $1::int) i", {std::to_string(kRows)});
            c.query("ANALYZE t");
            c.query("SELECT pg_create_logical_replication_slot('many_users', 'test_decoding')");
            if (std::getenv("MANY_USERS_LOG")) c.query("ALTER DATABASE " + db + " SET log_statement = 'all'");
        } else {
            database = (dir / "t.db").string();
            auto db = Database::open(database, Database::IfMissing::Create);
            db->useWriteAheadLog();
            db->exec(schema.c_str());
            const std::string fill = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                                     std::to_string(kRows) + ") INSERT INTO t SELECT i, 'n' || i, '' FROM n";
            db->exec(fill.c_str());
            db->exec("CREATE TABLE written (note text)");
            db->exec("CREATE TRIGGER log_note AFTER UPDATE ON t BEGIN INSERT INTO written VALUES (NEW.note); END");
        }
        // The first program's open makes the table's trigger; the others find it made.
        int start[2];
        if (pipe(start) != 0) return 1;
        std::vector<pid_t> children;
        for (int p = 0; p < programs; ++p) {
            const pid_t pid = fork();
            if (pid == 0) {
                close(start[1]);
                int rc = 1;
                try {
                    rc = runProgram(database, p, edits, start[0], (dir / ("p" + std::to_string(p))).string());
                } catch (const std::exception& e) {
                    std::cerr << "program " << p << ": " << e.what() << "\n";
                }
                _exit(rc);
            }
            children.push_back(pid);
        }
        // Every program has opened its table.
        sleep(2);
        const pid_t postmaster = server ? [&] {
            std::ifstream pidFile(server->dir() + "/data/postmaster.pid");
            pid_t pm = 0;
            pidFile >> pm;
            return pm;
        }() : getpid();
        // What opening cost is left out: the server's count starts here.
        if (server) PgConnection(conninfo).query("SELECT pg_stat_statements_reset()");
        const double cpu0 = server ? cpuOfTree(postmaster) : 0;
        const auto t0 = Clock::now();
        close(start[1]);
        int failed = 0;
        for (pid_t pid : children) {
            int status = 0;
            waitpid(pid, &status, 0);
            if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ++failed;
        }
        const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
        const double cpu = server ? cpuOfTree(postmaster) - cpu0 : 0;
        const std::vector<SentStatement> sent = server ? statements(conninfo) : std::vector<SentStatement>{};
        std::vector<double> posts, moves;
        std::map<std::string, int> reported;  // each value a program said it posted
        long long refused = 0;
        for (int p = 0; p < programs; ++p) {
            std::ifstream in(dir / ("p" + std::to_string(p)));
            for (std::string a, b, v; in >> a >> b >> v;) {
                if (a == "refused") refused += std::stoll(b);
                else {
                    posts.push_back(std::stod(a));
                    if (std::stod(b) >= 0) moves.push_back(std::stod(b));
                    if (v != "-") ++reported[v];
                }
            }
        }
        // What the database holds as written, each value as often as it was.
        std::map<std::string, int> written;
        if (server) {
            PgConnection c(conninfo);
            const PgResult r = c.query("SELECT data FROM pg_logical_slot_get_changes('many_users', NULL, NULL) "
                                       "WHERE data LIKE 'table public.t: UPDATE:%'");
            const std::string field = "note[text]:'";
            for (int i = 0; i < r.rows(); ++i) {
                const std::string d = *r.text(i, 0);
                const auto at = d.find(field);
                if (at == std::string::npos) continue;
                const auto from = at + field.size();
                ++written[d.substr(from, d.find('\'', from) - from)];
            }
        } else {
            auto db = Database::open(database);
            Statement st(*db, "SELECT note FROM written");
            while (st.step()) ++written[st.text(0).value_or("")];
        }
        long long lost = 0, doubled = 0, stray = 0;
        for (const auto& [v, n] : reported) {
            const int w = written.count(v) ? written[v] : 0;
            if (w == 0) ++lost;
            if (w > 1 || n > 1) ++doubled;
        }
        for (const auto& [v, n] : written)
            if (!reported.count(v)) stray += n;
        std::printf("%s, %d programs x %d edits on %d rows (teams of %d): %.1f s\n", backend.c_str(), programs, edits, kRows,
                    kTeamSize, wall);
        std::printf("  post: p50 %.2f ms, p95 %.2f ms; move (Next): p50 %.2f ms, p95 %.2f ms; refused posts %lld\n",
                    percentile(posts, 0.5), percentile(posts, 0.95), percentile(moves, 0.5), percentile(moves, 0.95), refused);
        std::printf("  %zu posts reported, %zu writes on the database: lost %lld, written twice %lld, written unreported %lld\n",
                    reported.size(), [&] { std::size_t n = 0; for (const auto& [v, k] : written) n += static_cast<std::size_t>(k); return n; }(),
                    lost, doubled, stray);
        if (server) {
            // A statement outside BEGIN and COMMIT is a transaction of its own;
            // one between them is part of the BEGIN's.
            long long all = 0, begun = 0, inBlocks = 0;
            for (const SentStatement& st : sent) {
                all += st.calls;
                if (st.text == "BEGIN") begun += st.calls;
                if (st.text == "COMMIT" || st.text == "ROLLBACK") inBlocks += st.calls;
            }
            const double actions = static_cast<double>(posts.size());
            std::printf("  server: %lld statements for %zu posts and %zu moves; CPU %.1f s = %.2f cores\n", all,
                        posts.size(), posts.size(), cpu, cpu / wall);
            std::printf("  statements an edit (a post and a move: Next, or Go To back to the team's first row):\n");
            for (const SentStatement& st : sent)
                std::printf("    %8.3f an edit  %s\n", static_cast<double>(st.calls) / actions, shortly(st.text).c_str());
            if (begun == 0)
                std::printf("  every statement a transaction of its own: %.3f transactions an action\n",
                            static_cast<double>(all) / (2 * actions));
            else
                std::printf("  %lld explicit transactions (BEGIN), %lld of their ends; the statements inside them are in the list\n",
                            begun, inBlocks);
        }
        if (failed) std::printf("  %d programs failed\n", failed);
        if (server && std::getenv("MANY_USERS_LOG"))
            std::filesystem::copy_file(server->dir() + "/server.log", std::getenv("MANY_USERS_LOG"),
                                       std::filesystem::copy_options::overwrite_existing);
        std::filesystem::remove_all(dir);
        return failed || lost || doubled || stray ? 1 : 0;
    } catch (const std::exception& e) {
        std::cerr << "many_users: " << e.what() << "\n";
        return 1;
    }
}
