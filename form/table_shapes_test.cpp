// One table of table shapes, each run on every backend that has it, through
// the form --table makes: a post on the second record, a delete of it and an
// Undo Delete, each leaving every cell it was not meant to change as it was,
// value and type, in every table of the database; then, where a shape says
// so, a new record with the fields a user types.
//
// A row is a shape of table: its SQL on SQLite and on PostgreSQL (none where
// that database has no such thing), the column the post changes, what is
// typed there and the edited row as it must then be stored. A shape whose
// post must be refused says with what reason; the edit is kept. To add a
// type or a shape, add a row.
//
// Rows are compared as stored: on SQLite each cell's quote() (so 1, 1.0, '1'
// and X'01' differ) with the rowid first where the table has one; on
// PostgreSQL the row's own text form (x::text), each column of its own type.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/data_connection.h"
#include "data/testing/pg_server.h"
#include "engine/names.h"
#include "engine/script/recording_host.h"
#include "form/form_build.h"
#include "form/forms.h"
#include "form/table_form.h"
#include "form/testing/catalogue_fixture.h"

namespace tabulon {
namespace {

using testing::FormRun;
using testing::Peer;
using testing::TempDir;

struct Shape {
    const char* name;
    const char* table;   // the table the form is made for, its name exactly as the schema has it
    const char* sqlite;  // SQL making the tables and their rows on SQLite; null: SQLite has no such shape
    const char* pg;      // likewise on PostgreSQL
    const char* column;  // the column whose field the post changes, on the second record in key order
    const char* typed;   // the field's new text
    // The edited row as stored afterwards: SQLite's "TABLE|rowid|quote(c1)|...", PostgreSQL's "TABLE|x::text".
    const char* sqliteAfter;
    const char* pgAfter;
    const char* refused = nullptr;  // the post is refused, the status line saying this, the edit kept
    const char* deleteRefused = nullptr;  // the delete is refused, saying this
    // A new record: its fields typed as a user types them, then posted.
    std::vector<std::pair<const char*, const char*>> typedNew = {};
    const char* sqliteNew = nullptr;  // the new row as stored
    const char* pgNew = nullptr;
};

void PrintTo(const Shape& s, std::ostream* os) { *os << s.name; }

// A table of PostgreSQL's own types (a bytea among them, shown as its size),
// two rows in it.
constexpr const char* kPgTypes =
    "CREATE TYPE mood AS ENUM ('sad', 'ok', 'happy'); "
    "CREATE TABLE t (id int PRIMARY KEY, b boolean, c char(5), i inet, j json, u uuid, a int[], d date, ts timestamp, "
    "iv interval, n numeric(10,3), m mood, y bytea, note text); "
    "INSERT INTO t VALUES (1, true, 'ab', '10.0.0.1', '{\"k\": [1, 2]}', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '{1,2}', "
    "'2024-02-29', '2024-01-02 03:04:05.5', '1 day', 1.5, 'ok', '\\x00ff', 'n1'), "
    "(2, false, 'cd', '192.168.0.0/16', '[ 1 ]', 'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12', '{3,NULL}', '2023-01-01', "
    "'2023-01-01 00:00:00', '2 hours', 2.25, 'sad', '\\x01', 'n2');";

const Shape kShapes[] = {
    // ---- Names, exactly as the database spells them ----
    {"a_dot_in_the_tables_name",
     "sales.2024",
     "CREATE TABLE \"sales.2024\" (id INTEGER PRIMARY KEY, amount REAL); "
     "CREATE TABLE sales (id INTEGER PRIMARY KEY, \"2024.amount\" REAL); "
     "INSERT INTO \"sales.2024\" VALUES (1, 1.5), (2, 2.5), (3, 3.5); INSERT INTO sales VALUES (1, 9.5), (2, 9.5);",
     "CREATE TABLE \"sales.2024\" (id int PRIMARY KEY, amount double precision); "
     "CREATE TABLE sales (id int PRIMARY KEY, \"2024.amount\" double precision); "
     "INSERT INTO \"sales.2024\" VALUES (1, 1.5), (2, 2.5), (3, 3.5); INSERT INTO sales VALUES (1, 9.5), (2, 9.5);",
     "amount", "7.25", "sales.2024|2|2|7.25", "sales.2024|(2,7.25)"},
    {"a_dot_in_a_columns_name",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, \"a.b\" TEXT, a TEXT); INSERT INTO t VALUES (1, 'x', 'y'), (2, 'x', 'y');",
     "CREATE TABLE t (id int PRIMARY KEY, \"a.b\" text, a text); INSERT INTO t VALUES (1, 'x', 'y'), (2, 'x', 'y');",
     "a.b", "z", "t|2|2|'z'|'y'", "t|(2,z,y)"},
    {"columns_differing_only_in_case",
     "t", nullptr,
     "CREATE TABLE t (id int PRIMARY KEY, a text, \"A\" text); INSERT INTO t VALUES (1, 'low', 'UP'), (2, 'low', 'UP');",
     "A", "Up!", nullptr, "t|(2,low,Up!)"},
    {"tables_differing_in_a_non_ascii_capital",
     "Ünï",
     "CREATE TABLE \"Ünï\" (id INTEGER PRIMARY KEY, \"Ä\" TEXT); CREATE TABLE \"ünï\" (id INTEGER PRIMARY KEY, \"ä\" TEXT); "
     "INSERT INTO \"Ünï\" VALUES (1, 'big'), (2, 'big'); INSERT INTO \"ünï\" VALUES (1, 'small'), (2, 'small');",
     "CREATE TABLE \"Ünï\" (id int PRIMARY KEY, \"Ä\" text); CREATE TABLE \"ünï\" (id int PRIMARY KEY, \"ä\" text); "
     "INSERT INTO \"Ünï\" VALUES (1, 'big'), (2, 'big'); INSERT INTO \"ünï\" VALUES (1, 'small'), (2, 'small');",
     "Ä", "BIG", "Ünï|2|2|'BIG'", "Ünï|(2,BIG)"},
    {"columns_called_empty_and_active",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, \"\" TEXT, active TEXT); INSERT INTO t VALUES (1, 'e', 'a'), (2, 'e', 'a');",
     nullptr, "", "E!", "t|2|2|'E!'|'a'", nullptr},
    {"a_column_called_active",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, active TEXT, page TEXT); INSERT INTO t VALUES (1, 'a', 'p'), (2, 'a', 'p');",
     "CREATE TABLE t (id int PRIMARY KEY, active text, page text); INSERT INTO t VALUES (1, 'a', 'p'), (2, 'a', 'p');",
     "active", "on", "t|2|2|'on'|'p'", "t|(2,on,p)"},

