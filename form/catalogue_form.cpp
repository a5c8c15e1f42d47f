// The catalogue of object controls: one record of the table CTLLIST per
// control of the samples form, shown in four labelled fields, with the
// record navigator pasted beside them.

#include "form/catalogue_form.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include <sqlite3.h>

#include "engine/data/record_source.h"
#include "engine/look.h"
#include "form/record_position.h"
#include "form/sample_table.h"
#include "samples/navigator/record_navigator.h"

namespace tabulon {

using namespace colors;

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

Object& addLabelledField(Object& page, const char* name, int y, int h, bool multiLine) {
    addText(page, "", {240, y + 60, 900, 195}, textLook(TextStyle::BoldLabel, Black), name);
    Object& f = page.add(Kind::Field, name, {1200, y, 4560, h},
                         textLook(TextStyle::Label, Black, Paragraph::Left, White, Frame{FrameStyle::Inside3D, 15}));
    f.setMultiLine(multiLine);
    return f;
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
    auto form = std::make_unique<Form>(host, "Object Control Catalogue", kCataloguePageWidth, kCataloguePageHeight);
    Object& page = form->page();
    page.setColor(LightGrey);

    Object& name     = addLabelledField(page, "Name", 240, 315, false);
    Object& location = addLabelledField(page, "Location", 675, 315, false);
    Object& methods  = addLabelledField(page, "Methods", 1110, 1260, true);
    Object& usage    = addLabelledField(page, "Usage", 2490, 1590, true);
    Object& position = addText(page, "recordPosition", {1200, 4200, 4560, 255}, textLook(TextStyle::Label, Black), "");
    addRecordNavigator(page, {6060, 240});

    RecordSource& records = form->addRecordSource(std::make_unique<RecordSource>(db, kTable));
    for (Object* f : {&name, &location, &methods, &usage}) records.bind(*f, f->name());
    records.addOnChange([&records, &position] {
        const RecordSource::Place p = records.place();
        position.setText(recordPositionText(p.position, p.count));
    });
    records.showFirst();
    form->setActive(name);
    return form;
}

}  // namespace tabulon
