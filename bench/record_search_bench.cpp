// Find a record on 1,000,000 rows in an SQLite file: a value near the end,
// by an indexed and by an unindexed column, from the first record, beside
// the same query run in bare SQLite (prepared once, as a program written
// for this one table would). Ours prepares its query at every search, binds
// the key of the record it starts from, and reads the row into the form.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdio>

#include "bench/bench_catalogue.h"
#include "data/record_source.h"

using namespace tabulon;
using bench::tempFile;

namespace {

constexpr int kRows = 1'000'000;
constexpr int kNearTheEnd = kRows - 10;

const std::string& bigPeople() {
    static const std::string path = [] {
        const std::string p = tempFile("people.db");
        sqlite3* db = nullptr;
        sqlite3_open(p.c_str(), &db);
        const std::string sql =
            "CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, city TEXT, note TEXT);"
            "WITH RECURSIVE i(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM i WHERE v < " + std::to_string(kRows) + ") "
            "INSERT INTO people SELECT v, 'name' || v, 'City' || (v % 100), 'a note of some length for row ' || v FROM i;"
            "UPDATE people SET city = 'Town' || id WHERE id = " + std::to_string(kNearTheEnd) + ";"
            "CREATE INDEX people_name ON people (name);";
        if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) std::abort();
        sqlite3_close(db);
        return p;
    }();
    return path;
}

std::size_t columnOf(RecordSource& r, const char* name) {
    const auto& cols = r.backend().columns();
    for (std::size_t i = 0; i < cols.size(); ++i)
        if (cols[i].name == name) return i;
    std::abort();
}

void findFromTheFirst(benchmark::State& state, const char* column, const std::string& value) {
    RecordSource r(Database::open(bigPeople()), "people");
    r.showFirst();
    const Search s{value, columnOf(r, column), Search::Match::Whole, false};
    for (auto _ : state) {
        state.PauseTiming();
        r.moveToEnd(RecordSource::Towards::First);
        state.ResumeTiming();
        if (r.find(s) != RecordSource::Found::Next) state.SkipWithError("not found");
    }
}

void bareFromTheFirst(benchmark::State& state, const char* column, const std::string& value) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(bigPeople().c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* s = nullptr;
    const std::string sql = std::string("SELECT id, name, city, note FROM people WHERE ") + column +
                            " = ?1 AND id > ?2 ORDER BY id LIMIT 1";
    sqlite3_prepare_v2(db, sql.c_str(), -1, &s, nullptr);
    for (auto _ : state) {
        sqlite3_bind_text(s, 1, value.c_str(), static_cast<int>(value.size()), SQLITE_STATIC);
        sqlite3_bind_int64(s, 2, 1);
        if (sqlite3_step(s) != SQLITE_ROW) state.SkipWithError("not found");
        for (int c = 0; c < 4; ++c) benchmark::DoNotOptimize(sqlite3_column_text(s, c));
        sqlite3_reset(s);
    }
    sqlite3_finalize(s);
    sqlite3_close(db);
}

const std::string kIndexed = "name" + std::to_string(kNearTheEnd);
const std::string kUnindexed = "Town" + std::to_string(kNearTheEnd);

void BM_FindIndexed(benchmark::State& state) { findFromTheFirst(state, "name", kIndexed); }
void BM_BareSqliteIndexed(benchmark::State& state) { bareFromTheFirst(state, "name", kIndexed); }
void BM_FindUnindexed(benchmark::State& state) { findFromTheFirst(state, "city", kUnindexed); }
void BM_BareSqliteUnindexed(benchmark::State& state) { bareFromTheFirst(state, "city", kUnindexed); }

}  // namespace

BENCHMARK(BM_FindIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareSqliteIndexed)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FindUnindexed)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareSqliteUnindexed)->Unit(benchmark::kMillisecond);
