// Opening the form --table makes on a table of 1,000,000 rows beside one of
// 10,000,000, on an SQLite file and on the PostgreSQL server, in one run: to
// the first record shown, as the window opens it (the rows counted away from
// the form), and as a script opens it (waiting for the count). The count's
// own time, from the start of the open to N taken in, is the counter
// `count_ms`.
//
// Arguments: rows, then 0 for SQLite and 1 for PostgreSQL. Making the tables
// takes a minute or two the first time; each is made once a run.

#include <benchmark/benchmark.h>
#include <poll.h>

#include <chrono>
#include <filesystem>
#include <map>
#include <sstream>

#include "bench/bench_catalogue.h"
#include "data/postgresql.h"
#include "data/record_source.h"
#include "data/sqlite.h"
#include "data/testing/pg_server.h"
#include "engine/form.h"
#include "engine/script/recording_host.h"
#include "form/forms.h"

using namespace tabulon;
using bench::tempFile;
using testing::PgServer;

namespace {

// Six columns of about 60 bytes a row, as a readings table might hold.
constexpr const char* kColumns = "(id INTEGER PRIMARY KEY, place TEXT, taken TEXT, value REAL, count INTEGER)";

std::string sqliteRows(long long rows) {
    const std::string file = tempFile("open" + std::to_string(rows) + ".db");
    if (std::filesystem::exists(file)) return file;
    auto db = Database::open(file, Database::IfMissing::Create);
    db->useWriteAheadLog();
    db->exec((std::string("CREATE TABLE readings ") + kColumns).c_str());
    db->exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(rows) +
              ") INSERT INTO readings SELECT i, 'station ' || (i % 97), '2026-12-24', i * 0.25, i % 1000 FROM n")
                 .c_str());
    return file;
}

std::string serverRows(long long rows) {
    static std::map<long long, std::string> made;
    if (auto it = made.find(rows); it != made.end()) return it->second;
    PgServer& server = PgServer::shared();
    const std::string db = server.newDatabase();
    // Filling ten million rows takes the server far longer than a call of
    // the program is given; the connections the opens make keep the usual.
    PgConnection::setDeadline(30 * 60'000);
    PgConnection c(server.conninfo(db));
    PgConnection::setDeadline(0);
    c.query(std::string("CREATE TABLE readings ") + kColumns);
    c.query("INSERT INTO readings SELECT i, 'station ' || (i % 97), '2026-12-24', i * 0.25, i % 1000 "
            "FROM generate_series(1, $1::bigint) i",
            {std::to_string(rows)});
    c.query("VACUUM ANALYZE readings");
    return made[rows] = server.uri(db);
}

bool readable(int fd, int ms) {
    pollfd p{fd, POLLIN, 0};
    return ::poll(&p, 1, ms) == 1;
}

void open(benchmark::State& state, RecordSource::Counting counting) {
    const long long rows = state.range(0);
    FormSource s;
    s.table = "readings";
    s.database = state.range(1) == 0 ? sqliteRows(rows) : serverRows(rows);
    RecordSource::setCounting(counting);
    std::vector<double> countMs;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        std::ostringstream out;
        RecordingHost host(out);
        std::unique_ptr<Form> form = buildForm(s, host);
        form->open();
        benchmark::DoNotOptimize(form->active().value());
        state.PauseTiming();
        // The count's end, taken in as the window's event loop takes it.
        RecordSource* r = RecordSource::of(form->recordCursors().front().get());
        while (r->place().counted == RecordSource::Count::Counting)
            if (readable(r->changeSocket(), 1000)) form->checkDataChanges();
        if (r->place().count != rows) state.SkipWithError("the count is wrong");
        countMs.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        form.reset();
        state.ResumeTiming();
    }
    RecordSource::setCounting(RecordSource::Counting::Wait);
    std::sort(countMs.begin(), countMs.end());
    state.counters["count_ms"] = countMs.empty() ? 0 : countMs[countMs.size() / 2];
}

void BM_OpenAsTheWindowDoes(benchmark::State& state) { open(state, RecordSource::Counting::Background); }
void BM_OpenAsAScriptDoes(benchmark::State& state) { open(state, RecordSource::Counting::Wait); }

void sizes(benchmark::internal::Benchmark* b) {
    for (int backend : {0, 1})
        for (long long rows : {1'000'000LL, 10'000'000LL}) b->Args({rows, backend});
    b->Unit(benchmark::kMillisecond)->Iterations(15)->Repetitions(3)->ReportAggregatesOnly(false);
}

BENCHMARK(BM_OpenAsTheWindowDoes)->Apply(sizes);
BENCHMARK(BM_OpenAsAScriptDoes)->Apply(sizes);

}  // namespace
