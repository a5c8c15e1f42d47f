#pragma once
// Builds the form a form file describes: its objects, its pastes (each the
// sample's own add function, from the table of samples) and its bound fields,
// which go through one record source per table.

#include <memory>
#include <optional>
#include <string>

#include "engine/data/sqlite.h"
#include "engine/form.h"
#include "form/form_file.h"

namespace tabulon {

// Whether a document binds any table.
bool bindsTables(const FormDoc& doc);

// The database a document's tables are on: `override` (--database) when
// given, else the document's own, a path relative to the form file's folder;
// null when the document binds no table. Throws FormFileError for a form that
// binds tables but names no database, or one that cannot be opened.
std::shared_ptr<Database> openFormDatabase(const FormDoc& doc, const std::optional<std::string>& override);

// The form, built and not yet opened, with its tables on `database` (null
// when it binds none). Each bound table shows its first record and the first
// bound field is active. Throws FormFileError, at the place in the file, for
// a bound table or column that does not exist.
std::unique_ptr<Form> buildForm(const FormDoc& doc, Host& host, std::shared_ptr<Database> database);

}  // namespace tabulon
