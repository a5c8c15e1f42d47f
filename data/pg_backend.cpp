#include "data/pg_backend.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <utility>

#include "data/sqlite.h"
#include "engine/names.h"

namespace tabulon {

namespace {

// bytea's text form: \x, then two hex digits a byte.
std::string byteaText(const std::string& bytes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::string out = "\\x";
    for (unsigned char b : bytes) {
        out += kHex[b >> 4];
        out += kHex[b & 15];
    }
    return out;
}

int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return 0;
}

std::string byteaBytes(const std::string& text) {
    std::string out;
    for (std::size_t i = 2; i + 1 < text.size(); i += 2)
        out += static_cast<char>(hexDigit(text[i]) * 16 + hexDigit(text[i + 1]));
    return out;
}

PgTable::Value textOf(const FieldValue& v) {
    if (v.kind == FieldValue::Kind::Null) return std::nullopt;
    if (v.kind == FieldValue::Kind::Blob) return byteaText(v.bytes);
    if (v.kind == FieldValue::Kind::Text) return v.bytes;
    return displayText(v);
}

FieldValue fieldOf(const PgTable::Value& v, Affinity a) {
    if (!v) return FieldValue::null();
    return a == Affinity::Blob ? FieldValue::ofBlob(byteaBytes(*v)) : FieldValue::ofText(*v);
}

// The class of values a column's type holds, from the catalog's name for it.
Affinity affinityOf(const PgTable::Column& c) {
    const std::string& t = c.type;
    if (t == "smallint" || t == "integer" || t == "bigint") return Affinity::Integer;
    if (t == "real" || t == "double precision") return Affinity::Real;
    if (t.starts_with("numeric")) return Affinity::Numeric;
    if (t == "bytea") return Affinity::Blob;
    return Affinity::Text;
}

std::vector<PgTable::Value> texts(const std::vector<FieldValue>& values) {
    std::vector<PgTable::Value> out;
    for (const FieldValue& v : values) out.push_back(textOf(v));
    return out;
}


PgTable::Row pgRow(const TableBackend::Row& r) { return {texts(r.key), texts(r.values)}; }

std::vector<std::pair<int, PgTable::Value>> pgChanges(const TableBackend::Changes& values) {
    std::vector<std::pair<int, PgTable::Value>> out;
    for (const auto& [c, v] : values) out.emplace_back(static_cast<int>(c), textOf(v));
    return out;
}

// Another user's own connection to the same database. After its SQL it
// sends a marker notice and waits until this program's connection has it:
// notices arrive in commit order, so whatever the SQL changed has been told.
class PgOther : public OtherConnection {
public:
    // `told`: whether this program's connection listens for the table's changes at all.
    PgOther(std::shared_ptr<PgConnection> mine, bool told)
        : m_mine(std::move(mine)), m_conn(m_mine->target()), m_told(told) {}
    void run(const std::string& sql) override {
        m_conn.script(sql);
        if (!m_told) return;
        const std::string marker = "tabulon-sync:" + std::to_string(++m_n);
        m_conn.query("SELECT pg_notify('tabulon_changes', $1)", {marker});
        if (!m_mine->awaitNotification(marker, 5000))
            throw DataError("the form's connection heard nothing of the other user's commit within 5 s");
    }

private:
    std::shared_ptr<PgConnection> m_mine;
    PgConnection m_conn;
    bool m_told;
    int m_n = 0;
};

}  // namespace

PgBackend::PgBackend(std::shared_ptr<PgConnection> db, std::string_view table)
    : m_db(db), m_table(db, table) {
    // Typed text is posted as typed, for the server to read by the column's
    // own type; the kinds only tell the form which fields take numbers and
    // which hold bytes.
    for (const PgTable::Column& c : m_table.columns()) {
        ColumnType type{affinityOf(c), c.notNull && c.textLike, c.hasDefault || c.generated, true};
        type.number = type.affinity == Affinity::Integer || type.affinity == Affinity::Real ||
                      type.affinity == Affinity::Numeric;
        type.bytes = type.affinity == Affinity::Blob;
        type.boolean = c.type == "boolean";
        // An identity the server always gives is typed by nobody, like a generated column.
        type.generated = c.generated || c.identity == 'a';
        m_columns.push_back({c.name, type, c.keyPart > 0});
    }
}

TableBackend::Row PgBackend::rowOf(const PgTable::Row& r) const {
    TableBackend::Row out;
    // A table without a primary key has the row's ctid for its key, in its text form.
    for (std::size_t i = 0; i < r.key.size(); ++i)
        out.key.push_back(m_table.byPlace() ? fieldOf(r.key[i], Affinity::Text)
                                            : fieldOf(r.key[i], m_columns[static_cast<std::size_t>(m_table.keyColumns()[i])].type.affinity));
    for (std::size_t i = 0; i < r.values.size(); ++i) out.values.push_back(fieldOf(r.values[i], m_columns[i].type.affinity));
    return out;
}

