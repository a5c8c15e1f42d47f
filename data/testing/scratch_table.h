#pragma once
// A table in an SQLite file of a scratch directory, and a form whose fields
// are bound to its columns: the set-up the data layer's tests share. For tests.

#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>

#include "data/record_source.h"
#include "data/sqlite.h"
#include "data/sqlite_table.h"
#include "data/testing/sqlite_peer.h"
#include "engine/form.h"
#include "engine/script/recording_host.h"

namespace tabulon::testing {

struct ScratchTable {
    enum class Journal { WriteAheadLog, Rollback };

    TempDir dir;
    std::string file = dir.file("t.db");
    std::ostringstream out;  // what the form told its host
    RecordingHost host{out};
    std::unique_ptr<Form> form;
    std::shared_ptr<Database> db;
    RecordSource* records = nullptr;

    // Makes the file with `schema` (any SQL, run as it stands) and a form
    // with no field yet.
    explicit ScratchTable(const std::string& schema, Journal journal = Journal::WriteAheadLog) {
        db = Database::open(file, Database::IfMissing::Create);
        if (journal == Journal::WriteAheadLog) db->useWriteAheadLog();
        db->exec(schema.c_str());
        form = std::make_unique<Form>(host, "T", 6000, 3000);
    }

    // The form's record source on the table T, through `backend` (the
    // table as SQLite walks it when none is given).
    RecordSource& attach(std::unique_ptr<TableBackend> backend = nullptr) {
        if (!backend) backend = std::make_unique<SqliteTable>(db, "T");
        records = &form->addRecordCursor(std::make_unique<RecordSource>(std::move(backend)));
        return *records;
    }

    // A field for each column, one under the other, bound to it; then the
    // first record shown.
    void bind(std::initializer_list<const char*> columns) {
        int y = 100;
        for (const char* c : columns) {
            Object& f = form->page().add(Kind::Field, c, {100, y, 2000, 300});
            records->bind(f, c);
            y += 400;
        }
        records->showFirst();
    }

    Object& field(const char* name) { return *form->resolve(form->page(), name); }
    std::string shown(const char* name) { return field(name).value().asString(); }
    void set(const char* name, const std::string& v) { field(name).setProperty("value", Value(v)); }
};

}  // namespace tabulon::testing
