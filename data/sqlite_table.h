#pragma once
// A table in an SQLite file as a record source walks it. Every move is one
// query on the table's key:
//
//   table                                       | records go in the order of      | a record is
//   --------------------------------------------+---------------------------------+--------------
//   INTEGER PRIMARY KEY (the rowid)             | the key                         | its key
//   WITHOUT ROWID                               | the primary key, compared with  | its key
//                                               | its own collations              |
//   another primary key, every column NOT NULL  | the primary key, likewise       | its key
//   a primary key that may be NULL (such as     | the rowid                       | its rowid
//   INTEGER PRIMARY KEY DESC), or none          |                                 |
//
// A view, a virtual table, or a rowid table whose rowid every name of it
// (rowid, _rowid_, oid) hides, cannot be walked and is refused when the
// table is opened. A record written (inserted, or with its key edited) is
// found again by following its row through the write and the triggers that
// write fires, so a trigger that changes the key leaves the cursor on the row.
//
// Writes are one transaction each (BEGIN IMMEDIATE, waiting for other writers
// up to the busy timeout). Other connections' commits are seen in
// PRAGMA data_version, which changes without the table being read; the file
// and its log are watched (see FileWatch), so that it is asked when one of
// them is written rather than again and again.

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "data/file_watch.h"
#include "data/sqlite.h"
#include "data/table_backend.h"

namespace tabulon {

class SqliteTable : public TableBackend {
public:
    // Throws DataError for a table that is not there or cannot be walked.
    SqliteTable(std::shared_ptr<Database> db, std::string_view table);
    ~SqliteTable() override;

    const std::string& table() const override { return m_table; }
    const std::string& where() const override { return m_db->path(); }
    const std::vector<TableColumn>& columns() const override { return m_columns; }
    bool readOnly() override { return m_db->readOnly(); }
    bool sameName(std::string_view given, std::string_view name) const override;

    std::optional<Row> row(Towards where, const Key* from) override;
    std::optional<Row> at(const Key& key) override;
    bool exists(Towards where, const Key* from) override;
    long long count() override;
    BackgroundCount::Counter counter() override;
    bool countHoldsWrites() override;
    long long countBefore(const Key& key) override;
    BackgroundCount::Counter counterBefore(const Key& key) override;
    std::optional<Row> find(const Search& s, const Key* from) override;
    std::optional<Row> nth(long long n) override;

    Written insert(const Changes& values) override;
    std::optional<Written> update(const Row& original, const Changes& values) override;
    std::optional<Written> remove(const Row& original) override;
    Written restore(const Row& row) override;

    bool takeChanged() override;
    int changeSocket() const override { return m_watch.descriptor(); }
    void beginReads() override;
    void endReads() noexcept override;
    std::string reason(const DataError& e) const override;
    std::unique_ptr<OtherConnection> openOther() override;

    Database& database() { return *m_db; }

private:
    struct Statements;
    void chooseKey(const std::vector<ColumnInfo>& cols);
    std::optional<Row> take(Statement& s);
    void bindWalk(Statement& s, const Key& key, int first) const;
    int bindIdentity(Statement& s, const Key& key, int first) const;
    std::string identity(int first) const;
    std::optional<Row> followed(const RowFollower& follow);
    std::vector<StoredValue> stored(const Key& key, std::size_t n);
    Changes writable(const Changes& values) const;
    Written insertRow(const Changes& values, std::optional<std::int64_t> rowid);
    Written write(const std::string& sql, const std::function<void(Statement&)>& bind, RowFollower* follow,
                  bool mustMatch, bool& matched);

    std::shared_ptr<Database> m_db;
    std::string m_table;
    std::vector<TableColumn> m_columns;
    std::vector<std::string> m_keyTerms;    // the key's columns as the walk compares them (with COLLATE)
    std::vector<std::string> m_keyColumns;  // the key's columns as selected
    std::vector<int> m_followColumns;       // WITHOUT ROWID: the key's places in the table; else empty
    std::string m_rowid;                    // rowid tables: a name of the rowid, selected last in the key
    bool m_rowidIsColumn = false;           // the rowid is the INTEGER PRIMARY KEY column
    std::vector<int> m_keyFrom;             // where each of the key's values lies in a row selected
    std::unique_ptr<Statements> m_sql;
    std::string m_select;              // every column (and a hidden rowid) of the table
    std::unique_ptr<Statement> m_nth;  // Go To's, prepared on first use
    struct Found {
        std::string sql;
        std::unique_ptr<Statement> statement;
    } m_found[2];  // the last search's queries, from the first row and after a key
    std::int64_t m_dataVersion = -1;
    FileWatch m_watch;
    // When the watch last heard a write, and how long after it the data
    // version is still asked at every look (see takeChanged).
    std::chrono::steady_clock::time_point m_lastHeard = std::chrono::steady_clock::now();
    static constexpr std::chrono::milliseconds kWriteSettles{200};
    bool m_inReads = false;  // between beginReads and endReads
    std::int64_t m_fileVersion = -1;  // Database::versionInRead at the last look that asked it
};

}  // namespace tabulon
