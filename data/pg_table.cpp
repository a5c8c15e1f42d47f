#include "data/pg_table.h"

#include <unistd.h>

#include <algorithm>

#include "engine/names.h"

namespace tabulon {

namespace {

constexpr const char* kChannel = "tabulon_changes";

std::string joined(const std::vector<std::string>& parts, std::string_view sep) {
    std::string out;
    for (std::size_t i = 0; i < parts.size(); ++i) out += (i ? std::string(sep) : "") + parts[i];
    return out;
}

std::string param(std::size_t n) { return "$" + std::to_string(n); }

}  // namespace

PgTable::PgTable(std::shared_ptr<PgConnection> db, std::string_view table) : m_db(std::move(db)) {
    const std::string where = m_db->described();
    // The name exactly; another spelling is named in the message, not opened.
    const PgResult found = m_db->query(
        "SELECT n.nspname, c.relname, c.oid::text FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
        "WHERE c.relkind IN ('r', 'p') AND pg_table_is_visible(c.oid) AND c.relname = $1",
        {std::string(table)});
    if (found.rows() == 0) {
        const PgResult like = m_db->query(
            "SELECT c.relname FROM pg_class c WHERE c.relkind IN ('r', 'p') AND pg_table_is_visible(c.oid) "
            "AND lower(c.relname) = lower($1) ORDER BY c.relname LIMIT 1",
            {std::string(table)});
        if (like.rows() > 0)
            throw DataError(where + " has no table " + std::string(table) + " (names are matched exactly: there is " +
                            *like.text(0, 0) + ")");
        throw DataError(where + " has no table " + std::string(table));
    }
    const std::string schema = *found.text(0, 0);
    m_name = *found.text(0, 1);
    const std::string oid = *found.text(0, 2);
    m_schema = schema;
    m_qualified = quoteIdentifier(schema) + "." + quoteIdentifier(m_name);
    m_notice = schema + "." + m_name;
    m_prefix = "t" + oid + "_";

    const PgResult cols = m_db->query(
        "SELECT a.attname, format_type(a.atttypid, a.atttypmod), a.attnotnull, "
        "coalesce((SELECT k.n FROM unnest(i.indkey) WITH ORDINALITY k(att, n) WHERE k.att = a.attnum), 0), "
        "t.typcategory = 'S', a.atthasdef, a.attidentity, a.attgenerated, a.atttypid::text "
        "FROM pg_attribute a JOIN pg_type t ON t.oid = a.atttypid "
        "LEFT JOIN pg_index i ON i.indrelid = a.attrelid AND i.indisprimary "
        "WHERE a.attrelid = $1::oid AND a.attnum > 0 AND NOT a.attisdropped ORDER BY a.attnum",
        {oid});
    std::vector<std::pair<int, int>> key;  // place in the key, place in the table
    for (int r = 0; r < cols.rows(); ++r) {
        Column c{*cols.text(r, 0), *cols.text(r, 1), cols.text(r, 2) == "t", static_cast<int>(cols.integer(r, 3)),
                 cols.text(r, 4) == "t", cols.text(r, 5) == "t"};
        c.identity = cols.text(r, 6).value_or("").empty() ? 0 : (*cols.text(r, 6))[0];
        c.generated = !cols.text(r, 7).value_or("").empty();
        // The server gives an identity its value when an insert leaves it out.
        if (c.identity) c.hasDefault = true;
        c.comparable = comparableType(*cols.text(r, 8));
        if (c.keyPart) key.emplace_back(c.keyPart, r);
        m_columns.push_back(std::move(c));
    }
    std::sort(key.begin(), key.end());
    std::vector<std::string> keyNames, selected;
    for (const auto& [part, place] : key) {
        m_key.push_back(place);
        keyNames.push_back(quoteIdentifier(m_columns[static_cast<std::size_t>(place)].name));
    }
    for (const Column& c : m_columns) selected.push_back(quoteIdentifier(c.name));
    // Without a primary key the rows are walked in the order of where they
    // lie (a move is a TID range scan); a row's place changes when it is
    // written, so such a table is only read.
    m_byPlace = key.empty();
    if (m_byPlace) {
        keyNames = {"ctid"};
        selected.push_back("ctid");
    }
    m_select = "SELECT " + joined(selected, ", ") + " FROM " + m_qualified;
    m_order = " ORDER BY " + joined(keyNames, ", ");
    std::vector<std::string> desc;
    for (const std::string& k : keyNames) desc.push_back(k + " DESC");
    m_orderDesc = " ORDER BY " + joined(desc, ", ");
    m_keyRow = keyNames.size() == 1 ? keyNames[0] : "(" + joined(keyNames, ", ") + ")";
    installTrigger();
    m_alone = !othersActOnTable();
    // Types whose text form no session setting changes.
    m_keySameEverywhere = !m_byPlace && std::all_of(m_key.begin(), m_key.end(), [&](int place) {
        const std::string& t = m_columns[static_cast<std::size_t>(place)].type;
        return t == "smallint" || t == "integer" || t == "bigint" || t == "text" || t == "uuid" ||
               t.starts_with("character varying") || t == "character" || t.starts_with("character(");
    });
}

// Whether a trigger other than the program's own, or a rule, may change the
// table's rows when one row is written. A foreign key's own triggers that
// only check or refuse change nothing; one that cascades or sets values does.
bool PgTable::othersActOnTable() {
    return m_db
        ->query("SELECT EXISTS (SELECT 1 FROM pg_trigger t JOIN pg_proc p ON p.oid = t.tgfoid WHERE t.tgrelid = $1::regclass "
                "AND t.tgname NOT IN ('tabulon_notify_change', 'tabulon_notify_truncate') AND NOT (p.pronamespace = "
                "'pg_catalog'::regnamespace AND p.proname IN ('RI_FKey_check_ins', 'RI_FKey_check_upd', "
                "'RI_FKey_noaction_del', 'RI_FKey_noaction_upd', 'RI_FKey_restrict_del', 'RI_FKey_restrict_upd'))) "
                "OR EXISTS (SELECT 1 FROM pg_rewrite WHERE ev_class = $1::regclass AND rulename <> '_RETURN')",
                {m_qualified})
               .text(0, 0) == "t";
}

// Whether the server can compare values of the type with `=` as the type
// defines it. An array or domain is as its elements or base type; a composite
// is compared field by field only when each field could be, so it goes by
// its text; a geometric type's `=` compares areas, not shapes. For the rest
// the server is asked whether `=` takes the type.
bool PgTable::comparableType(const std::string& oid) {
    const PgResult t = m_db->query(
        "SELECT typtype, typcategory, typelem::text, typbasetype::text, format_type(oid, NULL) FROM pg_type WHERE oid = $1::oid",
        {oid});
    if (t.rows() == 0) return false;
    const std::string kind = *t.text(0, 0), category = *t.text(0, 1);
    if (kind == "d") return comparableType(*t.text(0, 3));
    if (category == "A" && t.text(0, 2) != "0") return comparableType(*t.text(0, 2));
    if (kind == "c" || kind == "p" || category == "G") return false;
    const std::string type = *t.text(0, 4);
    try {
        m_db->query("SELECT NULL::" + type + " = NULL::" + type);
        return true;
    } catch (const PgError& e) {
        if (e.connectionLost()) throw;
        return false;
    }
}

// The function and the triggers are made in one transaction under one
// advisory lock that every program making them takes first: several opening
// a new table at once wait for each other, and each after the first finds
// what was made and makes nothing. The function is the table's schema's own
// (one per schema); where this user may not make it there, one of the same
// name on the search path does, whoever owns it: a trigger only needs the
// right to run it.
void PgTable::installTrigger() {
    const char* kTriggers = "SELECT count(*) FROM pg_trigger WHERE tgrelid = $1::regclass AND "
                            "tgname IN ('tabulon_notify_change', 'tabulon_notify_truncate')";
    if (m_db->query(kTriggers, {m_qualified}).integer(0, 0) < 2) {
        try {
            m_db->query("BEGIN");
            m_db->query("SELECT pg_advisory_xact_lock(hashtext('tabulon_notify_change'))");
            const std::string function = notifyFunction();
            for (const char* t : {"tabulon_notify_change", "tabulon_notify_truncate"}) {
                const bool there = m_db->query("SELECT 1 FROM pg_trigger WHERE tgrelid = $1::regclass AND tgname = $2",
                                               {m_qualified, std::string(t)})
                                       .rows() > 0;
                if (there) continue;
                const std::string when = std::string_view(t) == "tabulon_notify_change" ? "INSERT OR UPDATE OR DELETE" : "TRUNCATE";
                m_db->query("CREATE TRIGGER " + std::string(t) + " AFTER " + when + " ON " + m_qualified +
                            " FOR EACH STATEMENT EXECUTE FUNCTION " + function + "()");
            }
            m_db->query("COMMIT");
        } catch (const PgError& e) {
            if (e.connectionLost()) throw;
            m_db->query("ROLLBACK");
            // Without the right to add triggers the table is still read and written; it is not watched.
            if (e.sqlState() == "42501") return;
            throw;
        }
    }
    m_db->listen(kChannel);
    m_live = true;
}

// The qualified name of the function the triggers run, made in the table's
// schema when neither it nor one on the search path is there. Inside the
// transaction installTrigger opens.
std::string PgTable::notifyFunction() {
    const char* kFind = "SELECT quote_ident(n.nspname) || '.tabulon_notify_change' FROM pg_proc p "
                        "JOIN pg_namespace n ON n.oid = p.pronamespace WHERE p.proname = 'tabulon_notify_change' "
                        "AND p.pronargs = 0 AND n.nspname = $1";
    if (const PgResult own = m_db->query(kFind, {m_schema}); own.rows() > 0) return *own.text(0, 0);
    const std::string function = quoteIdentifier(m_schema) + ".tabulon_notify_change";
    m_db->query("SAVEPOINT tabulon_function");
    try {
        m_db->query("CREATE FUNCTION " + function +
                    "() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
                    "PERFORM pg_notify('tabulon_changes', TG_TABLE_SCHEMA || '.' || TG_TABLE_NAME); RETURN NULL; END $$");
        m_db->query("RELEASE SAVEPOINT tabulon_function");
        return function;
    } catch (const PgError& e) {
        if (e.connectionLost() || e.sqlState() != "42501") throw;
        m_db->query("ROLLBACK TO SAVEPOINT tabulon_function");
        const PgResult visible = m_db->query(
            "SELECT quote_ident(n.nspname) || '.tabulon_notify_change' FROM pg_proc p JOIN pg_namespace n ON n.oid = "
            "p.pronamespace WHERE p.oid = to_regprocedure('tabulon_notify_change()')");
        if (visible.rows() == 0) throw;
        return *visible.text(0, 0);
    }
}

// ---- Reading ----

PgTable::Row PgTable::rowOf(const PgResult& r, int row) const {
    Row out;
    for (std::size_t c = 0; c < m_columns.size(); ++c) out.values.push_back(r.text(row, static_cast<int>(c)));
    for (int k : m_key) out.key.push_back(out.values[static_cast<std::size_t>(k)]);
    if (m_byPlace) out.key.push_back(r.text(row, static_cast<int>(m_columns.size())));
    return out;
}

std::optional<PgTable::Row> PgTable::one(const std::string& name, const std::string& sql,
                                         const std::vector<Value>& params) {
    const PgResult r = m_db->prepared(m_prefix + name, sql, params);
    if (r.rows() == 0) return std::nullopt;
    return rowOf(r, 0);
}

namespace {

// ($1, $2, ...) from the first parameter on, one for each key column.
std::string keyParams(std::size_t n, std::size_t first = 1) {
    std::vector<std::string> p;
    for (std::size_t i = 0; i < n; ++i) p.push_back(param(first + i));
    return n == 1 ? p[0] : "(" + joined(p, ", ") + ")";
}

}  // namespace

std::optional<PgTable::Row> PgTable::first() {
    if (m_byPlace) return placeAfter(tidAt(0));
    return one("first", m_select + m_order + " LIMIT 1", {});
}

std::optional<PgTable::Row> PgTable::last() {
    if (m_byPlace) return placeBefore(tidAt(std::min(blocks(), kLastBlock)));
    return one("last", m_select + m_orderDesc + " LIMIT 1", {});
}

// ---- Walking by place ----
//
// A TID range scan reads every row in its range and sorts them, so a move
// looks in a window of blocks beside the row it starts from, twice as wide
// each time it finds nothing, up to the end of the table: a move reads a
// block or two, not the rest of the table.

long long PgTable::blockOf(const std::string& tid) { return std::atoll(tid.c_str() + 1); }

std::string PgTable::tidAt(long long block) { return "(" + std::to_string(block) + ",0)"; }

long long PgTable::blocks() {
    return m_db
        ->prepared(m_prefix + "blocks", "SELECT pg_relation_size($1::regclass) / current_setting('block_size')::bigint",
                   {m_qualified})
        .integer(0, 0);
}

std::optional<PgTable::Row> PgTable::placeAfter(const std::string& tid) {
    const long long from = blockOf(tid), end = blocks();
    for (long long w = 1;; w *= 2) {
        const long long to = std::min(from + w, kLastBlock);
        if (auto r = one("placeAfter", m_select + " WHERE ctid > $1::tid AND ctid < $2::tid ORDER BY ctid LIMIT 1",
                         {tid, tidAt(to)}))
            return r;
        if (to >= end || to >= kLastBlock) return std::nullopt;
    }
}

std::optional<PgTable::Row> PgTable::placeBefore(const std::string& tid) {
    const long long from = blockOf(tid);
    for (long long w = 1;; w *= 2) {
        const long long lo = std::max(from - w + 1, 0LL);
        if (auto r = one("placeBefore",
                         m_select + " WHERE ctid < $1::tid AND ctid >= $2::tid ORDER BY ctid DESC LIMIT 1",
                         {tid, tidAt(lo)}))
            return r;
        if (lo == 0) return std::nullopt;
    }
}

std::optional<PgTable::Row> PgTable::after(const Key& k) {
    if (m_byPlace) return placeAfter(*k[0]);
    return one("after", m_select + " WHERE " + m_keyRow + " > " + keyParams(k.size()) + m_order + " LIMIT 1", k);
}

std::optional<PgTable::Row> PgTable::before(const Key& k) {
    if (m_byPlace) return placeBefore(*k[0]);
    return one("before", m_select + " WHERE " + m_keyRow + " < " + keyParams(k.size()) + m_orderDesc + " LIMIT 1", k);
}

std::optional<PgTable::Row> PgTable::firstWhere(const std::string& condition, const Value& param, const Key* after) {
    std::string sql = m_select + " WHERE (" + condition + ")";
    std::vector<Value> params{param};
    if (after) {
        sql += " AND " + m_keyRow + " > " + (m_byPlace ? std::string("$2::tid") : keyParams(after->size(), 2));
        params.insert(params.end(), after->begin(), after->end());
    }
    // Its text differs from search to search: not kept prepared.
    const PgResult r = m_db->query(sql + m_order + " LIMIT 1", params);
    if (r.rows() == 0) return std::nullopt;
    return rowOf(r, 0);
}

// The row is read in a subquery; the rows beside it are looked for with an
// alias of their own, so that no name of the table's can stand for either.
PgTable::Near PgTable::near(Side side, const Key* k, bool counted) {
    static constexpr const char* kNames[] = {"nearFirst", "nearLast", "nearAfter", "nearBefore", "nearAt"};
    const auto s = static_cast<std::size_t>(side);
    std::string inner = m_select;
    std::vector<Value> params;
    if (k) params = *k;
    switch (side) {
        case Side::First: inner += m_order; break;
        case Side::Last: inner += m_orderDesc; break;
        case Side::After: inner += " WHERE " + m_keyRow + " > " + keyParams(k->size()) + m_order; break;
        case Side::Before: inner += " WHERE " + m_keyRow + " < " + keyParams(k->size()) + m_orderDesc; break;
        case Side::At: inner += " WHERE " + m_keyRow + " = " + keyParams(k->size()); break;
    }
    std::vector<std::string> outerKey, besideKey;
    for (int place : m_key) {
        const std::string name = quoteIdentifier(m_columns[static_cast<std::size_t>(place)].name);
        outerKey.push_back("tabulon_row." + name);
        besideKey.push_back("tabulon_beside." + name);
    }
    const std::string row = outerKey.size() == 1 ? outerKey[0] : "(" + joined(outerKey, ", ") + ")";
    const std::string beside = besideKey.size() == 1 ? besideKey[0] : "(" + joined(besideKey, ", ") + ")";
    // The nearest row on each side, in the key's order, which the key's
    // index finds at once. As an EXISTS the planner may scan the whole table
    // for a row that is not there: before the first record, after the last.
    auto any = [&](const char* cmp, const std::string& order) {
        return "(SELECT 1 FROM " + m_qualified + " tabulon_beside WHERE " + beside + cmp + row + order + " LIMIT 1) IS NOT NULL";
    };
    std::string sql = "SELECT tabulon_row.*, " + any(" < ", m_orderDesc) + ", " + any(" > ", m_order);
    if (counted)
        sql += ", (SELECT count(*) FROM " + m_qualified + "), (SELECT count(*) FROM " + m_qualified +
               " tabulon_beside WHERE " + beside + " < " + row + ")";
    sql += " FROM (" + inner + " LIMIT 1) tabulon_row";
    const PgResult r = m_db->prepared(m_prefix + kNames[s] + (counted ? "Counted" : ""), sql, params);
    Near out;
    if (r.rows() == 0) return out;
    out.row = rowOf(r, 0);
    const int n = static_cast<int>(m_columns.size());
    out.before = r.text(0, n) == "t";
    out.after = r.text(0, n + 1) == "t";
    if (counted) {
        out.count = r.integer(0, n + 2);
        out.countBefore = r.integer(0, n + 3);
    }
    return out;
}

std::optional<PgTable::Row> PgTable::nth(long long n) {
    if (n < 1) return std::nullopt;
    return one("nth", m_select + m_order + " LIMIT 1 OFFSET $1::bigint", {std::to_string(n - 1)});
}

std::optional<PgTable::Row> PgTable::at(const Key& k) {
    return one("at", m_select + " WHERE " + m_keyRow + " = " + keyParams(k.size()), k);
}

bool PgTable::any() { return m_db->prepared(m_prefix + "any", "SELECT 1 FROM " + m_qualified + " LIMIT 1", {}).rows() > 0; }

bool PgTable::anyAfter(const Key& k) {
    if (m_byPlace) return placeAfter(*k[0]).has_value();
    return anyBeyond("anyAfter", " > ", k);
}

bool PgTable::anyBefore(const Key& k) {
    if (m_byPlace) return placeBefore(*k[0]).has_value();
    return anyBeyond("anyBefore", " < ", k);
}

// Whether a row lies beyond the key on the side the comparison names.
bool PgTable::anyBeyond(const char* name, const char* comparison, const Key& k) {
    // In the key's order, so that the nearest row is found by the key's index, not by a scan.
    const std::string order = std::string(comparison) == " > " ? m_order : m_orderDesc;
    const std::string sql =
        "SELECT 1 FROM " + m_qualified + " WHERE " + m_keyRow + comparison + keyParams(k.size()) + order + " LIMIT 1";
    return m_db->prepared(m_prefix + name, sql, k).rows() > 0;
}

long long PgTable::count() {
    return m_db->prepared(m_prefix + "count", "SELECT count(*) FROM " + m_qualified, {}).integer(0, 0);
}

std::string PgTable::countBeforeQuery(std::size_t keyColumns) const {
    return "SELECT count(*) FROM " + m_qualified + " WHERE " + m_keyRow + " < " + keyParams(keyColumns);
}

long long PgTable::countBefore(const Key& k) {
    return m_db->prepared(m_prefix + "countBefore", countBeforeQuery(k.size()), k).integer(0, 0);
}

// ---- Writing ----

PgTable::Row PgTable::restore(const std::vector<Value>& values) {
    std::vector<std::pair<int, Value>> all;
    bool always = false;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        if (m_columns[c].generated) continue;
        always = always || m_columns[c].identity == 'a';
        all.emplace_back(static_cast<int>(c), values[c]);
    }
    return insert(all, nullptr, always);
}

