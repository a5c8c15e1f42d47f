/*
 * Chooses the backend once, in open, from the form of the database string; table() then follows
 * whichever pointer was set, and tables of one connection share it.
 */
#include "data/data_connection.h"

#include "data/pg_backend.h"
#include "data/sqlite_table.h"

namespace tabulon {

std::shared_ptr<DataConnection> DataConnection::open(const std::string& database) {
    if (isPostgresTarget(database)) return std::make_shared<DataConnection>(std::make_shared<PgConnection>(database));
    return std::make_shared<DataConnection>(Database::open(database));
}

std::unique_ptr<TableBackend> DataConnection::table(std::string_view name) const {
    if (m_file) return std::make_unique<SqliteTable>(m_file, name);
    return std::make_unique<PgBackend>(m_server, name);
}

}  // namespace tabulon
