#pragma once
// One table on a PostgreSQL server, as a record cursor walks it: rows in
// primary-key order, each move one indexed query (a row comparison on the
// key, LIMIT 1), and writes that match the row as it was read.
//
// The table is found by its name exactly as the catalog spells it (case,
// any letters, dots and all), among the tables the search path shows; its
// columns, their types and its primary key come from the catalog. Every name in the SQL is the catalog's,
// quoted; every value is a bound parameter in PostgreSQL's text form, which
// reads back exactly what it wrote for every type. A write matches the row as
// read the way the server compares each column's type (a char(n) without its
// padding, a boolean as a boolean); a type the server has no equality for
// (json, xml, point) is matched by its own text form, the text that was read.
//
// Changes other connections commit are told by a trigger the table carries,
// tabulon_notify_change: after every INSERT, UPDATE, DELETE or TRUNCATE
// statement it sends NOTIFY tabulon_changes with the table's qualified name.
// The table gets it (with the function tabulon_notify_change(), one in each
// schema that has such tables, or where this user may not make one there,
// the one the search path finds, whoever made it) when it is first opened by
// a user who may add triggers to it; one who may not is told no live
// changes, and the records are still read and written as usual.

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "data/postgresql.h"

namespace tabulon {

class PgTable {
public:
    // A value in PostgreSQL's text form; NULL as nullopt.
    using Value = std::optional<std::string>;
    using Key = std::vector<Value>;  // the primary key's columns, in key order
    struct Row {
        Key key;
        std::vector<Value> values;  // every column, in table order
    };
    struct Column {
        std::string name;
        std::string type;  // as the catalog writes it ("integer", "character varying(20)")
        bool notNull = false;
        int keyPart = 0;  // 1-based place in the primary key; 0 when not in it
        bool textLike = false;  // a string type, where an empty field is the empty string
        bool hasDefault = false;  // the server fills it when an insert leaves it out
        char identity = 0;        // 'a' GENERATED ALWAYS AS IDENTITY, 'd' BY DEFAULT, 0 none
        bool generated = false;   // GENERATED ALWAYS AS (...) STORED: the server computes it
        // The type has an equality the server compares it by; otherwise a
        // value read is matched by the type's own text form.
        bool comparable = true;
    };

    // Throws DataError for a table that is not there or is ambiguous. A
    // table without a primary key is walked by where its rows lie (their
    // ctid, the key's one value) and may only be read: see byPlace().
    PgTable(std::shared_ptr<PgConnection> db, std::string_view table);

    const std::string& name() const { return m_name; }  // as the catalog has it
    const std::string& qualifiedName() const { return m_qualified; }  // "schema"."table", quoted
    const std::vector<Column>& columns() const { return m_columns; }
    const std::vector<int>& keyColumns() const { return m_key; }  // places in columns(), in key order
    // The table has no primary key: a row's key is its ctid, which a write
    // moves, so the rows are not written through this.
    bool byPlace() const { return m_byPlace; }

    std::optional<Row> first();
    std::optional<Row> last();
    std::optional<Row> after(const Key& k);
    std::optional<Row> before(const Key& k);
    std::optional<Row> at(const Key& k);
    bool any();
    bool anyAfter(const Key& k);
    bool anyBefore(const Key& k);
    long long count();
    long long countBefore(const Key& k);
    // countBefore's statement, for another connection to run with the key's values.
    std::string countBeforeQuery(std::size_t keyColumns) const;
    // The first row after `after` (none: from the first) in the walk's order
    // for which `condition` holds, with `param` as $1; one query.
    std::optional<Row> firstWhere(const std::string& condition, const Value& param, const Key* after);
    // The n-th row (from 1) in the walk's order.
    std::optional<Row> nth(long long n);

    // A row with what the record navigator asks of the rows beside it, as
    // one statement reads them: whether any row lies before it and after it
    // in the walk's order, and with `counted` the number of rows and of
    // those before it. The row is the first or last one, the one after or
    // before the key, or the one at it. Not for a table walked by place.
    enum class Side { First, Last, After, Before, At };
    struct Near {
        std::optional<Row> row;  // none: no such row, and nothing else is known
        bool before = false, after = false;
        std::optional<long long> count, countBefore;
    };
    Near near(Side side, const Key* k, bool counted);

    // Whether a write of one row changes nothing else of the table: no
    // trigger but the program's own and no rule acts on it (a foreign key's
    // checks aside), as the catalog said when the table was opened.
    bool writesOnlyTheRow() const { return m_alone; }

