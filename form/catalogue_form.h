#pragma once

#include <memory>
#include <optional>
#include <string>

#include "engine/form.h"

namespace tabulon {

// Where the catalogue lives when no --database names a file: the user's data
// directory ($XDG_DATA_HOME, else ~/.local/share), which it creates.
std::string defaultCatalogueDatabase();

// The "Object Control Catalogue" form on the table CTLLIST of `database` (the
// default file when none is given), built and not yet opened. On first use
// the table is created with one row per sample of the table of samples; a
// writable file that lacks a sample's row (by Name) gets it, and no other row
// is touched. Throws std::runtime_error with a one-line message, having changed
// nothing, for a file that is not a database or a CTLLIST that lacks a column.
std::unique_ptr<Form> buildCatalogueForm(Host& host, const std::optional<std::string>& database);

}  // namespace tabulon
