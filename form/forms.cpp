#include "form/forms.h"

#include <filesystem>
#include <iostream>
#include <stdexcept>

#include "data/data_connection.h"
#include "data/postgresql.h"
#include "form/builtin_forms.h"
#include "form/catalogue_form.h"
#include "form/form_build.h"
#include "form/samples_form.h"
#include "form/table_form.h"

namespace tabulon {

OpenedForm openForm(const FormSource& source, Host& host) {
    OpenedForm opened;
    if (source.file) {
        opened.doc = readFormFile(*source.file);
        if (source.database && !bindsTables(opened.doc))
            throw std::runtime_error("--database is for a form that binds a table: " + *source.file + " binds none");
        opened.form = buildForm(opened.doc, host, openFormDatabase(opened.doc, source.database), &opened.warnings);
        // Written out, the form names the database it was opened on: a file by
        // its absolute path, a server not at all (its address may hold a password).
        if (source.database) {
            opened.doc.database.reset();
            if (!isPostgresTarget(*source.database))
                opened.doc.database = std::filesystem::absolute(*source.database).string();
        }
    } else if (source.table) {
        if (!source.database) throw std::runtime_error("a form for a table needs the database it is in: give --database");
        const TableOpener tables = tablesOn(DataConnection::open(*source.database));
        const std::unique_ptr<TableBackend> table = tables(*source.table);
        // A file is written into the document by its absolute path, so that the
        // form opens from anywhere; a server's address may hold a password,
        // which no file gets: a form for a server's table takes --database.
        std::optional<std::string> where;
        if (!isPostgresTarget(*source.database)) where = std::filesystem::absolute(*source.database).string();
        opened.doc = tableForm(table->table(), table->columns(), sampleColumns(*table), where);
        opened.doc.file = "--table " + *source.table;
        opened.form = buildForm(opened.doc, host, tables);
        // The keys start in the first field one can type into, not on a read-only key.
        for (Object* o : opened.form->tabStops())
            if (o->kind() == Kind::Field && !o->readOnly()) {
                opened.form->setActive(*o);
                break;
            }
    } else if (source.name == "samples") {
        opened.doc = builtinForm("samples");
        opened.form = buildSamplesForm(host);
    } else if (source.name == "catalogue") {
        opened.doc = builtinForm("catalogue");
        opened.form = buildCatalogueForm(host, source.database);
        // Written out, the catalogue names the file it was opened on (never a server's address).
        const std::string where = source.database ? *source.database : defaultCatalogueDatabase();
        if (!isPostgresTarget(where)) opened.doc.database = std::filesystem::absolute(where).string();
    } else {
        throw std::runtime_error("unknown form \"" + source.name + "\"");
    }
    return opened;
}

std::unique_ptr<Form> buildForm(const FormSource& source, Host& host) {
    OpenedForm opened = openForm(source, host);
    for (const std::string& w : opened.warnings) std::cerr << w << "\n";
    return std::move(opened.form);
}

std::vector<std::string> tableNames(const std::string& database) {
    const auto db = DataConnection::open(database);
    std::vector<std::string> names;
    if (db->file()) {
        Statement s(*db->file(), "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                 "ESCAPE '\\' ORDER BY name");
        while (s.step()) names.push_back(s.text(0).value_or(""));
    } else {
        const PgResult r = db->server()->query(
            "SELECT table_name FROM information_schema.tables WHERE table_schema = current_schema() "
            "AND table_type = 'BASE TABLE' ORDER BY table_name");
        for (int i = 0; i < r.rows(); ++i) names.push_back(r.text(i, 0).value_or(""));
    }
    return names;
}

std::string formKey(const FormSource& source) {
    namespace fs = std::filesystem;
    std::error_code ec;
    auto absolute = [&ec](const std::string& p) { return fs::weakly_canonical(fs::absolute(p), ec).string(); };
    if (source.file) return "file:" + absolute(*source.file);
    if (source.table) return "table:" + *source.table + "@" + absolute(source.database.value_or(""));
    return source.name;
}

}  // namespace tabulon
