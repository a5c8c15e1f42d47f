// Find a record, Go To, First and Last Record on the form --table makes,
// on both backends, over a table of 100,000 rows: a match near the end, one
// found again only by going round from the first record, none at all,
// wildcards escaped unless asked for, a search text of any length and
// characters, Go To past the end, and unsaved changes asked about first.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include "data/record_search.h"
#include "data/testing/pg_server.h"
#include "form/forms.h"
#include "form/table_form.h"
#include "form/testing/catalogue_fixture.h"

namespace tabulon {
namespace {

using testing::FormRun;
using testing::Peer;
using testing::TempDir;

constexpr long long kRows = 100'000;

struct SearchRun : FormRun {
    explicit SearchRun(const std::string& db)
        : FormRun([&](Host& host) {
              FormSource s;
              s.table = "people";
              s.database = db;
              return buildForm(s, host);
          }) {}
    RecordSource& records() { return *RecordSource::of(find("name").recordCursor()); }
    Search in(const char* column, std::string text, Search::Match match = Search::Match::Whole, bool wildcards = false) {
        Search s{std::move(text), std::nullopt, match, wildcards};
        if (column) {
            const auto& cols = records().backend().columns();
            const auto at = std::find_if(cols.begin(), cols.end(), [&](const TableColumn& c) { return c.name == column; });
            s.column = static_cast<std::size_t>(at - cols.begin());
        }
        return s;
    }
    // Finds and returns what the form said, and where it is now.
    std::string find(const Search& s) {
        out.str("");
        const std::string where = s.column ? labelForColumn(records().backend().columns()[*s.column].name) : "";
        findRecord(*form, records(), s, searchedWhere(s, records(), where));
        return out.str() + place();
    }
    std::string place() {
        const RecordSource::Place p = records().place();
        return "@" + std::to_string(p.position);
    }
    std::string said(const std::function<void()>& fn) {
        out.str("");
        fn();
        return out.str() + place();
    }
    using FormRun::find;
};

// The same cases on either backend; `rows` runs SQL on another connection.
void walkTheCases(const std::string& db, const std::function<std::string(const std::string&)>& scalar) {
    SearchRun run(db);
    using M = Search::Match;
    const std::string n = std::to_string(kRows);
    // A match near the end, by an indexed column; asked again, only it matches.
    EXPECT_EQ(run.find(run.in("name", "name99980")),
              "0 status \"Found \\\"name99980\\\" in Name: record 99980 of " + n + "\"\n@99980");
    EXPECT_EQ(run.find(run.in("name", "name99980")), "0 status \"No other record holds \\\"name99980\\\" in Name\"\n@99980");
    // A wildcard typed is a character unless asked for: 'Zed 50%_off' is one record, '50__off' as a pattern two.
    EXPECT_EQ(run.find(run.in("name", "zed 50%_OFF", M::Anywhere)),
              "0 status \"Found \\\"zed 50%_OFF\\\" in Name: record 99990 of " + n + "\"\n@99990");
    EXPECT_EQ(run.find(run.in("name", "zed 50%_OFF", M::Anywhere)),
              "0 status \"No other record holds \\\"zed 50%_OFF\\\" in Name\"\n@99990");
    EXPECT_EQ(run.find(run.in("name", "Zed 50__off", M::Start, true)),
              "0 status \"Found \\\"Zed 50__off\\\" in Name: record 99995 of " + n + "\"\n@99995");
    // Past the last match, round from the first record, by an unindexed column.
    EXPECT_EQ(run.find(run.in("city", "City7")),
              "0 status \"Past the last record, went on from the first: found \\\"City7\\\" in City: record 7 of " + n +
                  "\"\n@7");
    // Every column; a number column by value.
    EXPECT_EQ(run.find(run.in(nullptr, "City7")), "0 status \"Found \\\"City7\\\" in every column: record 107 of " + n + "\"\n@107");
    EXPECT_EQ(run.find(run.in("n", "0042")),
              "0 status \"Past the last record, went on from the first: found \\\"0042\\\" in N: record 14 of " + n + "\"\n@14");
    // Nothing found: the record stays; text that is no number finds no number; a text of any length
    // and characters is only ever a value.
    EXPECT_EQ(run.find(run.in("n", "forty")), "0 status \"No record holds \\\"forty\\\" in N\"\n@14");
    const std::string hostile = "x'); DROP TABLE people; --\\%_\"" + std::string(10'000, 'q');
    for (const M m : {M::Whole, M::Start, M::Anywhere})
        EXPECT_EQ(run.find(run.in(nullptr, hostile, m)),
                  R"(0 status "No record holds \"x'); DROP TABLE people; --\\\\%_\\\"qqqqqqqqqq…\" in every column")" "\n@14");
    EXPECT_EQ(scalar("SELECT count(*) FROM people"), n);

    // Go To, First and Last.
    EXPECT_EQ(run.said([&] { goToRecord(*run.form, run.records(), 50'000); }), "@50000");
    EXPECT_EQ(run.said([&] { goToRecord(*run.form, run.records(), kRows + 1); }),
              "0 msgStop \"Can't go to record\" \"There is no record 100001: the table has " + n + " records.\"\n@50000");
    EXPECT_EQ(run.said([&] { endRecord(*run.form, run.records(), RecordSource::Towards::Last); }), "@" + n);
    EXPECT_EQ(run.said([&] { endRecord(*run.form, run.records(), RecordSource::Towards::First); }), "@1");

    // Unsaved changes are asked about first: Cancel stays, No throws them away, Yes posts them.
    const std::string ask = "0 msgYesNoCancel \"This is a new or modified record\" \"Do you wish to save these changes "
                            "before moving to another record?\" -> ";
    run.run("call name.edit()\ntype name \"!\"\n");
    run.host.queueAnswer(Answer::Cancel);
    EXPECT_EQ(run.find(run.in("name", "name99990")), ask + "Cancel\n@1");
    EXPECT_TRUE(run.records().isModified());
    run.host.queueAnswer(Answer::No);
    EXPECT_EQ(run.said([&] { goToRecord(*run.form, run.records(), 3); }), ask + "No\n@3");
    EXPECT_EQ(scalar("SELECT name FROM people WHERE id = 1"), "name1");
    run.run("type name \"?\"\n");
    run.host.queueAnswer(Answer::Yes);
    EXPECT_EQ(run.said([&] { endRecord(*run.form, run.records(), RecordSource::Towards::Last); }), ask + "Yes\n@" + n);
    EXPECT_EQ(scalar("SELECT name FROM people WHERE id = 3"), "name3?");
    // With nothing unsaved nothing is asked, and nothing posted.
    EXPECT_EQ(run.said([&] { goToRecord(*run.form, run.records(), 2); }), "@2");
    EXPECT_EQ(run.status, 0) << run.err.str();
}

TEST(RecordSearchTest, FindAndGoToOnSqlite) {
    TempDir dir;
    const std::string db = dir.file("t.db");
    Peer peer(db, Peer::Create);
    peer.exec("CREATE TABLE people (id INTEGER PRIMARY KEY, name TEXT, city TEXT, n INTEGER);"
              "WITH RECURSIVE i(v) AS (SELECT 1 UNION ALL SELECT v + 1 FROM i WHERE v < " + std::to_string(kRows) + ") "
              "INSERT INTO people SELECT v, 'name' || v, 'City' || (v % 100), v * 3 FROM i;"
              "UPDATE people SET name = 'Zed 50%_off' WHERE id = 99990;"
              "UPDATE people SET name = 'Zed 50xyoff' WHERE id = 99995;"
              "CREATE INDEX people_name ON people (name);");
    walkTheCases(db, [&](const std::string& sql) { return peer.rows(sql); });
}

TEST(RecordSearchServerTest, FindAndGoToOnPostgresql) {
    testing::PgServer& server = testing::PgServer::shared();
    const std::string db = server.newDatabase();
    PgConnection peer(server.conninfo(db));
    peer.script("CREATE TABLE people (id integer PRIMARY KEY, name text, city text, n integer);"
                "INSERT INTO people SELECT v, 'name' || v, 'City' || (v % 100), v * 3 FROM generate_series(1, " +
                std::to_string(kRows) + ") v;"
                "UPDATE people SET name = 'Zed 50%_off' WHERE id = 99990;"
                "UPDATE people SET name = 'Zed 50xyoff' WHERE id = 99995;"
                "CREATE INDEX people_name ON people (name);");
    walkTheCases(server.uri(db), [&](const std::string& sql) { return peer.query(sql).text(0, 0).value_or("NULL"); });
}

}  // namespace
}  // namespace tabulon
