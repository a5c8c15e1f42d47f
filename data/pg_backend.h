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
    long long countBefore(const Key& key) override;
    std::optional<Row> find(const Search& s, const Key* from) override;
    std::optional<Row> nth(long long n) override;

    Written insert(const Changes& values) override;
    std::optional<Written> update(const Row& original, const Changes& values) override;
    std::optional<Written> remove(const Row& original) override;
    Written restore(const Row& row) override;

    bool takeChanged() override;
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
