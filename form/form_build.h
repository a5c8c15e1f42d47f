#pragma once
// Builds the form a form file describes: its objects, its pastes (each the
// sample's own add function, from the table of samples) and its bound fields,
// which go through one record source per table.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "data/data_connection.h"
#include "data/sqlite.h"
#include "data/table_backend.h"
#include "engine/form.h"
#include "form/form_file.h"

namespace tabulon {

// Where a form's bound tables come from: opens one by name, or throws
// DataError saying why the database has no such table (or none a record
// cursor can walk). A form reaches its data only through this and the
// record sources made on what it opens, whatever the backend.
using TableOpener = std::function<std::unique_ptr<TableBackend>(const std::string& table)>;
TableOpener sqliteTables(std::shared_ptr<Database> db);
// The tables of a database on either backend.
TableOpener tablesOn(std::shared_ptr<DataConnection> db);

// Whether a document binds any table.
bool bindsTables(const FormDoc& doc);

// The database a document's tables are on: `override` (--database) when
// given, else the document's own, a path relative to the form file's folder
// or a PostgreSQL URI or connection string (see DataConnection::open); empty when the document binds no table. Throws FormFileError for a form
// that binds tables but names no database, or one that cannot be opened.
TableOpener openFormDatabase(const FormDoc& doc, const std::optional<std::string>& override);

// The tables of a document's own database (`database`, relative to the
// form file's folder) and their columns, in the database's order: what a
// form's author picks a binding from. None when the document names no
// database. Throws FormFileError when it cannot be opened.
struct TableColumns {
    std::string table;
    std::vector<std::string> columns;
};
std::vector<TableColumns> formTables(const FormDoc& doc);
// Why the document's own database cannot give a field its binding (no such
// table, no such column), in the words the form's build uses; empty when it
// can, or when the document names no database to ask.
std::string bindingFault(const FormDoc& doc, const ObjectEntry& field);

// The form, built and not yet opened, with its tables from `tables` (empty
// when it binds none). Each bound table shows its first record and the first
// bound field is active. Throws FormFileError, at the place in the file, for
// a bound table or column that does not exist, a part of a paste that is
// not there, or a method that does not compile. `warnings`, where given,
// gets a line for each method nothing can call (a misspelt event).
std::unique_ptr<Form> buildForm(const FormDoc& doc, Host& host, const TableOpener& tables,
                                std::vector<std::string>* warnings = nullptr);

}  // namespace tabulon
