// The catalogue of object controls: one record of the table CTLLIST per
// control of the samples form, shown in four labelled fields, with the
// record navigator pasted beside them.

#include "form/catalogue_form.h"

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

#include "engine/data/record_source.h"
#include "engine/look.h"
#include "samples/navigator/record_navigator.h"

namespace tabulon {

using namespace colors;

namespace {

constexpr const char* kTable = "CTLLIST";
constexpr const char* kColumns[] = {"Name", "Location", "Methods", "Usage"};

struct Entry {
    const char* name;
    const char* location;
    const char* methods;
    const char* usage;
};

// The controls in the order they are catalogued.
constexpr Entry kEntries[] = {
    {"Light switch", "Left side, beside the note \"Turn the lights!\"",
     "getState\ntoggleSwitch(newState)\nonSwitchOn\nonSwitchOff",
     "Paste the switch panel into any container. toggleSwitch(On) or toggleSwitch(Off) sets it with a click; "
     "onSwitchOn and onSwitchOff paint the container white or black, so redefine them to make the switch do "
     "something else. getState tells whether it is on."},
    {"Indicator button", "Left side, under the light switch",
     "getState",
     "A \"Recalc\" push button whose lamp toggles between green and red with a beep at every push. getState "
     "reads the flag the lamp shows."},
    {"Odometer", "Bottom left corner of the page",
     "setNewReading(reading)\ngetReading\nsetDigit",
     "Five digit wheels that show a reading from 00000 to 99999 and roll over above it. setNewReading shows a "
     "reading and getReading reads it back; the Reset key sets 0, and the Test button counts up every 60 ms."},
    {"Intensity meter", "Right side, under the title, beside the ACME detector",
     "setIntensity(intensity)\ngetIntensity",
     "Five lamps lit from the right with a click that rises in pitch. setIntensity sets the level from 0 to 5 "
     "and getIntensity reads it back. The detector beside it drives it with a random walk every 100 ms."},
    {"Fruit basket", "Bottom right corner of the page",
     "addLast\ncontains\nempty\nremoveSelected\nreplaceSelected\nsize\nsortList(type)",
     "A list control: call its methods on fruitBasket to add at the end, find, empty, remove or replace the "
     "highlighted item and count the items. sortList(1) sorts by insertion sort, any other type by quicksort. "
     "The entry field and four buttons under it show how."},
    {"Record navigator", "Middle of the lower half, above the paste note",
     "none: each of its four buttons has only pushButton",
     "Paste it onto a data-entry form. Previous, Next, Insert and Delete act on the table of the field that has "
     "the focus; they ask before unsaved changes are lost or a record is deleted, and offer Edit mode when an "
     "action needs it."},
    {"Title banner", "Top middle of the page",
     "centerText(centerHorz, centerVert)",
     "A two-tone title that centres itself horizontally in its panel when the form opens. centerText centres "
     "any object in its container, horizontally, vertically or both."},
};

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

void createTable(Database& db) {
    if (db.readOnly()) throw DataError("cannot create the table CTLLIST: " + db.path() + " is read-only");
    db.exec("BEGIN IMMEDIATE");
    try {
        if (db.columns(kTable).empty()) {
            db.exec("CREATE TABLE CTLLIST (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE, Location TEXT, "
                    "Methods TEXT, Usage TEXT)");
            Statement add(db, "INSERT INTO CTLLIST (Name, Location, Methods, Usage) VALUES (?1, ?2, ?3, ?4)");
            for (const Entry& e : kEntries) {
                add.bind(1, std::string(e.name)).bind(2, std::string(e.location));
                add.bind(3, std::string(e.methods)).bind(4, std::string(e.usage));
                add.run();
            }
        }
        db.exec("COMMIT");
    } catch (...) {
        db.exec("ROLLBACK");
        throw;
    }
}

std::shared_ptr<Database> openCatalogue(const std::string& path) {
    auto db = Database::open(path);
    const std::vector<ColumnInfo> cols = db->columns(kTable);
    if (!cols.empty()) checkTable(*db, cols);
    if (!db->readOnly()) db->useWriteAheadLog();
    if (cols.empty()) createTable(*db);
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
        position.setText("Record " + std::to_string(p.position) + " of " + std::to_string(p.count));
    });
    records.showFirst();
    form->setActive(name);
    return form;
}

}  // namespace tabulon
