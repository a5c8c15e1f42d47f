#pragma once
// The form made for a table of a database file (what --database FILE
// --table NAME opens), on a recording host, driven by script lines. For tests.

#include <string>

#include "form/forms.h"
#include "form/testing/form_fixture.h"

namespace tabulon::testing {

struct TableRun : FormRun {
    TableRun(const std::string& db, const std::string& table)
        : FormRun([&](Host& host) {
              FormSource s;
              s.table = table;
              s.database = db;
              return buildForm(s, host);
          }) {}
};

}  // namespace tabulon::testing
