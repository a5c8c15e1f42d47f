// The catalogue of object controls: one record of the table CTLLIST per
// sample. The form is a file the program carries (form/files/catalogue.tform:
// four labelled fields with the record navigator pasted beside them); this
// is the table behind it.

#include "form/catalogue_form.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <sqlite3.h>

#include "data/pg_backend.h"
#include "data/record_source.h"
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

// The program's own record of which samples' rows it has put into CTLLIST,
// by each sample's kind: a row the user renamed or deleted is not added
// again, and a sample newer than the file is.
constexpr const char* kOwnRows = "tabulon_catalogue_samples";

// Creates CTLLIST on first use, and adds the row of each sample it has never
// added (one newer than the file, say); no other row is touched. A file made
// before the program kept that record gets the rows missing by Name once,
// then the record. A read-only file is shown as it is.
void fillCatalogue(Database& db, bool exists) {
    const bool recorded = !db.columns(kOwnRows).empty();
    std::vector<const Sample*> missing;
    {
        std::optional<Statement> hasName, hasKind;
        if (exists) hasName.emplace(db, "SELECT 1 FROM CTLLIST WHERE Name = ?1");
        if (recorded && exists) hasKind.emplace(db, std::string("SELECT 1 FROM ") + kOwnRows + " WHERE kind = ?1");
        for (const Sample& s : samples()) {
            Statement* has = hasKind ? &*hasKind : hasName ? &*hasName : nullptr;
            if (has) {
                has->bind(1, std::string(hasKind ? s.kind : s.entry.name));
                const bool found = has->step();
                has->reset();
                if (found) continue;
            }
            missing.push_back(&s);
        }
    }
    if (missing.empty() && recorded) return;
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
        db.exec((std::string("CREATE TABLE IF NOT EXISTS ") + kOwnRows + " (kind TEXT PRIMARY KEY)").c_str());
        // Another program may have added a row since it was looked for: that row stays as it is.
        Statement add(db, "INSERT INTO CTLLIST (Name, Location, Methods, Usage) SELECT ?1, ?2, ?3, ?4 "
                          "WHERE NOT EXISTS (SELECT 1 FROM CTLLIST WHERE Name = ?1)");
        for (const Sample* s : missing) {
            add.bind(1, std::string(s->entry.name)).bind(2, std::string(s->entry.location));
            add.bind(3, std::string(s->entry.methods)).bind(4, std::string(s->entry.usage));
            add.run();
        }
        Statement record(db, std::string("INSERT OR IGNORE INTO ") + kOwnRows + " (kind) VALUES (?1)");
        for (const Sample& s : samples()) record.bind(1, std::string(s.kind)).run();
        db.exec("COMMIT");
    } catch (...) {
        db.rollback();
        throw;
    }
}

// CTLLIST on a PostgreSQL server, created and filled on first use as in a
// file; a CTLLIST of another shape is refused. Its names are the catalog's,
// which may differ in case from CTLLIST's.
void bindServerNames(std::vector<FormItem>& items, const std::string& table, const PgBackend& backend) {
    for (FormItem& i : items) {
        auto* o = std::get_if<ObjectEntry>(&i.what);
        if (!o) continue;
        if (!o->positionOf.empty()) o->positionOf = table;
        if (!o->bind.empty() && !o->bindColumn) {
            const std::size_t dot = o->bind.find('.');
            o->bindColumn = backend.columnName(o->bind.substr(dot + 1));
            o->bind = table;
        }
        bindServerNames(o->contents, table, backend);
    }
}

void bindServerNames(FormDoc& form, const std::string& table, const PgBackend& backend) {
    bindServerNames(form.objects, table, backend);
}

