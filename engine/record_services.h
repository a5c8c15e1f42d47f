#pragma once
// The record services every object answers as built-in methods: atFirst(),
// atLast(), isEdit(), edit(), endEdit(), undoDelete(), recordStatus("New" | "Modified") and
// action(DataPriorRecord | DataNextRecord | DataCancelRecord |
// DataUnlockRecord | DataInsertRecord | DataDeleteRecord). They run on the
// record cursor the object is bound to; on an object bound to no table they
// raise erNoRecordSource.

#include <span>
#include <string_view>
#include <utility>

#include "engine/record_cursor.h"
#include "engine/value.h"

namespace tabulon {

class Form;

// Adds the services and the record-action constants to a form.
void addRecordServices(Form& form);

// The constant a method passes to action(...).
Value recordActionValue(RecordAction a);

// Each record action by the name of its constant (DataPriorRecord, ...).
using NamedRecordAction = std::pair<std::string_view, RecordAction>;
std::span<const NamedRecordAction> recordActions();

}  // namespace tabulon
