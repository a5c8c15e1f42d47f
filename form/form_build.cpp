// From a form file's document to a form: objects are added in stored order,
// pastes run their sample's add function in place, and bound fields are
// joined to a record source per table once every object exists.

#include "form/form_build.h"

#include <algorithm>
#include <filesystem>
#include <map>

#include "engine/data/record_source.h"
#include "engine/data/sqlite_table.h"
#include "engine/look.h"
#include "form/record_position.h"

namespace tabulon {

namespace {

bool binds(const std::vector<FormItem>& items) {
    for (const FormItem& i : items)
        if (const auto* o = std::get_if<ObjectEntry>(&i.what))
            if (!o->bind.empty() || !o->positionOf.empty() || binds(o->contents)) return true;
    return false;
}

const FilePlace* firstBinding(const std::vector<FormItem>& items) {
    for (const FormItem& i : items)
        if (const auto* o = std::get_if<ObjectEntry>(&i.what)) {
            if (!o->bind.empty()) return &o->bindAt;
            if (!o->positionOf.empty()) return &o->positionOfAt;
            if (const FilePlace* p = firstBinding(o->contents)) return p;
        }
    return nullptr;
}

class Builder {
public:
    Builder(const FormDoc& doc, Form& form, const TableOpener& tables) : m_doc(doc), m_form(form), m_tables(tables) {}

    void build() {
        m_form.page().setColor(m_doc.color);
        add(m_form.page(), m_doc.objects);
        for (const auto& [field, entry] : m_bound) bind(*field, *entry);
        for (const auto& [text, entry] : m_positions) showPosition(*text, *entry);
        for (const auto& s : m_form.recordSources()) s->showFirst();
        if (!m_bound.empty()) m_form.setActive(*m_bound.front().first);
    }

private:
    void add(Object& into, const std::vector<FormItem>& items) {
        for (const FormItem& item : items) {
            if (const auto* p = std::get_if<PasteEntry>(&item.what)) {
                // The outer object says which control it is, for the inspector.
                p->sample->add(into, p->paste).setControl(p->sample->entry.name);
                continue;
            }
            const ObjectEntry& entry = std::get<ObjectEntry>(item.what);
            Object& o = into.add(entry.kind, entry.name, entry.rect, entry.look);
            o.setVisible(entry.visible);
            if (!entry.description.empty()) {
                Accessibility a = o.accessibility();
                a.description = entry.description;
                o.setAccessibility(std::move(a));
            }
            if (entry.kind == Kind::Text) {
                o.setText(entry.text.value_or(""));
                o.setLineSpacing(entry.lineSpacing);
            }
            if (entry.kind == Kind::Field) {
                if (entry.text) o.setValue(Value(*entry.text));
                o.setMultiLine(entry.multiLine);
                if (entry.readOnly) {
                    const std::string what = entry.name.empty() ? "This field" : entry.name;
                    o.setReadOnly(entry.rules.blobSize ? what + " holds binary data and is read-only here"
                                                      : what + " is read-only");
                }
                o.setFieldRules(entry.rules);
            }
            if (entry.kind == Kind::List) o.setItems(entry.items);
            if (entry.label) addLabel(o, *entry.label);
            if (!entry.bind.empty()) m_bound.emplace_back(&o, &entry);
            if (!entry.positionOf.empty()) m_positions.emplace_back(&o, &entry);
            add(o, entry.contents);
        }
    }

    // A button's label: one line of text across the button, centred both ways.
    static void addLabel(Object& button, const std::string& label) {
        const Rect inner = button.innerRect();
        const int line = lineHeight(TextStyle::Label);
        addText(button, "", {inner.x, inner.y + std::max(0, (inner.h - line) / 2), inner.w, line},
                textLook(TextStyle::Label, colors::Black, Paragraph::Centred), label);
    }

    [[noreturn]] void fail(FilePlace at, const std::string& message) const {
        throw FormFileError(m_doc.file, at, message);
    }

    // The record source of a table, made at its first binding: the table
    // found by its name whole, as the database reads names. Null when the
    // database has no such table (or none the record source can walk), with
    // `why` set.
    RecordSource* source(const std::string& table, std::string& why) {
        if (auto it = m_byName.find(table); it != m_byName.end()) return it->second;
        std::unique_ptr<TableBackend> opened;
        try {
            opened = m_tables(table);
        } catch (const DataError& e) {
            why = e.what();
            return nullptr;
        }
        // Another spelling of a table already open is that table.
        for (const auto& s : m_form.recordSources())
            if (s->table() == opened->table()) return m_byName[table] = s.get();
        return m_byName[table] = &m_form.addRecordSource(std::make_unique<RecordSource>(std::move(opened)));
    }

    // Whether the table has the column, without binding anything.
    bool hasColumn(const std::string& table, const std::string& column) {
        try {
            const std::unique_ptr<TableBackend> t = m_tables(table);
            for (const TableColumn& c : t->columns())
                if (t->sameName(column, c.name)) return true;
        } catch (const DataError&) {
        }
        return false;
    }

