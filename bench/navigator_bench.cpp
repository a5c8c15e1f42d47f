// Record moves on a 100,000-row table through the record services, beside a
// bare indexed sqlite3 step that reads the same row; and Insert + post of
// 10,000 records.

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>
#include <sstream>

#include "bench/bench_catalogue.h"
#include "data/sqlite.h"
#include "engine/call.h"
#include "engine/record_services.h"

using namespace tabulon;
using bench::Catalogue;
using bench::tempFile;

namespace {

// A catalogue file with `rows` records of about 200 bytes each.
std::string bigCatalogue(int rows) {
    const std::string file = tempFile("big" + std::to_string(rows) + ".db");
    if (std::filesystem::exists(file)) return file;
    auto db = Database::open(file, Database::IfMissing::Create);
    db->useWriteAheadLog();
    db->exec("CREATE TABLE CTLLIST (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, Location TEXT, Methods TEXT, "
             "Usage TEXT)");
    db->exec("BEGIN");
    Statement add(*db, "INSERT INTO CTLLIST (Name, Location, Methods, Usage) VALUES (?1, ?2, ?3, ?4)");
    for (int i = 1; i <= rows; ++i)
        add.bind(1, "control " + std::to_string(i)).bind(2, std::string("somewhere on the page"))
            .bind(3, std::string("getState\nsetState")).bind(4, std::string(120, 'u')).run();
    db->exec("COMMIT");
    return file;
}

}  // namespace

// Next, and Previous on the way back, through `call active.action(...)` with
// the record position text following.
static void BM_RecordMove100k(benchmark::State& state) {
    Catalogue c(bigCatalogue(100'000));
    Value next = recordActionValue(RecordAction::Next), prior = recordActionValue(RecordAction::Prior);
    bool forward = true;
    for (auto _ : state) {
        if (!c.form->invoke(*c.name, "action", {forward ? next : prior}).asLogical()) forward = !forward;
    }
}
BENCHMARK(BM_RecordMove100k);

// The same move as a bare prepared statement: one indexed step, the row's text copied out.
static void BM_BareSqliteStep100k(benchmark::State& state) {
    const std::string file = bigCatalogue(100'000);
    sqlite3* db = nullptr;
    sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE, nullptr);
    sqlite3_stmt* after = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, Name, Location, Methods, Usage FROM CTLLIST WHERE ID > ?1 ORDER BY ID LIMIT 1",
                       -1, &after, nullptr);
    sqlite3_int64 key = 0;
    std::string cols[4];
    for (auto _ : state) {
        sqlite3_bind_int64(after, 1, key);
        if (sqlite3_step(after) == SQLITE_ROW) {
            key = sqlite3_column_int64(after, 0);
            for (int i = 0; i < 4; ++i)
                cols[i].assign(reinterpret_cast<const char*>(sqlite3_column_text(after, i + 1)),
                               static_cast<std::size_t>(sqlite3_column_bytes(after, i + 1)));
        } else {
            key = 0;
        }
        sqlite3_reset(after);
        benchmark::DoNotOptimize(cols);
    }
    sqlite3_finalize(after);
    sqlite3_close(db);
}
BENCHMARK(BM_BareSqliteStep100k);

// 10,000 records, each inserted, filled in its four fields and posted in its own transaction.
static void BM_InsertAndPost10k(benchmark::State& state) {
    static int run = 0;
    for (auto _ : state) {
        state.PauseTiming();
        const std::string file = tempFile("posts" + std::to_string(run++) + ".db");
        Catalogue c(file);
        Form& f = *c.form;
        const Value insert = recordActionValue(RecordAction::Insert), post = recordActionValue(RecordAction::Unlock);
        f.invoke(*c.name, "edit", {});
        Object* fields[4] = {c.name, f.resolve(f.page(), "Location"), f.resolve(f.page(), "Methods"),
                             f.resolve(f.page(), "Usage")};
        state.ResumeTiming();
        for (int i = 0; i < 10'000; ++i) {
            f.invoke(*c.name, "action", {insert});
            fields[0]->setProperty("value", Value("record " + std::to_string(i)));
            for (int k = 1; k < 4; ++k) fields[k]->setProperty("value", Value(std::string(60, 'a' + k)));
            if (!f.invoke(*c.name, "action", {post}).asLogical()) state.SkipWithError("a post failed");
        }
    }
}
BENCHMARK(BM_InsertAndPost10k)->Iterations(1)->Repetitions(5)->Unit(benchmark::kMillisecond);
