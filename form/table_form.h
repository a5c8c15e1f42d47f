#pragma once
// A data-entry form for any table: a label and a field per column in table
// order, the record navigator pasted beside them and "Record n of N" under
// them. How it is laid out:
//
//   column                     | field
//   ---------------------------+-------------------------------------------
//   in the primary key         | one line, read-only
//   of text affinity           | three lines, wrapped (long text)
//   INTEGER, REAL or NUMERIC   | one line; a post of text that is no number
//                              | is refused on the status line, the edit kept
//   BLOB (or no declared type) | one line, read-only, showing "(N bytes)"
//
// NULL shows empty and stays NULL unless typed into. Nothing reads the
// table's rows to lay it out: only its columns.

#include <optional>
#include <string>
#include <vector>

#include "engine/data/table_backend.h"
#include "form/form_file.h"

namespace tabulon {

// The form for `table` with these columns, on the database at `database`
// (written into the document as it is given; none leaves it to --database).
FormDoc tableForm(const std::string& table, const std::vector<TableColumn>& columns,
                  const std::optional<std::string>& database);

}  // namespace tabulon