    // bind = [TABLE, COLUMN] names each whole. TABLE.COLUMN, where either may
    // hold dots, is the one split the database has a table and column for;
    // two such splits are refused rather than one of them guessed.
    void bind(Object& field, const ObjectEntry& entry) {
        std::string why;
        if (entry.bindColumn) {
            if (RecordSource* s = source(entry.bind, why)) {
                try {
                    s->bind(field, *entry.bindColumn);
                    return;
                } catch (const DataError& e) {
                    why = e.what();
                }
            }
            fail(entry.bindAt, why);
        }
        std::vector<std::size_t> splits;
        for (std::size_t dot = entry.bind.find('.'); dot != std::string::npos; dot = entry.bind.find('.', dot + 1))
            splits.push_back(dot);
        std::vector<std::size_t> found;
        if (splits.size() > 1) {
            for (std::size_t dot : splits)
                if (hasColumn(entry.bind.substr(0, dot), entry.bind.substr(dot + 1))) found.push_back(dot);
            if (found.size() > 1)
                fail(entry.bindAt, "bind \"" + entry.bind + "\" names the column " + entry.bind.substr(found[0] + 1) +
                                       " of the table " + entry.bind.substr(0, found[0]) + " and the column " +
                                       entry.bind.substr(found[1] + 1) + " of the table " +
                                       entry.bind.substr(0, found[1]) + ": name one with bind = [TABLE, COLUMN]");
        }
        std::string firstWhy;
        for (std::size_t dot : found.empty() ? splits : found) {
            if (RecordSource* s = source(entry.bind.substr(0, dot), why)) {
                try {
                    s->bind(field, entry.bind.substr(dot + 1));
                    return;
                } catch (const DataError& e) {
                    why = e.what();
                }
            }
            if (firstWhy.empty()) firstWhy = why;
        }
        fail(entry.bindAt, firstWhy);
    }

    void showPosition(Object& text, const ObjectEntry& entry) {
        RecordSource* records = nullptr;
        if (auto it = m_byName.find(entry.positionOf); it != m_byName.end()) records = it->second;
        for (const auto& s : m_form.recordSources())
            if (!records && s->backend().sameName(entry.positionOf, s->table())) records = s.get();
        if (!records) fail(entry.positionOfAt, "positionOf names " + entry.positionOf + ", which no field of the form binds");
        records->addOnChange([records, &text] {
            const RecordSource::Place p = records->place();
            text.setText(recordPositionText(p.position, p.count));
        });
    }

    const FormDoc& m_doc;
    Form& m_form;
    const TableOpener& m_tables;
    std::vector<std::pair<Object*, const ObjectEntry*>> m_bound, m_positions;
    std::map<std::string, RecordSource*> m_byName;  // each table by the names the form gave it
};

}  // namespace

TableOpener sqliteTables(std::shared_ptr<Database> db) {
    return [db](const std::string& table) -> std::unique_ptr<TableBackend> {
        return std::make_unique<SqliteTable>(db, table);
    };
}

TableOpener tablesOn(std::shared_ptr<DataConnection> db) {
    return [db](const std::string& table) { return db->table(table); };
}

bool bindsTables(const FormDoc& doc) { return binds(doc.objects); }

TableOpener openFormDatabase(const FormDoc& doc, const std::optional<std::string>& override) {
    if (!bindsTables(doc)) return nullptr;
    std::string path;
    FilePlace at;
    if (override) {
        path = *override;
    } else if (doc.database) {
        // A form file names an SQLite file only: a form someone sent never
        // makes this program connect to a server (with the user's password
        // from the environment). A server is reached with --database.
        if (looksLikeServer(*doc.database))
            throw FormFileError(doc.file, doc.databaseAt,
                                "database names an SQLite file; a PostgreSQL server is reached only with --database");
        namespace fs = std::filesystem;
        const fs::path own(*doc.database);
        path = own.is_absolute() ? *doc.database : (fs::path(doc.file).parent_path() / own).string();
        try {
            return tablesOn(std::make_shared<DataConnection>(Database::open(path)));
        } catch (const DataError& e) {
            throw FormFileError(doc.file, doc.databaseAt, e.what());
        }
    } else {
        throw FormFileError(doc.file, *firstBinding(doc.objects),
                            "the form binds a table but names no database: add database = \"FILE\" or give --database");
    }
    try {
        return tablesOn(DataConnection::open(path));
    } catch (const DataError& e) {
        if (at.line) throw FormFileError(doc.file, at, e.what());
        throw;
    }
}

std::unique_ptr<Form> buildForm(const FormDoc& doc, Host& host, const TableOpener& tables) {
    auto form = std::make_unique<Form>(host, doc.title, doc.width, doc.height);
    if (bindsTables(doc) && !tables)
        throw FormFileError(doc.file, *firstBinding(doc.objects), "the form binds a table but has no database");
    Builder(doc, *form, tables).build();
    return form;
}

}  // namespace tabulon