std::optional<TableBackend::Row> PgBackend::rowOf(const std::optional<PgTable::Row>& r) const {
    if (!r) return std::nullopt;
    return rowOf(*r);
}

// Reconnects first when the last call lost the connection.
template <class Fn>
auto PgBackend::connected(Fn&& fn) {
    if (m_db->lost()) {
        m_near.reset();
        m_db->reconnect();
    }
    return fn();
}

// A change heard now is older than the read about to be sent, which sees it:
// it is kept for takeChanged to tell, and the read stands after it.
void PgBackend::heardBeforeRead() {
    const PgTable::Heard h = m_table.takeHeard();
    if (h.table) {
        m_heard = m_heardTable = true;
        m_countsOwed = true;
    } else if (heardConcerns(h)) {
        m_heard = true;
    }
}

// Whether a change heard touches what this program holds: any change to the
// whole table does, an update in place only of the row last given or of the
// one whose neighbourhood stands (or of any row, where that is not known).
bool PgBackend::heardConcerns(const PgTable::Heard& h) const {
    if (h.table) return true;
    if (h.rows.empty()) return false;
    if (m_given.empty()) return true;
    std::vector<std::string> held;
    for (const Key& k : m_given) held.push_back(m_table.rowDetail(texts(k)));
    if (m_near) held.push_back(m_table.rowDetail(texts(m_near->key)));
    for (const std::string& r : h.rows)
        if (std::find(held.begin(), held.end(), r) != held.end()) return true;
    return false;
}

void PgBackend::given(const Key& key) {
    std::erase(m_given, key);
    m_given.insert(m_given.begin(), key);
    if (m_given.size() > 2) m_given.pop_back();
}

// Notes the key of a row handed out, for heardConcerns. A move leaves only
// the row it reached.
std::optional<TableBackend::Row> PgBackend::shown(std::optional<Row> row, bool moved) {
    if (row && moved) m_given.clear();
    if (row) given(row->key);
    return row;
}

// Reads the row on `side` of `from` with its neighbourhood, counting the
// rows too when a change may have moved the count.
std::optional<TableBackend::Row> PgBackend::readNear(PgTable::Side side, const Key* from, bool counted) {
    heardBeforeRead();
    const std::optional<PgTable::Key> key = from ? std::optional(texts(*from)) : std::nullopt;
    counted = counted || (m_countsOwed && !m_countsAway);
    PgTable::Near n = m_table.near(side, key ? &*key : nullptr, counted);
    if (!n.row) return std::nullopt;
    Row row = rowOf(*n.row);
    m_near = Neighbourhood{row.key, row, n.before, n.after, n.count, n.countBefore};
    if (counted) m_countsOwed = false;
    return row;
}

// The neighbourhood of the record at `key`, read afresh when none stands
// for it (or, asked for the count, none with a count); null when no record
// has that key now.
const PgBackend::Neighbourhood* PgBackend::around(const Key& key, bool counted) {
    if (!m_near || m_near->key != key || (counted && !m_near->count)) {
        if (!readNear(PgTable::Side::At, &key, counted)) return nullptr;
    }
    return &*m_near;
}

// What stood is no longer known after this program's own write.
void PgBackend::wrote(bool countChanges) {
    m_near.reset();
    if (countChanges) m_countsOwed = true;
}

bool PgBackend::readOnly() {
    if (m_table.byPlace()) return true;
    if (!m_readOnly) {
        const PgResult r = connected([&] {
            return m_db->query(
                "SELECT current_setting('transaction_read_only') = 'on' OR NOT (has_table_privilege($1::regclass, "
                "'INSERT') AND has_table_privilege($1::regclass, 'UPDATE') AND has_table_privilege($1::regclass, 'DELETE'))",
                {m_table.qualifiedName()});
        });
        m_readOnly = r.text(0, 0) == "t";
    }
    return *m_readOnly;
}

std::optional<TableBackend::Row> PgBackend::row(Towards where, const Key* from) {
    return connected([&] {
        if (!m_table.byPlace()) {
            static constexpr PgTable::Side kSides[] = {PgTable::Side::First, PgTable::Side::Last, PgTable::Side::After,
                                                       PgTable::Side::Before};
            return shown(readNear(kSides[static_cast<int>(where)], where == Towards::After || where == Towards::Before ? from : nullptr),
                         true);
        }
        switch (where) {
            case Towards::First: return shown(rowOf(m_table.first()), true);
            case Towards::Last: return shown(rowOf(m_table.last()), true);
            case Towards::After: return shown(rowOf(m_table.after(texts(*from))), true);
            case Towards::Before: break;
        }
        return shown(rowOf(m_table.before(texts(*from))), true);
    });
}

