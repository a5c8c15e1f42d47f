// From a form file's document to a form: objects are added in stored order,
// pastes run their sample's add function in place, and bound fields are
// joined to a record source per table once every object exists.

#include "form/form_build.h"

#include <algorithm>
#include <filesystem>
#include <map>
#include <functional>
#include <unordered_map>

#include "data/record_source.h"
#include "data/sqlite_table.h"
#include "engine/look.h"
#include "form/record_position.h"
#include "methods/lua_methods.h"

namespace tabulon {

namespace {

// Turns a parsed document into a live form and settles which database its tables come from.
// buildForm checks that a binding document came with an opener, then runs Builder, whose add walks
// the items recursively, creating objects and defining their methods while merely noting bound
// fields and position texts. Once that walk is over, build binds the noted fields through source,
// which keeps one record source per table, and then wires the position texts, which look among the
// sources the bindings made, so that order matters. formTables and bindingFault put questions to
// the document's own database without building a form.
bool binds(const std::vector<FormItem>& items) {
    for (const FormItem& i : items)
        if (const auto* o = std::get_if<ObjectEntry>(&i.what))
            if (!o->bind.empty() || !o->positionOf.empty() || binds(o->contents)) return true;
    return false;
}

// Walks in stored order, each object before its contents, and returns a pointer into the document.
// It tests the same conditions as binds, so it is non-null exactly when bindsTables is true;
// callers that dereference it check that first.
const FilePlace* firstBinding(const std::vector<FormItem>& items) {
    for (const FormItem& i : items)
        if (const auto* o = std::get_if<ObjectEntry>(&i.what)) {
            if (!o->bind.empty()) return &o->bindAt;
            if (!o->positionOf.empty()) return &o->positionOfAt;
            if (const FilePlace* p = firstBinding(o->contents)) return p;
        }
    return nullptr;
}

// Searches below o, not o itself, depth first: a child, then everything inside that child, then
// the next child. When two containers hold the same name, the first one met on that walk wins.
Object* namedInside(Object& o, NameId id) {
    // Without this test an object whose nameId is kNoName would count as a match for a name that
    // was not found.
    if (id == kNoName) return nullptr;
    for (const auto& c : o.children()) {
        if (c->nameId() == id) return c.get();
        if (Object* hit = namedInside(*c, id)) return hit;
    }
    return nullptr;
}

// A method whose name is no event's has to be called by name, which is what marks an object as one
// that offers something to callers.
bool hasCustomMethod(const Object& o) {
    for (const auto& [id, m] : o.methods())
        if (!eventNamed(m.name)) return true;
    return false;
}

// The object a paste's methods go on: the sample's interface object.
Object& interfaceOf(Object& outer, const Sample& sample) {
    // The sample's stated name comes first; when it is empty, or no object inside outer bears it,
    // the search below decides.
    if (!sample.interfaceName.empty())
        if (Object* o = namedInside(outer, intern(sample.interfaceName))) return *o;
    // Breadth first from outer, so the custom method nearest the top wins over a deeper one. The
    // loop goes by index because push_back may move the vector's storage, which would break a
    // range-for over it.
    std::vector<Object*> todo{&outer};
    for (std::size_t i = 0; i < todo.size(); ++i) {
        if (hasCustomMethod(*todo[i])) return *todo[i];
        for (const auto& c : todo[i]->children()) todo.push_back(c.get());
    }
    // Nothing inside has a custom method, so the methods go on the pasted object itself.
    return outer;
}

// Lists names for a message, in the depth-first order namedInside searches: a part "dial" holding
// "hand", followed by "cap", gives "dial, hand, cap". Unnamed objects are skipped but their
// children are still visited.
std::string namedParts(const Object& o) {
    std::string names;
    std::function<void(const Object&)> walk = [&](const Object& p) {
        for (const auto& c : p.children()) {
            if (!c->name().empty()) names += (names.empty() ? "" : ", ") + c->name();
            walk(*c);
        }
    };
    walk(o);
    return names.empty() ? "none" : names;
}

// Serves one build: build runs once, then warnings may be asked for. It holds the document, form
// and opener by reference, so they must outlive it, and the document's item vectors must not
// change meanwhile, since m_bound and m_positions point into them.
class Builder {
public:
    Builder(const FormDoc& doc, Form& form, const TableOpener& tables) : m_doc(doc), m_form(form), m_tables(tables) {}