    {"quotes_and_spaces_in_names",
     "we\"ird 'one'",
     "CREATE TABLE \"we\"\"ird 'one'\" (\"my id\" INTEGER PRIMARY KEY, \"it's \"\"x\"\"\" TEXT); "
     "INSERT INTO \"we\"\"ird 'one'\" VALUES (1, 'a'), (2, 'b');",
     "CREATE TABLE \"we\"\"ird 'one'\" (\"my id\" int PRIMARY KEY, \"it's \"\"x\"\"\" text); "
     "INSERT INTO \"we\"\"ird 'one'\" VALUES (1, 'a'), (2, 'b');",
     "it's \"x\"", "B", "we\"ird 'one'|2|2|'B'", "we\"ird 'one'|(2,B)"},

    // ---- SQLite's declared types: which take any text, which numbers only ----
    {"date_datetime_timestamp_string_boolean_take_any_text",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, d date, dt datetime, ts timestamp, s string, b boolean); "
     "INSERT INTO t VALUES (1, '2024-01-01', 'x', 'y', 'z', 1), (2, '2024-01-02', 'x', 'y', 'z', 0);",
     nullptr, "s", "abc", "t|2|2|'2024-01-02'|'x'|'y'|'abc'|0", nullptr},
    {"a_boolean_column_holding_words_takes_a_word",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, b boolean, n INTEGER); INSERT INTO t VALUES (1, 'no', 5), (2, 'no', 6);",
     nullptr, "b", "yes", "t|2|2|'yes'|6", nullptr},
    {"a_date_column_stores_a_number_looking_text_as_sqlite_does",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, d date); INSERT INTO t VALUES (1, 'a'), (2, 'b');",
     nullptr, "d", "2024", "t|2|2|2024", nullptr},
    {"an_untyped_column_holding_text_is_edited_as_text",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, u, n INTEGER); INSERT INTO t VALUES (1, 'one', 1), (2, 'two', 2), (3, x'00ff', 3);",
     nullptr, "u", "deux", "t|2|2|'deux'|2", nullptr},
    {"inf_is_no_number",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, r REAL, n INTEGER); INSERT INTO t VALUES (1, 1.5, 1), (2, 2.5, 2);",
     "CREATE TABLE t (id int PRIMARY KEY, r double precision, n int); INSERT INTO t VALUES (1, 1.5, 1), (2, 2.5, 2);",
     "r", "inf", nullptr, nullptr, "r takes a number, not \\\"inf\\\""},
    {"nan_is_no_number",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, d DECIMAL(10, 2), n INTEGER); INSERT INTO t VALUES (1, 1.5, 1), (2, 2.5, 2);",
     "CREATE TABLE t (id int PRIMARY KEY, d numeric(10, 2), n int); INSERT INTO t VALUES (1, 1.5, 1), (2, 2.5, 2);",
     "d", "nan", nullptr, nullptr, "d takes a number, not \\\"nan\\\""},
    {"a_double_precision_column_takes_numbers",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, r DOUBLE PRECISION, f FLOAT); INSERT INTO t VALUES (1, 1.5, 1.0), (2, 2.5, 2.0);",
     nullptr, "r", "0.1", "t|2|2|0.1|2.0", nullptr},

    // ---- Generated columns: shown, never written ----
    {"generated_columns_follow_what_they_are_made_of",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, v INTEGER GENERATED ALWAYS AS (a * 2), "
     "s INTEGER GENERATED ALWAYS AS (a + 1) STORED, z TEXT); INSERT INTO t (id, a, z) VALUES (1, 1, 'k'), (2, 2, 'k'), (3, 3, 'k');",
     "CREATE TABLE t (id int PRIMARY KEY, a int, s int GENERATED ALWAYS AS (a + 1) STORED, z text); "
     "INSERT INTO t (id, a, z) VALUES (1, 1, 'k'), (2, 2, 'k'), (3, 3, 'k');",
     "a", "10", "t|2|2|10|20|11|'k'", "t|(2,10,11,k)"},

    // ---- Keys a user types ----
    {"a_text_key_is_typed_into_a_new_record",
     "t",
     "CREATE TABLE t (code TEXT NOT NULL PRIMARY KEY, name TEXT); INSERT INTO t VALUES ('b', 'bee'), ('c', 'sea'), ('a', 'ay');",
     "CREATE TABLE t (code text PRIMARY KEY, name text); INSERT INTO t VALUES ('b', 'bee'), ('c', 'sea'), ('a', 'ay');",
     "name", "B", "t|1|'b'|'B'", "t|(b,B)", nullptr, nullptr,
     {{"code", "zz"}, {"name", "zed"}}, "t|4|'zz'|'zed'", "t|(zz,zed)"},
    {"a_composite_key_is_typed_into_a_new_record",
     "t",
     "CREATE TABLE t (a TEXT NOT NULL, b INTEGER NOT NULL, v TEXT, PRIMARY KEY (a, b)) WITHOUT ROWID; "
     "INSERT INTO t VALUES ('x', 2, 'x2'), ('x', 1, 'x1'), ('y', 1, 'y1');",
     "CREATE TABLE t (a text, b int, v text, PRIMARY KEY (a, b)); INSERT INTO t VALUES ('x', 2, 'x2'), ('x', 1, 'x1'), ('y', 1, 'y1');",
     "v", "X2", "t|'x'|2|'X2'", "t|(x,2,X2)", nullptr, nullptr,
     {{"a", "y"}, {"b", "2"}, {"v", "y2"}}, "t|'y'|2|'y2'", "t|(y,2,y2)"},
    {"a_uuid_key_is_typed_into_a_new_record",
     "t", nullptr,
     "CREATE TABLE t (id uuid PRIMARY KEY, name text); INSERT INTO t VALUES "
     "('00000000-0000-0000-0000-000000000001', 'one'), ('00000000-0000-0000-0000-000000000002', 'two');",
     "name", "TWO", nullptr, "t|(00000000-0000-0000-0000-000000000002,TWO)", nullptr, nullptr,
     {{"id", "00000000-0000-0000-0000-0000000000aa"}, {"name", "new"}}, nullptr,
     "t|(00000000-0000-0000-0000-0000000000aa,new)"},
    {"an_integer_key_left_empty_is_given_by_the_database",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO t VALUES (1, 'one'), (5, 'five');",
     "CREATE TABLE t (id int GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, name text); "
     "INSERT INTO t (name) VALUES ('one'), ('two');",
     "name", "Five", "t|5|5|'Five'", "t|(2,Five)", nullptr, nullptr,
     {{"name", "new"}}, "t|6|6|'new'", "t|(3,new)"},
    {"a_not_null_column_with_a_default_gets_its_default",
     "t",
     "CREATE TABLE t (id INTEGER PRIMARY KEY, name TEXT, kind TEXT NOT NULL DEFAULT 'plain', n INTEGER NOT NULL DEFAULT 7); "
     "INSERT INTO t VALUES (1, 'one', 'odd', 1), (2, 'two', 'even', 2);",
     "CREATE TABLE t (id serial PRIMARY KEY, name text, kind text NOT NULL DEFAULT 'plain', n int NOT NULL DEFAULT 7); "
     "INSERT INTO t VALUES (1, 'one', 'odd', 1), (2, 'two', 'even', 2); SELECT setval('t_id_seq', 2);",
     "name", "Two", "t|2|2|'Two'|'even'|2", "t|(2,Two,even,2)", nullptr, nullptr,
     {{"name", "three"}}, "t|3|3|'three'|'plain'|7", "t|(3,three,plain,7)"},

    // ---- Identity columns: Undo Delete puts the record back with its own ----
    {"an_identity_the_server_always_gives",
     "t", nullptr,
     "CREATE TABLE t (id int GENERATED ALWAYS AS IDENTITY PRIMARY KEY, name text); "
     "INSERT INTO t (name) VALUES ('one'), ('two'), ('three');",
     "name", "Two", nullptr, "t|(2,Two)", nullptr, nullptr, {{"name", "four"}}, nullptr, "t|(4,four)"},

    // ---- A table without a declared key: its records walked by rowid ----
    {"undo_delete_without_a_declared_key_keeps_the_rowid",
     "t",
     "CREATE TABLE t (name TEXT, n INTEGER); INSERT INTO t VALUES ('one', 1), ('two', 2), ('three', 3);",
     nullptr, "name", "Two", "t|2|'Two'|2", nullptr},

    // ---- Foreign keys, kept ----
    {"a_post_pointing_at_no_parent_is_refused",
     "child",
     "CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO parent VALUES (1, 'p1'), (2, 'p2'); "
     "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent (id), name TEXT); "
     "INSERT INTO child VALUES (1, 1, 'c1'), (2, 2, 'c2');",
     "CREATE TABLE parent (id int PRIMARY KEY, name text); INSERT INTO parent VALUES (1, 'p1'), (2, 'p2'); "
     "CREATE TABLE child (id int PRIMARY KEY, parent int REFERENCES parent (id), name text); "
     "INSERT INTO child VALUES (1, 1, 'c1'), (2, 2, 'c2');",
     "parent", "9", nullptr, nullptr, "foreign key constraint"},
    {"a_post_pointing_at_a_parent_goes_through",
     "child",
     "CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO parent VALUES (1, 'p1'), (2, 'p2'); "
     "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent (id), name TEXT); "
     "INSERT INTO child VALUES (1, 1, 'c1'), (2, 2, 'c2');",
     "CREATE TABLE parent (id int PRIMARY KEY, name text); INSERT INTO parent VALUES (1, 'p1'), (2, 'p2'); "
     "CREATE TABLE child (id int PRIMARY KEY, parent int REFERENCES parent (id), name text); "
     "INSERT INTO child VALUES (1, 1, 'c1'), (2, 2, 'c2');",
     "parent", "1", "child|2|2|1|'c2'", "child|(2,1,c2)"},
    {"a_deferred_foreign_key_is_refused_as_the_post_commits",
     "child",
     "CREATE TABLE parent (id INTEGER PRIMARY KEY); INSERT INTO parent VALUES (1), (2); "
     "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED); "
     "INSERT INTO child VALUES (1, 1), (2, 2);",
     "CREATE TABLE parent (id int PRIMARY KEY); INSERT INTO parent VALUES (1), (2); "
     "CREATE TABLE child (id int PRIMARY KEY, parent int REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED); "
     "INSERT INTO child VALUES (1, 1), (2, 2);",
     "parent", "9", nullptr, nullptr, "foreign key constraint"},
    {"a_delete_leaving_children_without_their_parent_is_refused",
     "parent",
     "CREATE TABLE parent (id INTEGER PRIMARY KEY, name TEXT); INSERT INTO parent VALUES (1, 'p1'), (2, 'p2'); "
     "CREATE TABLE child (id INTEGER PRIMARY KEY, parent INTEGER REFERENCES parent (id), name TEXT); "
     "INSERT INTO child VALUES (1, 2, 'c1');",
     "CREATE TABLE parent (id int PRIMARY KEY, name text); INSERT INTO parent VALUES (1, 'p1'), (2, 'p2'); "
     "CREATE TABLE child (id int PRIMARY KEY, parent int REFERENCES parent (id), name text); "
     "INSERT INTO child VALUES (1, 2, 'c1');",
     "name", "P2", "parent|2|2|'P2'", "parent|(2,P2)", nullptr, "foreign key constraint"},

    // ---- PostgreSQL's own types: each posted as typed, read by the server
    // by the column's type, and every row matched as the server compares it ----
    {"postgresql_types_a_text_beside_them", "t", nullptr, kPgTypes, "note", "N2", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",N2)"},
    {"postgresql_types_a_boolean", "t", nullptr, kPgTypes, "b", "yes", nullptr, "t|(2,t,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_a_char_n", "t", nullptr, kPgTypes, "c", "xy", nullptr, "t|(2,f,\"xy   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_an_inet", "t", nullptr, kPgTypes, "i", "10.1.2.3", nullptr, "t|(2,f,\"cd   \",10.1.2.3,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_a_json", "t", nullptr, kPgTypes, "j", "{\"a\":1}", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"{\"\"a\"\":1}\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_a_uuid", "t", nullptr, kPgTypes, "u", "A0EEBC99-9C0B-4EF8-BB6D-6BB9BD380A99", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a99,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_an_array", "t", nullptr, kPgTypes, "a", "{4,5}", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{4,5}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_a_date", "t", nullptr, kPgTypes, "d", "2024-12-31", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2024-12-31,\"2023-01-01 00:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_a_timestamp", "t", nullptr, kPgTypes, "ts", "2024-06-01 12:00", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2024-06-01 12:00:00\",02:00:00,2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_an_interval", "t", nullptr, kPgTypes, "iv", "3 days", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",\"3 days\",2.250,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_a_numeric", "t", nullptr, kPgTypes, "n", "7.5", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,7.500,sad,\"\\\\x01\",n2)"},
    {"postgresql_types_an_enum", "t", nullptr, kPgTypes, "m", "happy", nullptr, "t|(2,f,\"cd   \",192.168.0.0/16,\"[ 1 ]\",a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a12,\"{3,NULL}\",2023-01-01,\"2023-01-01 00:00:00\",02:00:00,2.250,happy,\"\\\\x01\",n2)"},
    {"postgresql_types_a_date_that_is_none", "t", nullptr, kPgTypes, "d", "someday", nullptr, nullptr,
     "invalid input syntax for type date"},
    {"postgresql_types_an_enum_value_that_is_none", "t", nullptr, kPgTypes, "m", "angry", nullptr, nullptr,
     "invalid input value for enum mood"},
};

