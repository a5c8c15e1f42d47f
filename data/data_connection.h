#pragma once
// A database that tables are opened on, whichever backend holds it: an SQLite
// file or a PostgreSQL server. What --database names is read in one place,
// DataConnection::open.

#include <memory>
#include <string>
#include <string_view>

#include "data/postgresql.h"
#include "data/sqlite.h"
#include "data/table_backend.h"

namespace tabulon {

class DataConnection {
public:
    // A postgresql:// URI or a libpq connection string (isPostgresTarget)
    // names a server; anything else is the path of an SQLite file, taken
    // literally (Database::open). Throws DataError with one line.
    static std::shared_ptr<DataConnection> open(const std::string& database);
    explicit DataConnection(std::shared_ptr<Database> file) : m_file(std::move(file)) {}
    explicit DataConnection(std::shared_ptr<PgConnection> server) : m_server(std::move(server)) {}

    // Throws DataError for a table that is not there or cannot be walked.
    std::unique_ptr<TableBackend> table(std::string_view name) const;

    // The one that is set.
    const std::shared_ptr<Database>& file() const { return m_file; }
    const std::shared_ptr<PgConnection>& server() const { return m_server; }
    // The database, for messages (never a password).
    std::string where() const { return m_file ? m_file->path() : m_server->described(); }

private:
    std::shared_ptr<Database> m_file;
    std::shared_ptr<PgConnection> m_server;
};

}  // namespace tabulon