namespace {

std::string anyOf(const std::vector<std::string>& terms, std::size_t from, std::size_t to) {
    if (to - from == 1) return terms[from];
    const std::size_t mid = from + (to - from) / 2;
    return "(" + anyOf(terms, from, mid) + " OR " + anyOf(terms, mid, to) + ")";
}

// Whether the server reads `text` as a value of a number column of this affinity.
bool readsAs(Affinity a, const std::string& text) {
    if (text.empty()) return false;
    char* end = nullptr;
    if (a == Affinity::Integer) std::strtoll(text.c_str(), &end, 10);
    else std::strtod(text.c_str(), &end);
    return end == text.c_str() + text.size();
}

}  // namespace

// A whole value is compared by the column's own type where the text reads as
// one (so an index on it serves), a number column being left out where it
// does not; a column of another type (a date, a boolean) by its text form.
std::optional<TableBackend::Row> PgBackend::find(const Search& s, const Key* from) {
    const bool equal = s.match == Search::Match::Whole && !s.wildcards;
    std::vector<std::string> terms;
    for (std::size_t c = 0; c < m_columns.size(); ++c) {
        const ColumnType& t = m_columns[c].type;
        if (s.column ? *s.column != c : t.bytes) continue;
        const std::string q = quoteIdentifier(m_columns[c].name);
        const bool textLike = m_table.columns()[c].textLike;
        // lower($1) is folded once into the plan; ILIKE lowers the pattern again
        // for every value, which makes a long search text cost seconds.
        if (!equal) terms.push_back("lower(" + q + "::text) LIKE lower($1) ESCAPE '\\'");
        else if (textLike) terms.push_back(q + " = $1");
        else if (t.number) {
            if (readsAs(t.affinity, s.text)) terms.push_back(q + " = $1");
        } else {
            terms.push_back(q + "::text = $1");
        }
    }
    if (terms.empty()) return std::nullopt;
    return connected([&] {
        const std::optional<PgTable::Key> after = from ? std::optional(texts(*from)) : std::nullopt;
        return shown(rowOf(m_table.firstWhere(anyOf(terms, 0, terms.size()), equal ? s.text : likePattern(s),
                                              after ? &*after : nullptr)));
    });
}

std::optional<TableBackend::Row> PgBackend::nth(long long n) {
    return connected([&] { return shown(rowOf(m_table.nth(n))); });
}

std::optional<TableBackend::Row> PgBackend::at(const Key& key) {
    return connected([&]() -> std::optional<Row> {
        if (m_table.byPlace()) return shown(rowOf(m_table.at(texts(key))));
        if (const Neighbourhood* n = around(key, false)) return shown(n->row);
        return std::nullopt;
    });
}

bool PgBackend::exists(Towards where, const Key* from) {
    return connected([&] {
        if (where == Towards::First || where == Towards::Last) return m_table.any();
        if (!m_table.byPlace())
            if (const Neighbourhood* n = around(*from, false)) return where == Towards::After ? n->after : n->before;
        // The row is gone: what lies beyond where it was.
        if (where == Towards::After) return m_table.anyAfter(texts(*from));
        return m_table.anyBefore(texts(*from));
    });
}

long long PgBackend::count() {
    return connected([&] {
        if (m_near && !m_table.byPlace())
            if (const Neighbourhood* n = around(Key(m_near->key), true); n && n->count) return *n->count;
        m_countsOwed = false;
        return m_table.count();
    });
}

// A connection of the counting thread's own, to the same place with the same password.
BackgroundCount::Counter PgBackend::counter() {
    return [place = m_db->place(), sql = "SELECT count(*) FROM " + m_table.qualifiedName()](const std::atomic<bool>& stop) {
        PgConnection own(place, stop);
        return own.query(sql).integer(0, 0);
    };
}

// The rows before `key`, counted as countBefore does, on a connection of the
// counting thread's own.
BackgroundCount::Counter PgBackend::counterBefore(const Key& key) {
    return [place = m_db->place(), sql = m_table.countBeforeQuery(key.size()), k = texts(key)](const std::atomic<bool>& stop) {
        PgConnection own(place, stop);
        return own.query(sql, k).integer(0, 0);
    };
}

long long PgBackend::countBefore(const Key& key) {
    return connected([&] {
        if (!m_table.byPlace())
            if (const Neighbourhood* n = around(key, true); n && n->countBefore) return *n->countBefore;
        return m_table.countBefore(texts(key));
    });
}

