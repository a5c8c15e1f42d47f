#pragma once
// What the benchmarks on the catalogue share: one scratch folder for their
// files, and the catalogue form open on a database with a host that records
// what it shows.

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>

#include "engine/script/recording_host.h"
#include "form/catalogue_form.h"

namespace tabulon::bench {

// `name` in a folder made once for the whole run; each benchmark names its own files.
inline std::string tempFile(const std::string& name) {
    static const std::string dir = [] {
        std::string t = (std::filesystem::temp_directory_path() / "tabulon-bench-XXXXXX").string();
        if (!mkdtemp(t.data())) std::abort();
        return t;
    }();
    return dir + "/" + name;
}

// The catalogue form open on `database` (a file or a server's URI), its first field active.
struct Catalogue {
    std::ostringstream out;
    RecordingHost host{out};
    std::unique_ptr<Form> form;
    Object* name;
    explicit Catalogue(const std::string& database) {
        form = buildCatalogueForm(host, database);
        form->open();
        name = &form->active();
    }
};

}  // namespace tabulon::bench
