#pragma once
// The catalogue's database on either backend, fresh for each test: a file in
// a temporary directory, or a database of its own on the private PostgreSQL
// server the tests start. It hands out what --database takes, and reads the
// table as another user would, to check what the form wrote. For tests.

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <tuple>

#include "data/postgresql.h"
#include "data/testing/pg_server.h"
#include "form/testing/catalogue_fixture.h"

namespace tabulon::testing {

enum class Backend { SQLite, PostgreSQL };

inline std::string backendName(Backend b) { return b == Backend::SQLite ? "sqlite" : "postgresql"; }
inline void PrintTo(Backend b, std::ostream* os) { *os << backendName(b); }

// Each case of `cases` on both backends, for a test parameterized on
// std::tuple<Case, Backend>; with CaseOnBackend to name them.
template <class Cases>
auto onBothBackends(const Cases& cases) {
    return ::testing::Combine(::testing::ValuesIn(cases), ::testing::Values(Backend::SQLite, Backend::PostgreSQL));
}

// A parameterized test's name: its case's name, then the backend it runs on.
struct CaseOnBackend {
    template <class Param>
    std::string operator()(const ::testing::TestParamInfo<Param>& info) const {
        return std::get<0>(info.param).name + "_on_" + backendName(std::get<1>(info.param));
    }
};

class CatalogueDatabase {
public:
    explicit CatalogueDatabase(Backend b) : m_backend(b) {
        if (b == Backend::SQLite) {
            m_database = m_dir.file("catalogue.db");
        } else {
            PgServer& server = PgServer::shared();
            m_database = server.uri(server.newDatabase());
        }
    }

    Backend backend() const { return m_backend; }
    // What --database takes.
    const std::string& database() const { return m_database; }

    // Another user's SQL, committed at once.
    void exec(const std::string& sql) {
        if (m_backend == Backend::SQLite) peer().exec(sql);
        else server().script(sql);
    }
    // Every row of the query, its columns joined by '|', rows by '\n'; NULL as "NULL".
    std::string rows(const std::string& sql) {
        if (m_backend == Backend::SQLite) return peer().rows(sql);
        const PgResult r = server().query(sql);
        std::string out;
        for (int row = 0; row < r.rows(); ++row) {
            if (row) out += "\n";
            for (int c = 0; c < r.columns(); ++c) out += (c ? "|" : "") + r.text(row, c).value_or("NULL");
        }
        return out;
    }
    // The catalogue's names in key order, joined by ','.
    std::string names() {
        return rows(m_backend == Backend::SQLite ? "SELECT group_concat(Name, ',') FROM (SELECT Name FROM CTLLIST ORDER BY ID)"
                                                 : "SELECT string_agg(name, ',' ORDER BY id) FROM ctllist");
    }
    // Whether the database is sound: SQLite's integrity check (a server keeps its own).
    bool sound() { return m_backend == Backend::PostgreSQL || peer().integrity() == "ok"; }

private:
    Peer& peer() {
        if (!m_peer) m_peer = std::make_unique<Peer>(m_database);
        return *m_peer;
    }
    PgConnection& server() {
        if (!m_server) m_server = std::make_unique<PgConnection>(m_database);
        return *m_server;
    }

    Backend m_backend;
    TempDir m_dir;
    std::string m_database;
    std::unique_ptr<Peer> m_peer;
    std::unique_ptr<PgConnection> m_server;
};

}  // namespace tabulon::testing