PgTable::Row PgTable::insert(const std::vector<std::pair<int, Value>>& values, Recovered* recovered, bool overriding) {
    if (recovered) *recovered = Recovered::No;
    std::vector<std::string> cols, params;
    std::vector<Value> bound;
    for (const auto& [c, v] : values) {
        cols.push_back(quoteIdentifier(m_columns[static_cast<std::size_t>(c)].name));
        params.push_back(param(params.size() + 1));
        bound.push_back(v);
    }
    std::vector<std::string> selected;
    for (const Column& c : m_columns) selected.push_back(quoteIdentifier(c.name));
    const std::string sql = "INSERT INTO " + m_qualified +
                            (cols.empty() ? " DEFAULT VALUES"
                                          : " (" + joined(cols, ", ") + ")" + (overriding ? " OVERRIDING SYSTEM VALUE" : "") +
                                                " VALUES (" + joined(params, ", ") + ")") +
                            " RETURNING " + joined(selected, ", ");
    if (m_unsettled) {
        // An earlier post lost its COMMIT's answer and the server could not
        // be asked then: it is settled before anything is posted again.
        const bool done = committed(m_unsettled->xid);
        const Unsettled was = std::move(*m_unsettled);
        m_unsettled.reset();
        if (done && was.values == values) {
            if (recovered) *recovered = Recovered::ThisPost;
            return was.row;
        }
        if (done && recovered) *recovered = Recovered::EarlierPost;
    }
    m_wrote = true;
    m_db->query("BEGIN");
    std::string xid;
    Row row;
    try {
        xid = *m_db->query("SELECT pg_current_xact_id()::text").text(0, 0);
        row = rowOf(m_db->query(sql, bound), 0);
    } catch (const PgError& e) {
        // Nothing was committed: a transaction cut off before its COMMIT is rolled back by the server.
        if (!e.connectionLost()) m_db->query("ROLLBACK");
        throw;
    }
    try {
        m_db->query("COMMIT");
    } catch (const PgError& e) {
        if (!e.connectionLost()) throw;
        // The COMMIT may have gone through with only its answer lost, and a
        // post tried again would then add the row twice: the server is asked
        // what became of the transaction first.
        m_unsettled = Unsettled{xid, values, row};
        try {
            m_db->reconnect();
        } catch (const PgError&) {
            throw e;
        }
        const bool done = committed(xid);
        m_unsettled.reset();
        if (!done) throw;
        if (recovered) *recovered = Recovered::ThisPost;
    }
    return row;
}

