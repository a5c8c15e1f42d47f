#pragma once
// A table on a PostgreSQL server behind a record source (see pg_table.h for
// how it is walked and watched). Values go both ways in PostgreSQL's text
// form, as Text field values: the server parses what was typed by the
// column's own type, so a field shows and posts exactly what the server
// holds. An emptied field posts NULL, or '' into a NOT NULL column of a
// string type.
//
// A connection the server dropped (a restart, a crash) fails the call that
// met it with one line; the next call connects again.
//
// A move is one statement: the row, whether rows lie before and after it,
// and, when a change was heard since the table was last counted, the count
// and the row's place (PgTable::near); not where the record source counts
// on threads of their own (countsAway), whose connections count instead. What it read stands as the record's
// neighbourhood, so that atFirst, atLast, "Record n of N" and a refresh of
// the same record ask the server nothing more, until:
//
//   event                                   | the neighbourhood
//   ----------------------------------------+-----------------------------------
//   another move, or a read of another key  | is read afresh with it
//   a change heard before the next read     | stands: that read is after it
//   a change taken in that was heard after  | is dropped: the next read asks
//   the read (takeChanged)                  |
//   this program's own write                | is dropped
//   a lost connection                       | is dropped
//
// Another program's update of one row in place (see PgTable::Heard) is a
// change only when it is the row this program was last given or the one
// whose neighbourhood stands; it moves no count.

#include <chrono>
#include <memory>
#include <string>

#include "data/pg_table.h"
#include "data/table_backend.h"

namespace tabulon {

class PgBackend : public TableBackend {
public:
    PgBackend(std::shared_ptr<PgConnection> db, std::string_view table);

    // The table's name as the catalog has it (the one asked for, exactly).
    const std::string& table() const override { return m_table.name(); }
    const std::string& where() const override { return m_db->described(); }
    const std::vector<TableColumn>& columns() const override { return m_columns; }
    bool readOnly() override;

    std::optional<Row> row(Towards where, const Key* from) override;
    std::optional<Row> at(const Key& key) override;
    bool exists(Towards where, const Key* from) override;
    long long count() override;
    BackgroundCount::Counter counter() override;
    long long countBefore(const Key& key) override;
    BackgroundCount::Counter counterBefore(const Key& key) override;
    void countsAway() override { m_countsAway = true; }
    std::optional<Row> find(const Search& s, const Key* from) override;
    std::optional<Row> nth(long long n) override;

    Written insert(const Changes& values) override;
    std::optional<Written> update(const Row& original, const Changes& values) override;
    std::optional<Written> remove(const Row& original) override;
    Written restore(const Row& row) override;

    bool takeChanged() override;
    bool changeKeptCount() const override { return m_keptCount; }
    bool connectionLost() const override { return m_db->lost(); }
    int changeSocket() const override { return m_table.liveChanges() && !m_db->lost() ? m_db->socket() : -1; }
    std::string reason(const DataError& e) const override;
    std::string readOnlyWhy() const override;
    std::string notice() const override;
    std::unique_ptr<OtherConnection> openOther() override;

    // The one column of the primary key; none when the key has several.
    std::optional<std::string> keyColumn() const;
    // A column's name as the catalog has it, found without regard to case.
    std::string columnName(std::string_view column) const;

private:
    template <class Fn>
    auto connected(Fn&& fn);
    // What one statement read of the current record and the rows beside it.
    struct Neighbourhood {
        Key key;
        Row row;
        bool before = false, after = false;
        std::optional<long long> count, countBefore;
    };
    // With `counted`, the read counts the rows whatever is owed.
    std::optional<Row> readNear(PgTable::Side side, const Key* from, bool counted = false);
    const Neighbourhood* around(const Key& key, bool counted);
    void heardBeforeRead();
    void wrote(bool countChanges);

    bool heardConcerns(const PgTable::Heard& h) const;
    std::optional<Row> shown(std::optional<Row> row, bool moved = false);

    std::optional<Neighbourhood> m_near;
    // The keys of the last rows reads and writes gave since the last move,
    // the latest first: the record shown is the last one, or (after a row
    // read only to look at it, as for a key found taken) the one before.
    // Empty: not known.
    std::vector<Key> m_given;
    void given(const Key& key);
    bool m_heardTable = false;  // what m_heard holds may have touched any row
    bool m_keptCount = false;   // what takeChanged told last changed rows in place only
    bool m_heard = false;       // a change heard before a read, not yet taken in
    // The count may have moved since it was last read. Not at first: a
    // read of the first record does not wait for a count of the table,
    // which the record source asks for (away from the form, in the window).
    bool m_countsOwed = false;
    // The counts are asked for on threads of their own: a read carries one
    // only when count() or countBefore() asks.
    bool m_countsAway = false;
    Row rowOf(const PgTable::Row& r) const;
    std::string settled();
    std::optional<Row> rowOf(const std::optional<PgTable::Row>& r) const;

    std::shared_ptr<PgConnection> m_db;
    PgTable m_table;
    std::vector<TableColumn> m_columns;
    std::optional<bool> m_readOnly;
    static constexpr int kRetryMs = 1000;
    std::chrono::steady_clock::time_point m_lastTry;
};

}  // namespace tabulon
