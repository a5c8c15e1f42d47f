#pragma once
// Find a record, Go To, First and Last Record: the Record menu's ways to
// move that a navigator has no button for, run on a form's table with the
// navigator's checks. Before any of them leaves a record with unsaved
// changes it asks, as the navigator's Previous and Next do:
//
//   answer | what happens
//   -------+-----------------------------------------------------------
//   Yes    | the move posts the changes; when that fails, the
//          | "Attempt to post your changes failed" box, and no move
//   No     | the changes are thrown away, then the move
//   Cancel | nothing
//
// With nothing unsaved nothing is asked, and nothing is ever posted unasked.
// What a search found, or that it found nothing, goes to the status line.

#include <string>

#include "data/record_source.h"

namespace tabulon {

class Form;

// What the status line calls the column searched: its field's label where the
// caller knows it, else the column's name; "every column" for all of them.
std::string searchedWhere(const Search& s, RecordSource& r, const std::string& label);

// Each returns whether the record moved.
bool findRecord(Form& form, RecordSource& r, const Search& s, const std::string& where);
bool goToRecord(Form& form, RecordSource& r, long long n);
bool endRecord(Form& form, RecordSource& r, RecordSource::Towards where);

}  // namespace tabulon