enum class Backend { SQLite, PostgreSQL };

std::string backendName(Backend b) { return b == Backend::SQLite ? "sqlite" : "postgresql"; }
void PrintTo(Backend b, std::ostream* os) { *os << backendName(b); }

// The database a shape is made in, and what every table of it holds.
class ShapeDatabase {
public:
    ShapeDatabase(const Shape& s, Backend b) : m_backend(b) {
        if (b == Backend::SQLite) {
            m_file = m_dir.file("shapes.db");
            Peer(m_file, Peer::Create).exec(s.sqlite);
        } else {
            testing::PgServer& server = testing::PgServer::shared();
            const std::string db = server.newDatabase();
            m_uri = server.uri(db);
            m_pg = std::make_unique<PgConnection>(server.conninfo(db));
            m_pg->script(s.pg);
        }
    }

    std::string database() const { return m_backend == Backend::SQLite ? m_file : m_uri; }

    // Every row of every table, as "TABLE|...", sorted.
    std::vector<std::string> rows() {
        std::vector<std::string> out;
        if (m_backend == Backend::SQLite) {
            Peer peer(m_file);
            for (const std::string& t : lines(peer.rows("SELECT name FROM sqlite_schema WHERE type = 'table' "
                                                        "AND name NOT LIKE 'sqlite%' ORDER BY name"))) {
                std::string cells = "'" + sqlQuote(t) + "'";
                if (peer.rows("SELECT count(*) FROM pragma_table_list(" + literal(t) + ") WHERE wr = 0") == "1")
                    cells += " || '|' || rowid";
                for (const std::string& c : lines(peer.rows("SELECT name FROM pragma_table_xinfo(" + literal(t) + ")")))
                    cells += " || '|' || quote(" + quoteIdentifier(c) + ")";
                for (const std::string& r : lines(peer.rows("SELECT " + cells + " FROM " + quoteIdentifier(t))))
                    out.push_back(r);
            }
        } else {
            const PgResult tables = m_pg->query("SELECT relname FROM pg_class WHERE relkind = 'r' AND "
                                                "relnamespace = 'public'::regnamespace ORDER BY relname");
            for (int i = 0; i < tables.rows(); ++i) {
                const std::string t = *tables.text(i, 0);
                const PgResult r = m_pg->query("SELECT $1 || '|' || x::text FROM " + quoteIdentifier(t) + " AS x", {t});
                for (int j = 0; j < r.rows(); ++j) out.push_back(*r.text(j, 0));
            }
        }
        std::sort(out.begin(), out.end());
        return out;
    }

private:
    static std::vector<std::string> lines(const std::string& s) {
        std::vector<std::string> out;
        std::size_t b = 0;
        while (!s.empty() && b <= s.size()) {
            const std::size_t e = s.find('\n', b);
            out.push_back(s.substr(b, e == std::string::npos ? std::string::npos : e - b));
            if (e == std::string::npos) break;
            b = e + 1;
        }
        return out;
    }
    static std::string sqlQuote(const std::string& s) {
        std::string out;
        for (char c : s) out += c == '\'' ? std::string("''") : std::string(1, c);
        return out;
    }
    static std::string literal(const std::string& s) { return "'" + sqlQuote(s) + "'"; }