    std::vector<std::string> warnings() const {
        // Every word the form's methods use, and how often, to tell which
        // methods something can call.
        std::unordered_map<std::string, int> uses;
        // words[i] holds the identifiers of the body of m_defined[i]; the second loop relies on
        // the two running in step.
        std::vector<std::vector<std::string>> words;
        for (const Defined& d : m_defined) {
            words.push_back(identifiersIn(d.entry->body));
            for (const std::string& w : words.back()) ++uses[foldName(w)];
        }
        std::vector<std::string> out;
        for (std::size_t i = 0; i < m_defined.size(); ++i) {
            const Defined& d = m_defined[i];
            const std::string name = d.entry->name.substr(d.entry->name.find('.') + 1);
            // An event's method is run by its event. A method that replaced one the object already
            // had may be called by code that is not among the bodies counted here.
            if (d.replaced || eventNamed(name)) continue;
            const std::string folded = foldName(name);
            // Uses inside the method's own body are set apart, so calling itself does not make a
            // method reachable: with 2 uses in the whole form and 2 of them its own it is
            // reported, with 3 and 2 it is not.
            const int own = static_cast<int>(std::count_if(words[i].begin(), words[i].end(),
                                                           [&](const std::string& w) { return foldName(w) == folded; }));
            // The test goes by words alone, so the same word used for something else in another
            // body also keeps the method from being reported.
            if (uses[folded] > own) continue;
            out.push_back(m_doc.file + ":" + std::to_string(d.entry->at.line) + ":" + std::to_string(d.entry->at.column) +
                          ": warning: nothing can call the method " + name + " of " + d.on->describe() +
                          ": no event has that name and no method of the form calls it");
        }
        return out;
    }

    // The steps depend on each other: binding needs the objects, a position text needs the record
    // sources that binding made, and the first records are shown once those texts are listening.
    // The active field is the first bound one in stored order, a container's objects counted where
    // the container stands.
    void build() {
        m_form.page().setColor(m_doc.color);
        add(m_form.page(), m_doc.objects);
        for (const auto& [field, entry] : m_bound) bind(*field, *entry);
        for (const auto& [text, entry] : m_positions) showPosition(*text, *entry);
        for (RecordSource* s : m_sources) s->showFirst();
        if (!m_bound.empty()) m_form.setActive(*m_bound.front().first);
    }

private:
    // Adds items to one container and calls itself for contents. An object is noted in m_bound
    // before its contents are walked, which keeps that list in stored order.
    void add(Object& into, const std::vector<FormItem>& items) {
        for (const FormItem& item : items) {
            if (const auto* p = std::get_if<PasteEntry>(&item.what)) {
                Object& outer = pasteSample(*p->sample, into, p->paste);
                // Checked before any method is defined, as definePasted looks parts up by name
                // inside the paste. An unnamed paste cannot clash.
                if (!p->paste.name.empty()) refuseNameOfAPart(outer, p->sample->kind, item.at);
                definePasted(outer, *p);
                continue;
            }
            const ObjectEntry& entry = std::get<ObjectEntry>(item.what);
            Object& o = into.add(entry.kind, entry.name, entry.rect, entry.look);
            o.setVisible(entry.visible);
            if (!entry.description.empty()) {
                // Copied, changed and set back, so the other accessibility values the object
                // already has survive.
                Accessibility a = o.accessibility();
                a.description = entry.description;
                o.setAccessibility(std::move(a));
            }
            if (entry.kind == Kind::Text) {
                o.setText(entry.text.value_or(""));
                o.setLineSpacing(entry.lineSpacing);
            }
            if (entry.kind == Kind::Field) {
                // A field without text is left as it was created, whereas a text object without
                // text is set to an empty string above.
                if (entry.text) o.setValue(Value(*entry.text));
                o.setMultiLine(entry.multiLine);
                if (entry.checkBox) o.setFieldKind(Object::FieldKind::CheckBox);
                if (entry.readOnly) {
                    const std::string what = entry.name.empty() ? "This field" : entry.name;
                    // setReadOnly takes the reason as words. A field named photo with blobSize
                    // gives "photo holds binary data and is read-only here"; an unnamed one
                    // without it gives "This field is read-only".
                    o.setReadOnly(entry.rules.blobSize ? what + " holds binary data and is read-only here"
                                                      : what + " is read-only");
                }
                o.setFieldRules(entry.rules);
            }
            if (entry.kind == Kind::List) o.setItems(entry.items);
            if (entry.label) addLabel(o, *entry.label);
            // Only noted here: the binding waits until every object exists. The object's address
            // stays good because a container holds its children by pointer.
            if (!entry.bind.empty()) m_bound.emplace_back(&o, &entry);
            if (!entry.positionOf.empty()) m_positions.emplace_back(&o, &entry);
            for (const MethodEntry& m : entry.methods.methods) define(o, m);
            add(o, entry.contents);
        }
    }