TableBackend::Written PgBackend::insert(const Changes& values) {
    return connected([&] {
        wrote(true);
        PgTable::Recovered recovered = PgTable::Recovered::No;
        Written w{rowOf(m_table.insert(pgChanges(values), &recovered)), !m_table.writesOnlyTheRow(), {}};
        given(w.row->key);
        if (recovered == PgTable::Recovered::ThisPost)
            w.said = "The connection to " + m_db->described() +
                     " was lost as the record was posted; connected again, the server has it once";
        else if (recovered == PgTable::Recovered::EarlierPost)
            w.said = "The connection to " + m_db->described() +
                     " was lost as a record was posted; connected again, the record posted before went through, and this one too";
        return w;
    });
}

// What the status line says of an earlier insert whose COMMIT's answer was
// lost, settled before this write.
std::string PgBackend::settled() {
    if (!m_table.settleEarlierInsert()) return {};
    return "The connection to " + m_db->described() + " was lost as a record was posted; connected again, that record went through";
}

TableBackend::Written PgBackend::restore(const Row& row) {
    return connected([&] {
        wrote(true);
        Written w{rowOf(m_table.restore(texts(row.values))), !m_table.writesOnlyTheRow(), {}};
        given(w.row->key);
        return w;
    });
}

std::optional<TableBackend::Written> PgBackend::update(const Row& original, const Changes& values) {
    return connected([&]() -> std::optional<Written> {
        wrote(!m_table.writesOnlyTheRow());
        const std::string said = settled();
        heardBeforeRead();
        PgTable::Near beside;
        const auto r = m_table.update(pgRow(original), pgChanges(values), &beside);
        if (!r) return std::nullopt;
        Row row = rowOf(*r);
        given(row.key);
        if (beside.row) m_near = Neighbourhood{row.key, row, beside.before, beside.after, std::nullopt, std::nullopt};
        return Written{std::move(row), !m_table.writesOnlyTheRow(), said};
    });
}

std::optional<TableBackend::Written> PgBackend::remove(const Row& original) {
    return connected([&]() -> std::optional<Written> {
        wrote(true);
        const std::string said = settled();
        m_given.clear();
        if (!m_table.remove(pgRow(original))) return std::nullopt;
        return Written{std::nullopt, !m_table.writesOnlyTheRow(), said};
    });
}

// Asked a few times a second: while the server is away, a connection is
// tried again only every kRetryMs, so that looking costs next to nothing.
bool PgBackend::takeChanged() {
    if (m_db->lost()) {
        const auto now = std::chrono::steady_clock::now();
        if (now - m_lastTry < std::chrono::milliseconds(kRetryMs))
            throw PgError("the connection to " + m_db->described() + " was lost", "", true);
        m_lastTry = now;
    }
    return connected([&] {
        bool changed = std::exchange(m_heard, false);
        bool table = std::exchange(m_heardTable, false);
        const PgTable::Heard h = m_table.takeHeard();
        if (heardConcerns(h)) {
            // Heard after the last read: what it read no longer stands.
            changed = true;
            table = table || h.table;
            m_near.reset();
        }
        // A count read after the change stands; otherwise the next read counts.
        if (table && !(m_near && m_near->count)) m_countsOwed = true;
        m_keptCount = changed && !table;
        return changed;
    });
}

std::string PgBackend::readOnlyWhy() const {
    if (m_table.byPlace()) return "the table " + m_table.name() + " has no primary key to tell its records apart";
    return TableBackend::readOnlyWhy();
}

std::string PgBackend::notice() const {
    std::string out;
    if (m_table.byPlace())
        out = "The table " + m_table.name() + " can only be read: it has no primary key to tell its records apart";
    if (!m_table.liveChanges())
        out += (out.empty() ? "" : "; ") + std::string(out.empty() ? "Other" : "other") + " users' changes to " +
               m_table.name() + " show only when this form moves: you may not add the trigger that tells of them";
    return out;
}

std::string PgBackend::reason(const DataError& e) const {
    if (const auto* pg = dynamic_cast<const PgError*>(&e)) return PgTable::reason(*pg);
    return e.what();
}

std::optional<std::string> PgBackend::keyColumn() const {
    if (m_table.keyColumns().size() != 1) return std::nullopt;
    return m_columns[static_cast<std::size_t>(m_table.keyColumns()[0])].name;
}

std::string PgBackend::columnName(std::string_view column) const {
    for (const TableColumn& c : m_columns)
        if (c.name == column) return c.name;
    for (const TableColumn& c : m_columns)
        if (foldName(c.name) == foldName(column)) return c.name;
    return std::string(column);
}

std::unique_ptr<OtherConnection> PgBackend::openOther() {
    return connected([&] { return std::unique_ptr<OtherConnection>(std::make_unique<PgOther>(m_db, m_table.liveChanges())); });
}

}  // namespace tabulon