    Backend m_backend;
    TempDir m_dir;
    std::string m_file, m_uri;
    std::unique_ptr<PgConnection> m_pg;
};

// `after` less `before`, and `before` less `after`.
std::pair<std::vector<std::string>, std::vector<std::string>> difference(const std::vector<std::string>& before,
                                                                         const std::vector<std::string>& after) {
    std::vector<std::string> added, removed;
    std::set_difference(after.begin(), after.end(), before.begin(), before.end(), std::back_inserter(added));
    std::set_difference(before.begin(), before.end(), after.begin(), after.end(), std::back_inserter(removed));
    return {added, removed};
}

std::string joined(const std::vector<std::string>& v) {
    std::string out;
    for (const std::string& s : v) out += (out.empty() ? "" : "\n") + s;
    return out;
}

// A driver string: the text in double quotes, quotes and backslashes escaped.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) out += c == '"' || c == '\\' ? std::string("\\") + c : std::string(1, c);
    return out + "\"";
}

// Whether the transcript says this, in any case of ASCII letters (SQLite
// writes FOREIGN KEY where PostgreSQL writes foreign key).
bool says(const std::string& transcript, const std::string& what) {
    return foldName(transcript).find(foldName(what)) != std::string::npos;
}

// What builds the form --table makes for `table` of the database.
std::function<std::unique_ptr<Form>(Host&)> tableForm(std::string table, std::string database) {
    return [table = std::move(table), database = std::move(database)](Host& host) {
        FormSource src;
        src.table = table;
        src.database = database;
        return buildForm(src, host);
    };
}

