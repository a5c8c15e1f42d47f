#pragma once
// Opens the form the command line or a menu asks for: a carried one by name,
// a form file, or a form made for a table.

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/form.h"
#include "form/form_file.h"

namespace tabulon {

struct FormSource {
    std::string name = "samples";          // samples or catalogue, when no file or table is given
    std::optional<std::string> file;       // a form file
    std::optional<std::string> table;      // a table of `database` to make a data-entry form for
    std::optional<std::string> database;   // the catalogue's, a form file's or the table's database
};

// A form and the document it was built from, which Save Form As writes.
struct OpenedForm {
    std::unique_ptr<Form> form;
    FormDoc doc;
    // One line a method of a form file that nothing can call, "FILE:LINE:COL: warning: ...".
    std::vector<std::string> warnings;
};

// Builds the form, not yet opened. Throws FormFileError for a fault in a form
// file, std::runtime_error with a one-line message for anything else that
// stops it (an unknown name, a database that cannot be opened), having
// opened nothing.
OpenedForm openForm(const FormSource& source, Host& host);
// The same, with the warnings written to standard error.
std::unique_ptr<Form> buildForm(const FormSource& source, Host& host);

// The tables of a database a form for a table can be made on, by name; for
// File > Open Table. Throws DataError when the database cannot be opened.
std::vector<std::string> tableNames(const std::string& database);

// What tells two sources apart, so that a form already open is not opened twice.
std::string formKey(const FormSource& source);

}  // namespace tabulon