    // ---- Methods ----

    void definePasted(Object& outer, const PasteEntry& p) {
        // A plain method name goes on the sample's interface object. PART.METHOD goes on the part
        // of that name anywhere inside the paste, not just below the interface object.
        Object& face = interfaceOf(outer, *p.sample);
        for (const MethodEntry& m : p.methods.methods) {
            const std::size_t dot = m.name.find('.');
            if (dot == std::string::npos) {
                define(face, m);
                continue;
            }
            // "hand.turnTo" has its dot at 4, so part is "hand" and the method name starts at 5.
            const std::string part = m.name.substr(0, dot);
            Object* on = namedInside(outer, findName(part));
            if (!on)
                fail(m.at, "the sample " + std::string(p.sample->kind) + " has no part named " + part +
                               ": its named parts are " + namedParts(outer));
            MethodEntry own = m;
            own.name = m.name.substr(dot + 1);
            define(*on, own);
        }
    }

    void define(Object& on, const MethodEntry& m) {
        // Made at the first method, so a form without methods creates no LuaMethods. The methods
        // of one form share it.
        if (!m_lua) m_lua = LuaMethods::create(m_form, m_doc.file);
        // With no dot, find returns npos and npos + 1 wraps to 0, so the name is taken whole.
        const std::string name = m.name.substr(m.name.find('.') + 1);
        // Asked before m_lua->define, because afterwards the object would have the new method
        // under that name.
        const bool replaced = on.ownMethod(intern(name)) != nullptr;
        try {
            m_lua->define(on, {name, m.params, m.body, m.bodyAt.line, m.bodyAt.column});
        } catch (const MethodSyntaxError& e) {
            // The body's starting place was handed to define, so the error's line and column are
            // used as a place in the form file without conversion.
            fail({e.line(), e.column()}, e.what());
        }
        m_defined.push_back({&on, &m, replaced});
    }

    // A button's label: one line of text across the button, centred both ways.
    static void addLabel(Object& button, const std::string& label) {
        const Rect inner = button.innerRect();
        // In an inner height of 300 a line of 200 starts 50 down. In a height of 150 the sum gives
        // -25, which max turns into 0, so the line starts at the top edge rather than above it.
        const int line = lineHeight(TextStyle::Label);
        addText(button, "", {inner.x, inner.y + std::max(0, (inner.h - line) / 2), inner.w, line},
                textLook(TextStyle::Label, colors::Black, Paragraph::Centred), label);
    }

    [[noreturn]] void fail(FilePlace at, const std::string& message) const {
        throw FormFileError(m_doc.file, at, message);
    }

    // A paste named as one of its own parts would find itself where its
    // methods look for that part.
    void refuseNameOfAPart(const Object& outer, std::string_view kind, FilePlace at) const {
        if (m_form.resolveInside(outer, outer.nameId()))
            fail(at, "a paste of " + std::string(kind) + " cannot be named \"" + outer.name() +
                         "\": a part of it has that name");
    }