// The table t that `sql` makes in a fresh SQLite file, and the form --table makes for it.
struct FileTable {
    explicit FileTable(const char* sql) : file(made(dir.file("t.db"), sql)), run(tableForm("t", file)) {}
    static std::string made(std::string file, const char* sql) {
        Peer(file, Peer::Create).exec(sql);
        return file;
    }
    std::string rows(const char* query) const { return Peer(file).rows(query); }

    TempDir dir;
    std::string file;
    FormRun run;
};

class TableShapesTest : public ::testing::TestWithParam<std::tuple<Shape, Backend>> {};

TEST_P(TableShapesTest, APostADeleteAndAnUndoChangeOnlyWhatTheyMean) {
    const auto& [s, backend] = GetParam();
    ShapeDatabase db(s, backend);
    const char* after = backend == Backend::SQLite ? s.sqliteAfter : s.pgAfter;
    const char* added = backend == Backend::SQLite ? s.sqliteNew : s.pgNew;

    // The fields' names as the form gives them, from the table's columns.
    const auto columns = DataConnection::open(db.database())->table(s.table)->columns();
    const std::vector<std::string> names = tableFieldNames(columns);
    auto field = [&](const char* column) {
        for (std::size_t i = 0; i < columns.size(); ++i)
            if (columns[i].name == column) return names[i];
        throw std::runtime_error(std::string("no column ") + column);
    };
    FormRun run(tableForm(s.table, db.database()));
    const std::string f = field(s.column);
    const std::vector<std::string> start = db.rows();

    // The post, on the second record.
    run.run("call " + f + ".edit()\nclick \"Next\"\n");
    ASSERT_EQ(run.status, 0) << run.err.str();
    // A check box (a boolean of 0s and 1s, or a server's) takes a toggle, not text.
    if (run.find(f).isCheckBox()) run.run("click " + f + "\n");
    else run.find(f).setProperty("value", Value(std::string(s.typed)));
    const std::string posted = run.run("call " + f + ".action(DataUnlockRecord)\n");
    const std::vector<std::string> afterPost = db.rows();
    if (s.refused) {
        EXPECT_TRUE(says(posted, s.refused)) << posted;
        EXPECT_EQ(joined(afterPost), joined(start)) << "a refused post wrote";
        EXPECT_EQ(run.find(f).value().asString(), s.typed) << "the edit was not kept";
        run.run("call " + f + ".action(DataCancelRecord)\n");
    } else {
        EXPECT_EQ(posted, "0 = True\n");
        const auto [plus, minus] = difference(start, afterPost);
        EXPECT_EQ(joined(plus), after) << "the post wrote more or other than the edited row";
        EXPECT_EQ(minus.size(), 1u) << joined(minus);
    }

    // The delete of that record, then Undo Delete.
    const std::string deleted = run.run("call " + f + ".action(DataDeleteRecord)\n");
    const std::vector<std::string> afterDelete = db.rows();
    if (s.deleteRefused) {
        EXPECT_TRUE(says(deleted, s.deleteRefused)) << deleted;
        EXPECT_EQ(joined(afterDelete), joined(afterPost)) << "a refused delete wrote";
    } else {
        const auto [plus, minus] = difference(afterPost, afterDelete);
        EXPECT_TRUE(plus.empty()) << joined(plus);
        ASSERT_EQ(minus.size(), 1u) << deleted;
        if (!s.refused) {
            EXPECT_EQ(minus[0], after);
        }
        EXPECT_EQ(run.run("call " + f + ".undoDelete()\n"), "0 status \"Deleted record restored\"\n0 = True\n");
        EXPECT_EQ(joined(db.rows()), joined(afterPost)) << "Undo Delete did not put back the record as it was";
    }

    // A new record, its fields typed as a user types them; its key read-only once posted.
    if (!s.typedNew.empty()) {
        std::string script = "call " + f + ".action(DataInsertRecord)\n";
        for (const auto& [column, text] : s.typedNew) script += "type " + field(column) + " " + quoted(text) + "\n";
        const std::string inserted = run.run(script + "call " + f + ".action(DataUnlockRecord)\n");
        EXPECT_EQ(inserted, "0 = True\n0 = True\n");
        const auto [plus, minus] = difference(afterPost, db.rows());
        EXPECT_EQ(joined(plus), added);
        EXPECT_TRUE(minus.empty()) << joined(minus);
        for (const TableColumn& c : columns)
            if (c.key && !c.type.generated) {
                const std::string key = field(c.name.c_str());
                EXPECT_EQ(run.run("type " + key + " \"x\"\n"),
                          "0 status \"" + c.name + " is the record's key: it is typed only into a new record\"\n");
            }
    }
    EXPECT_EQ(run.status, 0) << run.err.str();
}

