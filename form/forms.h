#pragma once
// Opens a form by its name on the command line.

#include <memory>
#include <optional>
#include <string>

#include "engine/form.h"

namespace tabulon {

struct FormSource {
    std::string name = "samples";          // samples or catalogue
    std::optional<std::string> database;   // the catalogue's SQLite file
};

// Builds the named form; throws std::runtime_error with a one-line message
// when it cannot (an unknown name, a database that cannot be opened).
std::unique_ptr<Form> buildForm(const FormSource& source, Host& host);

}  // namespace tabulon