    // The record source of a table, made at its first binding: the table
    // found by its name whole, as the database reads names. Null when the
    // database has no such table (or none the record source can walk), with
    // `why` set.
    RecordSource* source(const std::string& table, std::string& why) {
        // Keyed by the spelling the form used, so a repeated spelling opens nothing.
        if (auto it = m_byName.find(table); it != m_byName.end()) return it->second;
        // A DataError becomes a null result with its words in why instead of passing through, so
        // that bind can go on to another split of the name.
        std::unique_ptr<TableBackend> opened;
        try {
            opened = m_tables(table);
        } catch (const DataError& e) {
            why = e.what();
            return nullptr;
        }
        // Another spelling of a table already open is that table.
        for (RecordSource* s : m_sources)
            if (s->table() == opened->table()) return m_byName[table] = s;
        // The form takes ownership of the cursor; m_sources and m_byName keep plain pointers to
        // it.
        RecordSource* added = &m_form.addRecordCursor(std::make_unique<RecordSource>(std::move(opened)));
        m_sources.push_back(added);
        return m_byName[table] = added;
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
        // The file gave table and column apart, so there is one reading to try and its failure is
        // final.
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
        // The dots of "a.b.c" are at 1 and 3, which gives two readings: table a with column b.c,
        // and table a.b with column c.
        std::vector<std::size_t> splits;
        for (std::size_t dot = entry.bind.find('.'); dot != std::string::npos; dot = entry.bind.find('.', dot + 1))
            splits.push_back(dot);
        std::vector<std::size_t> found;
        // A single dot leaves nothing to choose between, so the trial opening by hasColumn is
        // skipped and the binding itself finds any fault.
        if (splits.size() > 1) {
            for (std::size_t dot : splits)
                if (hasColumn(entry.bind.substr(0, dot), entry.bind.substr(dot + 1))) found.push_back(dot);
            if (found.size() > 1)
                fail(entry.bindAt, "bind \"" + entry.bind + "\" names the column " + entry.bind.substr(found[0] + 1) +
                                       " of the table " + entry.bind.substr(0, found[0]) + " and the column " +
                                       entry.bind.substr(found[1] + 1) + " of the table " +
                                       entry.bind.substr(0, found[1]) + ": name one with bind = [TABLE, COLUMN]");
        }
        // When no split matched, each is tried all the same to collect its error, and the one for
        // the leftmost dot is reported. When one matched, found holds just that one, because two
        // were refused above.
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

    // Finds the record source by the form's own spelling first, then by the backend's rule for
    // equal names. Just the tables that bound fields opened are searched; none is opened here. The
    // listener holds a plain pointer to the source and a reference to the text, both of which must
    // live as long as it can be called.
    void showPosition(Object& text, const ObjectEntry& entry) {
        RecordSource* records = nullptr;
        if (auto it = m_byName.find(entry.positionOf); it != m_byName.end()) records = it->second;
        for (RecordSource* s : m_sources)
            if (!records && s->backend().sameName(entry.positionOf, s->table())) records = s;
        if (!records) fail(entry.positionOfAt, "positionOf names " + entry.positionOf + ", which no field of the form binds");
        // While n or N is being counted the text says so, in words for a screen reader.
        records->addOnChange([records, &text, own = text.accessibility()] {
            const RecordSource::Place p = records->place();
            // A counted number is shown as digits, one still being counted as the given phrase,
            // and anything else as kNotCounted. With the position counted as 3 and the total still
            // being counted, the parts are "3" and the phrase.
            auto part = [](RecordSource::Count c, long long n, std::string_view counting) {
                return c == RecordSource::Count::Counted  ? std::to_string(n)
                       : c == RecordSource::Count::Counting ? std::string(counting)
                                                            : std::string(kNotCounted);
            };
            text.setText(recordPositionText(part(p.placed, p.position, kCountingShown), part(p.counted, p.count, kCountingShown)));
            // Shown at every move: the accessibility is copied only when its name changes.
            const bool counting = p.placed == RecordSource::Count::Counting || p.counted == RecordSource::Count::Counting;
            // own is the accessibility the text had when it was wired. A name of its own is kept
            // throughout; without one, the spoken phrase stands in while counting and the empty
            // name returns afterwards.
            const std::string name =
                counting && own.name.empty()
                    ? recordPositionText(part(p.placed, p.position, kCountingRead), part(p.counted, p.count, kCountingRead))
                    : own.name;
            if (name == text.accessibility().name) return;
            Accessibility read = own;
            read.name = name;
            text.setAccessibility(std::move(read));
        });
    }

    struct Defined {
        Object* on;
        const MethodEntry* entry;
        bool replaced;  // it took the place of a method the object had
    };

    // Held by reference, so a Builder must not outlive the call that made it with them.
    const FormDoc& m_doc;
    Form& m_form;
    const TableOpener& m_tables;
    std::vector<std::pair<Object*, const ObjectEntry*>> m_bound, m_positions;
    std::vector<RecordSource*> m_sources;  // the form's record cursors, one a table, in the order opened
    std::map<std::string, RecordSource*> m_byName;  // each table by the names the form gave it
    std::shared_ptr<LuaMethods> m_lua;
    std::vector<Defined> m_defined;
};

}  // namespace

// The returned function shares ownership of the database, so it stays open as long as a copy of
// the opener exists.
TableOpener sqliteTables(std::shared_ptr<Database> db) {
    return [db](const std::string& table) -> std::unique_ptr<TableBackend> {
        return std::make_unique<SqliteTable>(db, table);
    };
}

TableOpener tablesOn(std::shared_ptr<DataConnection> db) {
    return [db](const std::string& table) { return db->table(table); };
}

bool bindsTables(const FormDoc& doc) { return binds(doc.objects); }

// An override wins over the document's own entry and is used as given, while a relative path in
// the document is joined to the form file's folder.
TableOpener openFormDatabase(const FormDoc& doc, const std::optional<std::string>& override) {
    // An empty function, not an error: buildForm accepts one as long as the document binds
    // nothing.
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
        // For a form file "forms/stock.toml", "stock.db" becomes "forms/stock.db", whatever folder
        // the program was started in.
        path = own.is_absolute() ? *doc.database : (fs::path(doc.file).parent_path() / own).string();
        try {
            // The document's path goes straight to Database::open; DataConnection::open is left
            // for the override.
            return tablesOn(std::make_shared<DataConnection>(Database::open(path)));
        } catch (const DataError& e) {
            throw FormFileError(doc.file, doc.databaseAt, e.what());
        }
    } else {
        // bindsTables was true at the top, so firstBinding has a place to give.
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

namespace {

// The document's own SQLite file; null when it names none.
std::shared_ptr<DataConnection> ownDatabase(const FormDoc& doc) {
    // Does not consider an override: the callers ask about the database the document itself names,
    // resolved by the same path rule as in openFormDatabase.
    if (!doc.database) return nullptr;
    if (looksLikeServer(*doc.database))
        throw FormFileError(doc.file, doc.databaseAt,
                            "database names an SQLite file; a PostgreSQL server is reached only with --database");
    namespace fs = std::filesystem;
    const fs::path own(*doc.database);
    const std::string path = own.is_absolute() ? *doc.database : (fs::path(doc.file).parent_path() / own).string();
    try {
        return std::make_shared<DataConnection>(Database::open(path));
    } catch (const DataError& e) {
        throw FormFileError(doc.file, doc.databaseAt, e.what());
    }
}

}  // namespace

std::vector<TableColumns> formTables(const FormDoc& doc) {
    const std::shared_ptr<DataConnection> db = ownDatabase(doc);
    std::vector<TableColumns> tables;
    // A document without a database is no fault here and gives an empty list.
    if (!db) return tables;
    std::vector<std::string> names;
    {
        // In LIKE a bare _ stands for any one character. Escaped, it matches only itself, so
        // "sqlite_sequence" is left out while a table called "sqlites" stays. The names are
        // gathered in a block of their own, so the statement is gone before the tables are opened.
        Statement s(*db->file(), "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite\\_%' "
                                 "ESCAPE '\\' ORDER BY name");
        while (s.step()) names.push_back(s.text(0).value_or(""));
    }
    for (const std::string& name : names) {
        try {
            const std::unique_ptr<TableBackend> t = db->table(name);
            // Added after the table has opened, so one that cannot be opened leaves no entry.
            TableColumns& listed = tables.emplace_back(TableColumns{name, {}});
            for (const TableColumn& c : t->columns()) listed.columns.push_back(c.name);
        } catch (const DataError&) {
            // A table no record source can walk offers nothing to bind.
        }
    }
    return tables;
}

std::string bindingFault(const FormDoc& doc, const ObjectEntry& field) {
    if (field.bind.empty()) return {};
    const std::shared_ptr<DataConnection> db = ownDatabase(doc);
    if (!db) return {};
    // The splits of TABLE.COLUMN the build would try, or the one [TABLE, COLUMN] names.
    std::vector<std::pair<std::string, std::string>> splits;
    if (field.bindColumn) splits.emplace_back(field.bind, *field.bindColumn);
    else
        for (std::size_t dot = field.bind.find('.'); dot != std::string::npos; dot = field.bind.find('.', dot + 1))
            splits.emplace_back(field.bind.substr(0, dot), field.bind.substr(dot + 1));
    // Keeps the message for the leftmost dot, the same one Builder::bind reports when no split
    // works. The first split whose table has the column ends the search with an empty result.
    std::string first;
    for (const auto& [table, column] : splits) {
        std::string why;
        try {
            const std::unique_ptr<TableBackend> t = db->table(table);
            for (const TableColumn& c : t->columns())
                if (t->sameName(column, c.name)) return {};
            why = "the table " + t->table() + " in " + t->where() + " has no column " + column;
        } catch (const DataError& e) {
            why = e.what();
        }
        if (first.empty()) first = why;
    }
    return first;
}

// The document, host and opener are the caller's and the finished form is handed over. A fault
// while building throws, and the half-built form is then destroyed with its unique_ptr.
std::unique_ptr<Form> buildForm(const FormDoc& doc, Host& host, const TableOpener& tables,
                                std::vector<std::string>* warnings) {
    auto form = std::make_unique<Form>(host, doc.title, doc.width, doc.height);
    // An empty opener would otherwise be called at the first binding.
    if (bindsTables(doc) && !tables)
        throw FormFileError(doc.file, *firstBinding(doc.objects), "the form binds a table but has no database");
    Builder builder(doc, *form, tables);
    builder.build();
    // Replaces what the vector held instead of adding to it. Asked after build, which is when the
    // methods are known.
    if (warnings) *warnings = builder.warnings();
    return form;
}

}  // namespace tabulon