bool PgTable::settleEarlierInsert() {
    if (!m_unsettled) return false;
    const bool done = committed(m_unsettled->xid);
    m_unsettled.reset();
    return done;
}

// What the server says of a transaction of an earlier connection: committed,
// aborted, or (the old connection's server process not yet gone) still in
// progress, which is waited out.
bool PgTable::committed(const std::string& xid) {
    for (int i = 0; i < 250; ++i) {
        const PgResult r = m_db->query("SELECT pg_xact_status($1::xid8)", {xid});
        const std::optional<std::string> status = r.text(0, 0);
        if (status == "committed") return true;
        if (status != "in progress") return false;
        usleep(20'000);
    }
    throw DataError("the connection to " + m_db->described() +
                    " was lost as the record was posted, and the server cannot yet tell whether the post went through: "
                    "look for the record before posting it again");
}

// The row's key, then every column compared with what was read: by the
// column's own type, or where that has no equality by the type's output (what
// format's %s gives, the very text that was read; a cast to text may differ,
// as a boolean's 'true' does from its 't').
std::vector<PgTable::Value> PgTable::originalParams(const Row& original, std::size_t first, std::string& where) const {
    std::vector<Value> out = original.key;
    where = m_keyRow + " = " + keyParams(original.key.size(), first);
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const Column& col = m_columns[c];
        const std::string name = quoteIdentifier(col.name), p = param(first + out.size());
        if (col.comparable)
            where += " AND " + name + " IS NOT DISTINCT FROM " + p + "::" + col.type;
        else
            where += " AND (CASE WHEN " + name + " IS NULL THEN NULL ELSE format('%s', " + name + ") END) IS NOT DISTINCT FROM " +
                     p + "::text";
        out.push_back(original.values[c]);
    }
    return out;
}

