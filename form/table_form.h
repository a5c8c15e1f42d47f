#pragma once
// A data-entry form for any table: a label and a field per column in table
// order, the record navigator pasted beside them with "Record n of N" under
// it. The fields stand in columns of their own (boxes side by side, as many
// as a page of hundreds of columns needs), so that Tab runs through every
// field in reading order, then the navigator. How a field fits its column:
//
//   column                     | field
//   ---------------------------+-------------------------------------------
//   in the primary key         | one line, typed into only on a new record
//                              | (newOnly); an integer key left empty is
//                              | given by the database
//   generated, or an identity  | one line, read-only
//   the database always gives  |
//   declared a number (INTEGER,| one line, right-aligned, as wide as its
//   REAL, NUMERIC, DECIMAL...) | values; a post of text that is no number
//                              | is refused on the status line, the edit kept
//   declared a truth value     | a check box (0 and 1, or a server's 't'
//   (BOOLEAN, BOOL, boolean)   | and 'f'); one line of text as any other
//                              | type where a value read is neither
//   declared BLOB              | one line, read-only, showing "(N bytes)"
//   of no declared type        | one line, showing a BLOB as "(N bytes)"
//                              | (read-only while it does), any other value
//                              | as text to edit
//   of text affinity, or any   | one line as wide as its longest value read;
//   other type (DATE, ...)     | three lines, wrapped, where a value is long
//                              | text (kLongText characters, or a line break)
//
// A width comes from the column's type and the lengths of its values in the
// first kSampledRows rows (ColumnSample); nothing else of the rows is read.
// A label reads the column's name for people ("customer_id" as "Customer
// id", a name with spaces as it is), wrapped rather than cut, and the
// field's description (tooltip and screen readers) is the name itself.
// NULL shows empty and stays NULL unless typed into.
//
// Each field is named after its column (tableFieldNames): the column's name
// where the driver and the engine can reach an object by it, else the
// nearest such name, so that columns differing only in case ("a" and "A"),
// a column called "" or "active", or one with a dot in its name each get a
// field of their own. The binding names the table and the column exactly.

#include <optional>
#include <string>
#include <vector>

#include "data/table_backend.h"
#include "form/form_file.h"

namespace tabulon {

// How many of the first rows a layout looks at, and how long a text is, in
// characters, before its field takes several lines.
inline constexpr int kSampledRows = 100;
inline constexpr int kLongText = 60;

// What the first rows hold of one column: its longest value shown, in characters.
struct ColumnSample {
    int longest = 0;
    bool lineBreaks = false;
    // Some value is no number (a date in a column SQLite gives numeric affinity).
    bool text = false;
    // Some value is neither on nor off as a check box reads it (checkStateOf).
    bool notOnOff = false;
};

// The first kSampledRows rows' values, a sample a column, in table order.
std::vector<ColumnSample> sampleColumns(TableBackend& table);

// A column's name as a label for people: words parted at '_' and where a
// lower-case letter meets a capital, the first capitalised; a name that
// already holds a space is kept as it is.
std::string labelForColumn(const std::string& name);

// The name of each column's field, in table order: unique within the form
// (without regard to case), a name the driver reads as one (letters, digits
// and '_'), none of the engine's own words.
std::vector<std::string> tableFieldNames(const std::vector<TableColumn>& columns);

// The form for `table` with these columns, on the database at `database`
// (written into the document as it is given; none leaves it to --database).
// `samples` gives widths (one a column; empty: by type alone).
FormDoc tableForm(const std::string& table, const std::vector<TableColumn>& columns,
                  const std::vector<ColumnSample>& samples, const std::optional<std::string>& database);

}  // namespace tabulon