std::shared_ptr<DataConnection> openServerCatalogue(const std::string& target, FormDoc& form) {
    auto conn = std::make_shared<PgConnection>(target);
    auto found = [&] {
        return conn->query("SELECT c.relname FROM pg_class c WHERE c.relkind IN ('r', 'p') AND pg_table_is_visible(c.oid) "
                           "AND lower(c.relname) = lower($1) ORDER BY c.relname = $1 DESC LIMIT 1",
                           {std::string(kTable)});
    };
    PgResult table = found();
    if (table.rows() == 0) {
        conn->query("BEGIN");
        try {
            // In lower case, as PostgreSQL folds names written without quotes:
            // the users of the server can write SELECT * FROM ctllist.
            conn->query("CREATE TABLE IF NOT EXISTS ctllist (id integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
                        "name text NOT NULL UNIQUE, location text, methods text, usage text)");
            conn->query("COMMIT");
        } catch (const PgError& e) {
            if (!e.connectionLost()) conn->query("ROLLBACK");
            throw DataError("cannot create the table CTLLIST in " + conn->described() + ": " + PgTable::reason(e));
        }
        table = found();
    }
    const std::string name = *table.text(0, 0);
    auto backend = std::make_unique<PgBackend>(conn, name);
    auto has = [&](std::string_view column, bool key) {
        const auto& cols = backend->columns();
        return std::any_of(cols.begin(), cols.end(), [&](const TableColumn& c) { return foldName(c.name) == foldName(column); }) &&
               (!key || (backend->keyColumn() && foldName(*backend->keyColumn()) == foldName(column)));
    };
    if (!has("ID", true)) throw DataError("the table " + name + " in " + conn->described() + " has no primary key column ID");
    for (const char* c : kColumns)
        if (!has(c, false)) throw DataError("the table " + name + " in " + conn->described() + " has no column " + c);
    const std::string q = quoteIdentifier(name);
    const auto col = [&](const char* c) { return quoteIdentifier(backend->columnName(c)); };
    if (!backend->readOnly()) {
        // Each sample's row goes in once, told by its kind in the program's
        // own table, never again after the user renamed or deleted it. A
        // server catalogue made before that table gets the rows missing by
        // Name once. Another program may add a row meanwhile: a Name already
        // there stays as it is.
        const std::string own = std::string(kOwnRows);
        const std::string add = "INSERT INTO " + q + " (" + col("Name") + ", " + col("Location") + ", " + col("Methods") +
                                ", " + col("Usage") + ") SELECT $1, $2, $3, $4 WHERE NOT EXISTS (SELECT 1 FROM " + q +
                                " WHERE " + col("Name") + " = $1) AND NOT EXISTS (SELECT 1 FROM " + own +
                                " WHERE kind = $5)";
        conn->query("BEGIN");
        try {
            conn->query("CREATE TABLE IF NOT EXISTS " + own + " (kind text PRIMARY KEY)");
            for (const Sample& s : samples()) {
                conn->query(add, {std::string(s.entry.name), std::string(s.entry.location), std::string(s.entry.methods),
                                  std::string(s.entry.usage), std::string(s.kind)});
                conn->query("INSERT INTO " + own + " (kind) VALUES ($1) ON CONFLICT DO NOTHING", {std::string(s.kind)});
            }
            conn->query("COMMIT");
        } catch (const PgError& e) {
            if (!e.connectionLost()) conn->query("ROLLBACK");
            // A user who may change CTLLIST but not add a table sees it as it is.
            if (e.sqlState() != "42501")
                throw DataError("cannot fill the table " + name + " in " + conn->described() + ": " + PgTable::reason(e));
        }
    }
    // The form names CTLLIST's columns as the file has them; the server's
    // catalogue is bound by the names its catalog has.
    bindServerNames(form, name, *backend);
    return std::make_shared<DataConnection>(conn);
}

// The one place where the name given with --database is read: a PostgreSQL
// URI or connection string (see isPostgresTarget) names a server; anything
// else is the path of an SQLite file, taken literally (see Database::open). A
// database this opening made and could not fill (a full disk, say) is
// removed again.
std::shared_ptr<Database> openCatalogue(const std::string& path) {
    auto db = Database::open(path, Database::IfMissing::Create);
    try {
        const std::vector<ColumnInfo> cols = db->columns(kTable);
        if (!cols.empty()) checkTable(*db, cols);
        if (!db->readOnly()) db->useWriteAheadLog();
        fillCatalogue(*db, !cols.empty());
    } catch (const DataError& e) {
        const bool created = db->created();
        Database::discardCreated(std::move(db));
        const std::string why = (e.code() & 0xff) == SQLITE_FULL ? "the disk is full" : e.what();
        if (created) throw DataError("cannot create the database " + path + ": " + why, e.code());
        if (std::string_view(e.what()).find(path) != std::string_view::npos) throw;
        throw DataError("cannot open the catalogue in " + path + ": " + why, e.code());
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
    std::shared_ptr<DataConnection> db;
    FormDoc form = builtinForm("catalogue");
    if (database && isPostgresTarget(*database)) db = openServerCatalogue(*database, form);
    else db = std::make_shared<DataConnection>(openCatalogue(database ? *database : defaultCatalogueDatabase()));
    return buildForm(form, host, tablesOn(db));
}

}  // namespace tabulon