std::optional<PgTable::Row> PgTable::update(const Row& original, const std::vector<std::pair<int, Value>>& values,
                                            Near* beside) {
    std::vector<std::string> sets, selected;
    std::vector<Value> bound;
    bool keyWritten = false;
    for (const auto& [c, v] : values) {
        keyWritten = keyWritten || std::find(m_key.begin(), m_key.end(), c) != m_key.end();
        sets.push_back(quoteIdentifier(m_columns[static_cast<std::size_t>(c)].name) + " = " + param(bound.size() + 1));
        bound.push_back(v);
    }
    if (sets.empty()) {
        const std::string& k = m_columns[static_cast<std::size_t>(m_key[0])].name;
        sets.push_back(quoteIdentifier(k) + " = " + quoteIdentifier(k));
    }
    std::string where;
    for (Value& v : originalParams(original, bound.size() + 1, where)) bound.push_back(std::move(v));
    for (const Column& c : m_columns) selected.push_back(quoteIdentifier(c.name));
    // The statement's snapshot is the one before the row is written; the rows
    // beside it are the same after, as long as its key and no other row moves.
    const bool withBeside = beside && !keyWritten && m_alone;
    if (withBeside) {
        std::vector<std::string> rowKey, besideKey;
        for (int place : m_key) {
            const std::string name = quoteIdentifier(m_columns[static_cast<std::size_t>(place)].name);
            rowKey.push_back(m_qualified + "." + name);
            besideKey.push_back("tabulon_beside." + name);
        }
        const std::string row = rowKey.size() == 1 ? rowKey[0] : "(" + joined(rowKey, ", ") + ")";
        const std::string other = besideKey.size() == 1 ? besideKey[0] : "(" + joined(besideKey, ", ") + ")";
        for (const char* cmp : {" < ", " > "})
            selected.push_back("EXISTS (SELECT 1 FROM " + m_qualified + " tabulon_beside WHERE " + other + cmp + row + ")");
    }
    std::string sql =
        "UPDATE " + m_qualified + " SET " + joined(sets, ", ") + " WHERE " + where + " RETURNING " + joined(selected, ", ");
    // Where nothing but the row changes, a notice of the statement's own
    // tells which row it wrote, or that it wrote none (the trigger tells of
    // every UPDATE, one that matched no row too), so that other programs
    // showing other rows need not read theirs again. The trigger's notice
    // follows it in the same transaction.
    const std::string detail = m_live && m_alone && !keyWritten ? rowDetail(original.key) : std::string();
    if (!detail.empty()) {
        bound.push_back(m_notice + "\nrow " + detail);
        bound.push_back(m_notice + "\nnone");
        sql = "WITH tabulon_written AS (" + sql + ") SELECT tabulon_written.* FROM (SELECT pg_notify('" + kChannel +
              "', CASE WHEN EXISTS (SELECT 1 FROM tabulon_written) THEN " + param(bound.size() - 1) + " ELSE " +
              param(bound.size()) + " END)) tabulon_told LEFT JOIN tabulon_written ON true";
    }
    m_wrote = true;
    const PgResult r = m_db->query(sql, bound);
    // Joined to the notice, no row written reads as one row of NULLs, its key's too.
    if (r.rows() != 1 || !r.text(0, m_key[0])) return std::nullopt;
    Row out = rowOf(r, 0);
    if (withBeside) {
        const int n = static_cast<int>(m_columns.size());
        *beside = Near{out, r.text(0, n) == "t", r.text(0, n + 1) == "t", std::nullopt, std::nullopt};
    }
    return out;
}

