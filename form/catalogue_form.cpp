// The catalogue of object controls: one record of the table CTLLIST per
// sample. The form is a file the program carries (form/files/catalogue.tform:
// four labelled fields with the record navigator pasted beside them); this
// is the table behind it.

#include "form/catalogue_form.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <sqlite3.h>

#include "engine/data/record_source.h"
#include "form/builtin_forms.h"
#include "form/form_build.h"
#include "form/sample_table.h"

namespace tabulon {

namespace {

constexpr const char* kTable = "CTLLIST";
constexpr const char* kColumns[] = {"Name", "Location", "Methods", "Usage"};

// A CTLLIST that lacks a column, or a key that is not ID, is someone else's table: refuse it.
void checkTable(Database& db, const std::vector<ColumnInfo>& cols) {
    auto has = [&](std::string_view name, bool key) {
        for (const ColumnInfo& c : cols)
            if (foldName(c.name) == foldName(name) && c.primaryKey == key) return true;
        return false;
    };
    if (!has("ID", true)) throw DataError("the table CTLLIST in " + db.path() + " has no INTEGER PRIMARY KEY column ID");
    for (const char* c : kColumns)
        if (!has(c, false)) throw DataError("the table CTLLIST in " + db.path() + " has no column " + c);
}

// Creates CTLLIST on first use, and adds the row of each sample whose Name it
// lacks, such as a sample newer than the file; no other row is touched. A
// read-only file that lacks rows is shown as it is.
void fillCatalogue(Database& db, bool exists) {
    std::vector<const CatalogueEntry*> missing;
    {
        std::optional<Statement> has;
        if (exists) has.emplace(db, "SELECT 1 FROM CTLLIST WHERE Name = ?1");
        for (const Sample& s : samples()) {
            if (has) {
                has->bind(1, std::string(s.entry.name));
                const bool found = has->step();
                has->reset();
                if (found) continue;
            }
            missing.push_back(&s.entry);
        }
    }
    if (missing.empty()) return;
    if (db.readOnly()) {
        if (exists) return;
        throw DataError("cannot create the table CTLLIST: " + db.path() + " is read-only");
    }
    db.exec("BEGIN IMMEDIATE");
    try {
        if (db.columns(kTable).empty()) {
            db.exec("CREATE TABLE CTLLIST (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, Location TEXT, "
                    "Methods TEXT, Usage TEXT)");
        }
        // Another program may have added a row since it was looked for: that row stays as it is.
        Statement add(db, "INSERT INTO CTLLIST (Name, Location, Methods, Usage) SELECT ?1, ?2, ?3, ?4 "
                          "WHERE NOT EXISTS (SELECT 1 FROM CTLLIST WHERE Name = ?1)");
        for (const CatalogueEntry* e : missing) {
            add.bind(1, std::string(e->name)).bind(2, std::string(e->location));
            add.bind(3, std::string(e->methods)).bind(4, std::string(e->usage));
            add.run();
        }
        db.exec("COMMIT");
    } catch (...) {
        db.rollback();
        throw;
    }
}

// The one place where the name given with --database is read: as the path of
// an SQLite file, taken literally (see Database::open). A database this
// opening made and could not fill (a full disk, say) is removed again.
std::shared_ptr<Database> openCatalogue(const std::string& path) {
    auto db = Database::open(path);
    try {
        const std::vector<ColumnInfo> cols = db->columns(kTable);
        if (!cols.empty()) checkTable(*db, cols);
        if (!db->readOnly()) db->useWriteAheadLog();
        fillCatalogue(*db, !cols.empty());
    } catch (const DataError& e) {
        if (!db->created()) throw;
        Database::discardCreated(std::move(db));
        const bool full = (e.code() & 0xff) == SQLITE_FULL;
        throw DataError("cannot create the database " + path + ": " + (full ? "the disk is full" : e.what()), e.code());
    }
    return db;
}

}  // namespace

std::string defaultCatalogueDatabase() {
    namespace fs = std::filesystem;
    fs::path dir;
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && fs::path(xdg).is_absolute()) {
        dir = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        dir = fs::path(home) / ".local" / "share";
    } else {
        throw std::runtime_error("no data directory: set XDG_DATA_HOME or HOME, or name a file with --database");
    }
    dir /= "tabulon-samples";
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) throw std::runtime_error("cannot create the data directory " + dir.string() + ": " + ec.message());
    return (dir / "ctllist.db").string();
}

std::unique_ptr<Form> buildCatalogueForm(Host& host, const std::optional<std::string>& database) {
    auto db = openCatalogue(database ? *database : defaultCatalogueDatabase());
    return buildForm(builtinForm("catalogue"), host, sqliteTables(db));
}

}  // namespace tabulon