std::vector<std::tuple<Shape, Backend>> shapesOnTheirBackends() {
    std::vector<std::tuple<Shape, Backend>> out;
    for (const Shape& s : kShapes) {
        if (s.sqlite) out.emplace_back(s, Backend::SQLite);
        if (s.pg) out.emplace_back(s, Backend::PostgreSQL);
    }
    return out;
}

INSTANTIATE_TEST_SUITE_P(Shapes, TableShapesTest, ::testing::ValuesIn(shapesOnTheirBackends()),
                         [](const auto& i) {
                             return std::string(std::get<0>(i.param).name) + "_on_" + backendName(std::get<1>(i.param));
                         });

// The form written for a table reopens as the same form: the same fields,
// each bound to the same column, whatever its name.
TEST_P(TableShapesTest, TheFormWrittenForTheTableReopens) {
    const auto& [s, backend] = GetParam();
    ShapeDatabase db(s, backend);
    std::ostringstream discard;
    RecordingHost host(discard);
    FormSource src;
    src.table = s.table;
    src.database = db.database();
    const OpenedForm opened = openForm(src, host);
    const std::string text = writeFormFile(opened.doc);
    FormDoc again = parseFormFile(text, "written.tform");
    EXPECT_EQ(writeFormFile(again), text);
    const std::unique_ptr<Form> reopened = buildForm(again, host, openFormDatabase(again, db.database()));
    const auto columns = DataConnection::open(db.database())->table(s.table)->columns();
    const std::vector<std::string> names = tableFieldNames(columns);
    for (std::size_t i = 0; i < columns.size(); ++i) {
        Object* f = reopened->resolve(reopened->page(), names[i]);
        ASSERT_TRUE(f) << names[i];
        Object* was = opened.form->resolve(opened.form->page(), names[i]);
        EXPECT_EQ(f->value().toDisplay(), was->value().toDisplay()) << columns[i].name;
    }
}