bool PgTable::remove(const Row& original) {
    std::string where;
    const std::vector<Value> bound = originalParams(original, 1, where);
    m_wrote = true;
    return m_db->query("DELETE FROM " + m_qualified + " WHERE " + where, bound).affected() == 1;
}

bool PgTable::takeChanged() { return takeHeard().any(); }

PgTable::Heard PgTable::takeHeard() {
    Heard out;
    if (!m_live) return out;
    m_db->pollNotifications();
    const bool ownAreMine = m_wrote && m_alone;
    m_wrote = false;
    const auto from = ownAreMine ? PgConnection::Sender::Others : PgConnection::Sender::Anyone;
    out.table = m_db->takeNotification(m_notice, from);
    static const std::string kRow = "row ";
    for (std::string& d : m_db->takeDetails(m_notice, from)) {
        if (d.starts_with(kRow)) out.rows.push_back(d.substr(kRow.size()));
        else if (d != "none") out.table = true;  // a detail this program does not know: anything may have changed
    }
    return out;
}

// Each key value as its length, a colon and its text; NULL as "-". A notice
// is kept short of the server's 8000 bytes.
std::string PgTable::rowDetail(const Key& k) const {
    if (!m_keySameEverywhere) return {};
    std::string out;
    for (const Value& v : k) out += v ? std::to_string(v->size()) + ":" + *v : std::string("-");
    if (m_notice.size() + out.size() + 8 > 7900) return {};
    return out;
}

std::string PgTable::reason(const PgError& e) {
    const std::string& s = e.sqlState();
    if (e.connectionLost()) return e.what();
    if (s == "25006") return "the database is read-only";
    if (s == "42501") return "you may not change this table";
    if (s == "55P03" || s == "40P01") return "the table is locked by another program";
    if (s == "53100") return "the disk is full";
    return e.what();
}

}  // namespace tabulon
