#pragma once
// A scratch directory for database files, and another connection to an
// SQLite file, as another program would hold it. For tests.

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>

namespace tabulon::testing {

// A directory removed with everything in it when the test ends.
struct TempDir {
    std::filesystem::path path;
    TempDir() {
        std::string t = (std::filesystem::temp_directory_path() / "tabulon-test-XXXXXX").string();
        if (!mkdtemp(t.data())) throw std::runtime_error("cannot make a temporary directory");
        path = t;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const char* name) const { return (path / name).string(); }
};

// Another connection to the database file.
class Peer {
public:
    enum Mode { Existing, Create };
    explicit Peer(const std::string& file, Mode mode = Existing) {
        const int flags = SQLITE_OPEN_READWRITE | (mode == Create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(file.c_str(), &m_db, flags, nullptr) != SQLITE_OK)
            throw std::runtime_error("the peer cannot open " + file);
        sqlite3_busy_timeout(m_db, 2000);
    }
    ~Peer() { sqlite3_close_v2(m_db); }
    Peer(const Peer&) = delete;
    Peer& operator=(const Peer&) = delete;

    void exec(const std::string& sql) {
        char* msg = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &msg) != SQLITE_OK) {
            std::string m = msg ? msg : "?";
            sqlite3_free(msg);
            throw std::runtime_error(sql + ": " + m);
        }
    }
    // Every row of the query, its columns joined by '|', rows by '\n'; NULL as "NULL".
    std::string rows(const std::string& sql) {
        sqlite3_stmt* s = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &s, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + sqlite3_errmsg(m_db));
        std::string out;
        while (sqlite3_step(s) == SQLITE_ROW) {
            if (!out.empty()) out += "\n";
            for (int i = 0; i < sqlite3_column_count(s); ++i) {
                if (i) out += "|";
                if (sqlite3_column_type(s, i) == SQLITE_NULL) {
                    out += "NULL";
                } else {
                    out.append(reinterpret_cast<const char*>(sqlite3_column_text(s, i)),
                               static_cast<std::size_t>(sqlite3_column_bytes(s, i)));
                }
            }
        }
        sqlite3_finalize(s);
        return out;
    }
    std::string table() { return rows("SELECT * FROM CTLLIST ORDER BY ID"); }
    std::string integrity() { return rows("PRAGMA integrity_check"); }

private:
    sqlite3* m_db = nullptr;
};

}  // namespace tabulon::testing