// Undo Delete on a table without a declared key puts the record back under
// its old rowid; when another row took that rowid meanwhile, under a new one,
// and the other row is left as it is.
TEST(TableShapesUndoTest, ARowidAnotherRowTookMeanwhileGivesTheRecordANewOne) {
    FileTable t("CREATE TABLE t (name TEXT, n INTEGER); INSERT INTO t VALUES ('one', 1), ('two', 2), ('three', 3)");
    FormRun& run = t.run;
    run.run("call name.edit()\nclick \"Next\"\ncall name.action(DataDeleteRecord)\n"
            "other \"INSERT INTO t (rowid, name, n) VALUES (2, 'taken', 0)\"\n");
    EXPECT_EQ(run.run("call name.undoDelete()\nshow name.value\n"),
              "0 status \"Deleted record restored\"\n0 = True\n0 name.value = \"two\"\n");
    EXPECT_EQ(run.status, 0) << run.err.str();
    EXPECT_EQ(t.rows("SELECT rowid, name, n FROM t ORDER BY rowid"), "1|one|1\n2|taken|0\n3|three|3\n4|two|2");
}

// A column of no declared type is edited as text, and is read-only only on
// a record where it holds a BLOB, shown by its size.
TEST(TableShapesUndoTest, AnUntypedColumnIsReadOnlyOnlyWhereItHoldsABlob) {
    FileTable t("CREATE TABLE t (id INTEGER PRIMARY KEY, u); INSERT INTO t VALUES (1, 'one'), (2, x'00ff')");
    FormRun& run = t.run;
    EXPECT_EQ(run.run("call u.edit()\nclick \"Next\"\nshow u.value\ntype u \"x\"\nclick \"Previous\"\ntype u \"!\"\n"
                      "call u.action(DataUnlockRecord)\n"),
              "0 = True\n0 u.value = \"(2 bytes)\"\n0 status \"u holds binary data and is read-only here\"\n0 = True\n");
    EXPECT_EQ(t.rows("SELECT id, quote(u) FROM t"), "1|'one!'\n2|X'00FF'");
}

// A generated column's field says why it takes no typing, and code that
// writes it writes nothing.
TEST(TableShapesUndoTest, AGeneratedColumnIsNeverWritten) {
    FileTable t("CREATE TABLE t (id INTEGER PRIMARY KEY, a INTEGER, g INTEGER AS (a * 2)); "
                "INSERT INTO t (id, a) VALUES (1, 1)");
    FormRun& run = t.run;
    EXPECT_EQ(run.run("call a.edit()\ntype g \"5\"\n"), "0 = True\n0 status \"g is computed by the database and is read-only\"\n");
    run.find("g").setProperty("value", Value(std::string("7")));
    run.find("a").setProperty("value", Value(std::string("3")));
    EXPECT_EQ(run.run("call a.action(DataUnlockRecord)\nshow g.value\n"), "0 = True\n0 g.value = \"6\"\n");
    EXPECT_EQ(t.rows("SELECT id, a, g FROM t"), "1|3|6");
}

}  // namespace
}  // namespace tabulon
