#pragma once
// The catalogue form on a fresh database in a temporary directory; the
// scratch directory and the peer connection come from the data layer's own.
// For tests.

#include <string>

#include "data/testing/sqlite_peer.h"
#include "form/catalogue_form.h"
#include "form/testing/form_fixture.h"

namespace tabulon::testing {

// The catalogue form opened on `file` and driven by script lines.
struct CatalogueRun : FormRun {
    explicit CatalogueRun(const std::string& file)
        : FormRun([file](Host& host) { return buildCatalogueForm(host, file); }) {}
};

}  // namespace tabulon::testing
