// Record sources on the user's own tables of other shapes: a post writes only
// what the user changed, with the kind it holds; every key the cursor accepts
// walks each record once, inserts land where the database put them, and a
// table it cannot walk is refused when it is opened.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <sstream>

#include "data/record_source.h"
#include "data/testing/scratch_table.h"
#include "data/testing/sqlite_peer.h"
#include "engine/form.h"
#include "engine/script/recording_host.h"

namespace tabulon {
namespace {

using testing::Peer;
using testing::ScratchTable;
using testing::TempDir;

// A form with a field for each named column of a table the test made.
struct UserTable : ScratchTable {
    explicit UserTable(const std::string& schema) : ScratchTable(schema, Journal::Rollback) {}
    void open(std::initializer_list<const char*> columns) {
        attach();
        bind(columns);
    }
    // Names from the first record to the last, with Next.
    std::string walk() {
        std::string out;
        while (records->action(RecordAction::Prior)) {
        }
        do out += (out.empty() ? "" : ",") + shown("Name");
        while (records->action(RecordAction::Next));
        return out;
    }
};

// ---- A post writes only what changed, with the kind it holds ----

struct Kept {
    const char* name;
    const char* column;  // declaration of V
    const char* stored;  // SQL literal stored in V
    std::optional<std::string> typed;  // typed into V; none: only Other is edited
    const char* expected;  // "typeof(V)|literal" afterwards: V IS that literal, as SQL sees it
    const char* shown = nullptr;  // what the field shows for the stored value, where it matters
    bool posts = true;
};

void PrintTo(const Kept& k, std::ostream* os) { *os << k.name; }

const Kept kKept[] = {
    {"real_untouched", "REAL", "0.30000000000000004", std::nullopt, "real|0.30000000000000004", "0.30000000000000004"},
    {"real_typed_back_as_shown", "REAL", "0.30000000000000004", "0.30000000000000004", "real|0.30000000000000004"},
    {"real_whole_shows_its_point", "REAL", "2.0", "2.0", "real|2.0", "2.0"},
    {"real_typed", "REAL", "1.5", "0.1", "real|0.1"},
    {"integer_untouched", "INTEGER", "42", std::nullopt, "integer|42", "42"},
    {"largest_integer_untouched", "INTEGER", "9223372036854775807", std::nullopt, "integer|9223372036854775807"},
    {"integer_typed_fraction", "INTEGER", "5", "2.5", "real|2.5"},
    {"integer_typed_words", "INTEGER", "5", "n/a", "text|'n/a'"},
    {"numeric_typed_whole_decimal", "NUMERIC", "1", "3.0", "integer|3"},
    {"untyped_integer_untouched", "", "42", std::nullopt, "integer|42"},
    {"untyped_integer_typed", "", "42", "43", "integer|43"},
    {"untyped_real_typed_whole", "", "1.5", "2", "real|2.0"},
    {"untyped_text_typed_digits", "", "'a'", "7", "text|'7'"},
    {"blob_untouched", "BLOB", "x'00ff10'", std::nullopt, "blob|x'00ff10'"},
    {"blob_typed", "BLOB", "x'00ff10'", "raw", "blob|x'726177'"},
    {"text_digits_typed", "TEXT", "'007'", "0070", "text|'0070'"},
    {"empty_text_not_null_untouched", "TEXT NOT NULL", "''", std::nullopt, "text|''"},
    {"text_not_null_typed_empty", "TEXT NOT NULL", "'abc'", "", "text|''"},
    {"text_nullable_typed_empty", "TEXT", "'abc'", "", "null|NULL"},
    {"integer_typed_empty", "INTEGER", "5", "", "null|NULL"},
    {"integer_not_null_typed_empty_fails", "INTEGER NOT NULL", "5", "", "integer|5", nullptr, false},
};

class KeptTest : public ::testing::TestWithParam<Kept> {};

TEST_P(KeptTest, PostWritesOnlyTheChangedColumnAsItsKind) {
    const Kept& k = GetParam();
    UserTable t("CREATE TABLE T (ID INTEGER PRIMARY KEY, Other TEXT, V " + std::string(k.column) +
                "); INSERT INTO T (Other, V) VALUES ('o', " + k.stored + ")");
    t.open({"Other", "V"});
    if (k.shown) {
        EXPECT_EQ(t.shown("V"), k.shown);
    }
    ASSERT_TRUE(t.records->edit());
    if (k.typed) t.set("V", *k.typed);
    else t.set("Other", "changed");
    EXPECT_EQ(t.records->post(), k.posts) << t.records->failure();
    Peer peer(t.file);
    const std::string literal = std::string(k.expected).substr(std::string(k.expected).find('|') + 1);
    const std::string kind = std::string(k.expected).substr(0, std::string(k.expected).find('|'));
    EXPECT_EQ(peer.rows("SELECT typeof(V) || '|' || (V IS " + (kind == "null" ? std::string("NULL") : literal) + ") FROM T"),
              kind + "|1");
    if (!k.typed) {
        EXPECT_EQ(peer.rows("SELECT Other FROM T"), "changed");
    }
}

INSTANTIATE_TEST_SUITE_P(Values, KeptTest, ::testing::ValuesIn(kKept),
                         [](const auto& info) { return std::string(info.param.name); });

// A new record writes the columns typed into; the others take their
// defaults, and an empty field of a NOT NULL text column without one is ''.
TEST(RecordValuesTest, InsertLeavesUntypedColumnsToTheirDefaults) {
    UserTable t("CREATE TABLE T (ID INTEGER PRIMARY KEY, Name TEXT, Made TEXT NOT NULL DEFAULT 'today', N REAL "
                "DEFAULT 0.5, Place TEXT NOT NULL, Cleared TEXT NOT NULL, Note TEXT)");
    t.open({"Name", "Made", "N", "Place", "Cleared", "Note"});
    ASSERT_TRUE(t.records->edit());
    ASSERT_TRUE(t.records->action(RecordAction::Insert));
    t.set("Name", "new");
    t.set("Cleared", "x");
    t.set("Cleared", "");
    ASSERT_TRUE(t.records->post()) << t.records->failure();
    EXPECT_EQ(Peer(t.file).rows("SELECT Name, Made, typeof(N), N, quote(Place), quote(Cleared), quote(Note) FROM T"),
              "new|today|real|0.5|''|''|NULL");
    EXPECT_EQ(t.shown("Made"), "today");
}

// ---- Keys: every record once, inserts and edits land ----

struct Shape {
    const char* name;
    const char* schema;  // T with a column Name and a key column K; rows inserted by `rows`
    const char* rows;
    const char* walk;        // the names from first to last
    const char* newKey;      // typed into K for the new record, "" for none
    const char* afterInsert;  // the walk once "new" is inserted
    const char* newKeyShown;  // what K shows on the new record once posted
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

const Shape kShapes[] = {
    {"integer_primary_key", "CREATE TABLE T (K INTEGER PRIMARY KEY, Name TEXT)",
     "INSERT INTO T VALUES (5, 'e'), (1, 'a'), (3, 'c')", "a,c,e", "", "a,c,e,new", "6"},
    // Not the rowid: the key stays NULL unless typed, and the walk goes by rowid.
    {"integer_primary_key_desc", "CREATE TABLE T (K INTEGER PRIMARY KEY DESC, Name TEXT)",
     "INSERT INTO T VALUES (1, 'a'), (2, 'b'), (3, 'c')", "a,b,c", "", "a,b,c,new", ""},
    {"after_insert_trigger_moves_the_key",
     "CREATE TABLE T (K INTEGER PRIMARY KEY, Name TEXT); "
     "CREATE TRIGGER moved AFTER INSERT ON T BEGIN UPDATE T SET K = NEW.K + 100 WHERE K = NEW.K; END",
     "INSERT INTO T (Name) VALUES ('a'), ('b'), ('c')", "a,b,c", "", "a,b,c,new", "404"},
    {"without_rowid_integer_key_holding_text", "CREATE TABLE T (K INTEGER PRIMARY KEY, Name TEXT) WITHOUT ROWID",
     "INSERT INTO T VALUES ('abc', 'x'), (2, 'b'), (1.5, 'a'), ('ab', 'w')", "a,b,w,x", "aa", "a,b,new,w,x", "aa"},
    {"without_rowid_real_key", "CREATE TABLE T (K REAL PRIMARY KEY, Name TEXT) WITHOUT ROWID",
     "INSERT INTO T VALUES (0.30000000000000004, 'c'), (0.3, 'b'), (-1e300, 'a')", "a,b,c", "0.1", "a,new,b,c", "0.1"},
    {"without_rowid_text_key_nocase", "CREATE TABLE T (K TEXT PRIMARY KEY COLLATE NOCASE, Name TEXT) WITHOUT ROWID",
     "INSERT INTO T VALUES ('b', 'b'), ('A', 'a'), ('c', 'c')", "a,b,c", "B2", "a,b,new,c", "B2"},
    // The column sorts without regard to case; the key tells 'a' from 'A'.
    {"without_rowid_binary_key_on_a_nocase_column",
     "CREATE TABLE T (K TEXT COLLATE NOCASE, Name TEXT, PRIMARY KEY (K COLLATE BINARY)) WITHOUT ROWID",
     "INSERT INTO T VALUES ('a', 'small'), ('A', 'capital'), ('b', 'second')", "capital,small,second", "B",
     "capital,new,small,second", "B"},
    {"without_rowid_two_column_key",
     "CREATE TABLE T (K TEXT, N INTEGER DEFAULT 0, Name TEXT, PRIMARY KEY (K, N DESC)) WITHOUT ROWID",
     "INSERT INTO T VALUES ('x', 2, 'x2'), ('x', 1, 'x1'), ('a', 9, 'a9')", "a9,x1,x2", "m", "a9,new,x1,x2", "m"},
    {"text_key_not_null", "CREATE TABLE T (K TEXT NOT NULL PRIMARY KEY, Name TEXT)",
     "INSERT INTO T VALUES ('z', 'z'), ('m', 'm')", "m,z", "q", "m,new,z", "q"},
    {"no_primary_key", "CREATE TABLE T (K TEXT, Name TEXT)", "INSERT INTO T VALUES ('1', 'a'), ('1', 'b')", "a,b",
     "", "a,b,new", ""},
};

class ShapeTest : public ::testing::TestWithParam<Shape> {};

TEST_P(ShapeTest, WalksEveryRecordOnceAndPostsWhereTheDatabaseWrote) {
    const Shape& s = GetParam();
    UserTable t(std::string(s.schema) + "; " + s.rows);
    Peer peer(t.file);
    const std::string rows = peer.rows("SELECT count(*) FROM T");
    t.open({"K", "Name"});
    EXPECT_EQ(t.walk(), s.walk);
    EXPECT_EQ(std::to_string(t.records->count()), rows);
    ASSERT_TRUE(t.records->edit());

    // An edit of a record posts, whatever its key.
    if (t.records->hasRecord()) {
        while (t.records->action(RecordAction::Prior)) {
        }
        const std::string first = t.shown("Name");
        t.set("Name", first + "!");
        ASSERT_TRUE(t.records->action(RecordAction::Next)) << t.records->failure();
        ASSERT_TRUE(t.records->action(RecordAction::Prior));
        EXPECT_EQ(t.shown("Name"), first + "!");
        t.set("Name", first);
        ASSERT_TRUE(t.records->post()) << t.records->failure();
    }

    ASSERT_TRUE(t.records->action(RecordAction::Insert));
    t.set("Name", "new");
    if (*s.newKey) t.set("K", s.newKey);
    ASSERT_TRUE(t.records->post()) << t.records->failure();
    EXPECT_FALSE(t.records->isNew());
    EXPECT_EQ(t.shown("Name"), "new");
    EXPECT_EQ(t.shown("K"), s.newKeyShown);
    const long long count = std::stoll(peer.rows("SELECT count(*) FROM T"));
    EXPECT_EQ(count, std::stoll(rows) + 1) << "one row for one insert";
    EXPECT_EQ(t.records->count(), count);
    const std::string after = s.afterInsert;
    const auto before = after.substr(0, after.find("new"));
    EXPECT_EQ(t.records->position(), std::count(before.begin(), before.end(), ',') + 1)
        << "the cursor is on the new record, counted in its place";
    EXPECT_EQ(t.walk(), after);
}

INSTANTIATE_TEST_SUITE_P(Keys, ShapeTest, ::testing::ValuesIn(kShapes),
                         [](const auto& info) { return std::string(info.param.name); });

// The trigger's key is the one the cursor lands on, and moving on posts nothing again.
TEST(RecordValuesTest, AnAfterInsertTriggerThatMovesTheKeyLeavesTheCursorOnTheRow) {
    UserTable t("CREATE TABLE T (K INTEGER PRIMARY KEY, Name TEXT); INSERT INTO T VALUES (1, 'a'), (2, 'b'); "
                "CREATE TRIGGER moved AFTER INSERT ON T BEGIN UPDATE T SET K = NEW.K + 100 WHERE K = NEW.K; END");
    t.open({"K", "Name"});
    ASSERT_TRUE(t.records->edit());
    ASSERT_TRUE(t.records->action(RecordAction::Insert));
    t.set("Name", "new");
    ASSERT_TRUE(t.records->action(RecordAction::Prior)) << t.records->failure();
    EXPECT_EQ(t.shown("Name"), "b");
    EXPECT_TRUE(t.records->action(RecordAction::Next));
    EXPECT_EQ(t.shown("K"), "103");
    EXPECT_EQ(t.shown("Name"), "new");
    EXPECT_FALSE(t.records->action(RecordAction::Next));
    EXPECT_EQ(Peer(t.file).rows("SELECT K, Name FROM T ORDER BY K"), "1|a\n2|b\n103|new");
}

// ---- Tables the cursor cannot walk ----

TEST(RecordValuesTest, RefusesWhatItCannotWalkWithAClearMessage) {
    const std::pair<const char*, const char*> refused[] = {
        {"CREATE TABLE B (Name TEXT); CREATE VIEW T AS SELECT rowid AS K, Name FROM B", "is a view"},
        {"CREATE VIRTUAL TABLE T USING fts5(Name)", "is a virtual table"},
        {"CREATE TABLE T (rowid TEXT, _rowid_ TEXT, oid TEXT, Name TEXT)", "has columns named rowid, _rowid_ and oid"},
    };
    for (const auto& [schema, why] : refused) {
        UserTable t(schema);
        try {
            RecordSource s(t.db, "T");
            ADD_FAILURE() << schema << ": opened";
        } catch (const DataError& e) {
            EXPECT_NE(std::string(e.what()).find(why), std::string::npos) << e.what();
            EXPECT_NE(std::string(e.what()).find("the table T in " + t.file), std::string::npos) << e.what();
        }
    }
}

}  // namespace
}  // namespace tabulon
