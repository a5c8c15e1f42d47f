#pragma once
// A data-entry form for any table: a label and a field per column in table
// order, the record navigator pasted beside them and "Record n of N" under
// them. How it is laid out:
//
//   column                     | field
//   ---------------------------+-------------------------------------------
//   in the primary key         | one line, typed into only on a new record
//                              | (newOnly); an integer key left empty is
//                              | given by the database
//   generated, or an identity  | one line, read-only
//   the database always gives  |
//   declared a number (INTEGER,| one line; a post of text that is no number
//   REAL, NUMERIC, DECIMAL...) | is refused on the status line, the edit kept
//   declared BLOB              | one line, read-only, showing "(N bytes)"
//   of no declared type        | one line, showing a BLOB as "(N bytes)"
//                              | (read-only while it does), any other value
//                              | as text to edit
//   of text affinity, or any   | three lines, wrapped (long text)
//   other type (DATE, ...)     |
//
// NULL shows empty and stays NULL unless typed into. Nothing reads the
// table's rows to lay it out: only its columns.
//
// Each field is named after its column (tableFieldNames): the column's name
// where the driver and the engine can reach an object by it, else the
// nearest such name, so that columns differing only in case ("a" and "A"),
// a column called "" or "active", or one with a dot in its name each get a
// field of their own. The binding names the table and the column exactly.

#include <optional>
#include <string>
#include <vector>

#include "engine/data/table_backend.h"
#include "form/form_file.h"

namespace tabulon {

// The form for `table` with these columns, on the database at `database`
// (written into the document as it is given; none leaves it to --database).
// The name of each column's field, in table order: unique within the form
// (without regard to case), a name the driver reads as one (letters, digits
// and '_'), none of the engine's own words.
std::vector<std::string> tableFieldNames(const std::vector<TableColumn>& columns);

FormDoc tableForm(const std::string& table, const std::vector<TableColumn>& columns,
                  const std::optional<std::string>& database);

}  // namespace tabulon