    // Each write is one statement and so one transaction.
    // Inserts the given columns (places in columns()) and returns the row as
    // stored, in a transaction whose id is taken first. When the connection
    // breaks as the COMMIT is sent, this connects again and asks the server
    // whether that transaction committed: if it did, the row is returned
    // (Recovered::ThisPost); if not, the error is thrown and posting again is
    // safe. Should the server not be back yet, the next insert asks first:
    // when it posts the same values again and the first went through, that
    // row is returned (ThisPost); when it posts other values, they are
    // inserted and Recovered::EarlierPost tells that the first is there too.
    // With `overriding`, an identity the server always gives takes the value given.
    enum class Recovered { No, ThisPost, EarlierPost };
    Row insert(const std::vector<std::pair<int, Value>>& values, Recovered* recovered = nullptr, bool overriding = false);
    // Asks what became of an insert whose outcome is not known yet, before
    // an update or delete is posted; true when it went through.
    bool settleEarlierInsert();
    // Inserts a deleted row back with every value it had: an identity's
    // value too (OVERRIDING SYSTEM VALUE), a generated column's left to the
    // server.
    Row restore(const std::vector<Value>& values);
    // Sets the given columns of the row when every column still holds what
    // `original` read; returns the row as stored, or nothing when another
    // user changed or deleted it since.
    // With `beside`, where no key column is written and writesOnlyTheRow(),
    // the same statement also tells whether rows lie before and after the row
    // (beside->row set); otherwise beside->row stays empty.
    std::optional<Row> update(const Row& original, const std::vector<std::pair<int, Value>>& values,
                              Near* beside = nullptr);
    // Deletes the row when it is still as `original` read it; false otherwise.
    bool remove(const Row& original);

    // Whether another connection (or this one) committed a change to the table
    // since the last call. Reads what the server sent, never the table. When
    // the table's only writes since the last call were this one's own, and
    // they write nothing but their row (writesOnlyTheRow), the notices they
    // raised tell nothing new and are dropped.
    bool takeChanged();
    // The same, telling apart what was heard: `table`, a change that may have
    // touched any row or the number of rows; `rows`, rows another program of
    // this kind updated in place (its key and every other row as they were),
    // each as rowDetail() writes its key.
    struct Heard {
        bool table = false;
        std::vector<std::string> rows;
        bool any() const { return table || !rows.empty(); }
    };
    Heard takeHeard();
    // How a change notice names the row with this key; empty where the key's
    // text could read differently on another connection (a date, a float,
    // whose text follows the session's settings), so no notice names it.
    std::string rowDetail(const Key& k) const;
    // False when the table could not be given its trigger (see above).
    bool liveChanges() const { return m_live; }

    // Why the server refused a write, in the user's words.
    static std::string reason(const PgError& e);

    PgConnection& connection() { return *m_db; }
    std::shared_ptr<PgConnection> sharedConnection() const { return m_db; }

private:
    bool anyBeyond(const char* name, const char* comparison, const Key& k);
    std::optional<Row> one(const std::string& name, const std::string& sql, const std::vector<Value>& params);
    Row rowOf(const PgResult& r, int row) const;
    void installTrigger();
    std::string notifyFunction();
    bool comparableType(const std::string& oid);
    bool committed(const std::string& xid);
    static constexpr long long kLastBlock = 4294967294;  // the highest block a ctid names, less one
    static long long blockOf(const std::string& tid);
    static std::string tidAt(long long block);
    long long blocks();
    std::optional<Row> placeAfter(const std::string& tid);
    std::optional<Row> placeBefore(const std::string& tid);
    bool othersActOnTable();
    std::vector<Value> originalParams(const Row& original, std::size_t first, std::string& where) const;

    std::shared_ptr<PgConnection> m_db;
    std::string m_name;       // the table's own name
    std::string m_qualified;  // "schema"."table"
    std::string m_schema;
    std::string m_notice;     // schema.table, as the trigger sends it
    std::vector<Column> m_columns;
    std::vector<int> m_key;
    std::string m_select;  // SELECT the columns FROM the table
    std::string m_order, m_orderDesc, m_keyRow;
    std::string m_prefix;  // prepared statements' names start with it
    bool m_live = false;
    bool m_byPlace = false;
    bool m_alone = false;
    bool m_keySameEverywhere = false;  // every key column's text is the same on every connection
    bool m_wrote = false;  // this connection wrote the table since the last look for changes
    struct Unsettled {
        std::string xid;
        std::vector<std::pair<int, Value>> values;  // what was posted
        Row row;  // what the server made of it
    };
    std::optional<Unsettled> m_unsettled;  // an insert whose COMMIT's outcome is not known yet
};

}  // namespace tabulon
