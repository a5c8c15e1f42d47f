/*
 * Turns each edit into a Step of before/after item copies and plays those steps forward and back
 * over one form document. A command resolves its paths with contentsOf and itemAt, builds the new
 * items with withKey or readItem, which pass them through the form file reader, and only then
 * calls commit. Since these checks throw before commit, a refused value leaves document, selection
 * and history alone. commit applies the changes in order, drops whatever could be redone and
 * records the step. undo and redo replay the same records, so indexes in a step must hold at the
 * moment each change is applied.
 */
#include "form/design.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <sstream>

#include <toml++/toml.h>

#include "engine/names.h"
#include "methods/lua_methods.h"

namespace tabulon {

namespace {

// A key as TOML writes it: bare where it can be.
std::string tomlKey(std::string_view k) {
    // The empty key needs its own test, since all_of is true for an empty range and would leave it
    // bare. The cast matters because isalnum is undefined for a negative char.
    const bool bare = !k.empty() && std::all_of(k.begin(), k.end(), [](char c) {
        return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-';
    });
    return bare ? std::string(k) : quoteText(k);
}

ObjectEntry* objectIn(FormItem& item) { return std::get_if<ObjectEntry>(&item.what); }
const ObjectEntry* objectIn(const FormItem& item) { return std::get_if<ObjectEntry>(&item.what); }
const PasteEntry* pasteIn(const FormItem& item) { return std::get_if<PasteEntry>(&item.what); }

// The name an item is reached by: an object's, or the one a paste gives its outer object.
const std::string& nameOf(const FormItem& item) {
    if (const PasteEntry* p = pasteIn(item)) return p->paste.name;
    return std::get<ObjectEntry>(item.what).name;
}
// Casting const away is allowed here because the caller's item is itself not const; paste uses
// this overload to rename an item in place.
std::string& nameOf(FormItem& item) { return const_cast<std::string&>(nameOf(std::as_const(item))); }

// A document of one item, which the form file reader checks as it checks any.
std::string scratchDocument(std::string_view itemText) {
    // The item has to sit in a whole document because the reader takes forms, not single items.
    // The title and size are filler, and readItem keeps nothing but the object.
    return "title = \"design\"\nsize = [1, 1]\nobjects = [\n  " + std::string(itemText) + ",\n]\n";
}

// The item without its contents, as the writer writes it: `{ kind = ..., ... }`.
std::string itemText(const FormItem& item) { return writeFormItem(item); }

// Reads one item's text as a form file's; a fault is the reader's message.
FormItem readItem(std::string_view text) {
    try {
        FormDoc d = parseFormFile(scratchDocument(text), "design");
        // VALUE is spliced in as raw text, so one such as `1 }, { kind = "box"` could close the
        // item and open another. Counting the objects catches that.
        if (d.objects.size() != 1) throw DesignError("a key's value may not hold more objects");
        FormItem item = std::move(d.objects.front());
        item.written = {};  // a place in this scratch text, not in the form's file
        return item;
    } catch (const FormFileError& e) {
        throw DesignError(e.message());
    }
}

// The item with KEY set to VALUE (TOML text), read back by the form file
// reader. Its contents and, unless KEY is `methods`, its methods stay as
// they were, their text as written.
FormItem withKey(const FormItem& item, std::string_view key, std::string_view value) {
    // The caller's value is not in this text yet. It enters below and is parsed by readItem alone,
    // so a fault in it comes out as a DesignError.
    const toml::table root = toml::parse(scratchDocument(itemText(item)));
    const toml::table& t = *root["objects"].as_array()->get(0)->as_table();
    std::string text = "{ ";
    for (const auto& [k, v] : t) {
        // TOML forbids a key twice in one table, so the old entry is left out and the new one
        // appended last. With `at` set to `[30, 40]`, `{ kind = "box", at = [10, 20] }` becomes `{
        // kind = "box", at = [30, 40] }`; a key the item lacked is simply added.
        if (k.str() == key) continue;
        std::ostringstream s;
        // visit hands over the node as its concrete type, which is what the stream operator needs
        // to print it as TOML.
        v.visit([&s](const auto& x) { s << x; });
        text += tomlKey(k.str()) + " = " + s.str() + ", ";
    }
    text += tomlKey(key) + " = " + std::string(value) + " }";
    FormItem changed = readItem(text);
    if (ObjectEntry* o = objectIn(changed)) {
        if (const ObjectEntry* was = objectIn(item)) {
            // itemText leaves contents out, so the item read back has none; without this copy,
            // changing a key of a container would empty it.
            o->contents = was->contents;
            o->contentsWritten = was->contentsWritten;
            // When `methods` is the key, the table just read is the edit itself and must not be
            // overwritten with the old one.
            if (key != "methods") o->methods = was->methods;
        }
    } else if (auto* p = std::get_if<PasteEntry>(&changed.what); p && pasteIn(item) && key != "methods") {
        p->methods = pasteIn(item)->methods;
    }
    changed.at = item.at;
    changed.written = item.written;
    // Together with the old `written` place, the flag marks an item that has a place in the file
    // but no longer matches its text there.
    changed.changed = true;
    return changed;
}

bool sameName(std::string_view a, std::string_view b) { return foldName(a) == foldName(b); }

// BASE, else BASE_2, BASE_3, ...: the first that no object of `siblings` has.
std::string uniqueName(const std::string& base, const std::vector<FormItem>& siblings,
                       const std::vector<std::string>& taken = {}) {
    // `taken` holds names given out earlier in the same step, which are not in the document yet
    // and so not among the siblings.
    auto used = [&](const std::string& n) {
        for (const FormItem& s : siblings)
            if (sameName(nameOf(s), n)) return true;
        return std::any_of(taken.begin(), taken.end(), [&](const std::string& t) { return sameName(t, n); });
    };
    if (!used(base)) return base;
    // Ends because the names in use are finite. With siblings box and box_2, base "box" gives
    // box_3.
    for (int n = 2;; ++n)
        if (std::string c = base + "_" + std::to_string(n); !used(c)) return c;
}

// What a step's name calls an item: a sample by its catalogue name, an object by its name or kind.
std::string stepLabel(const FormItem& item) {
    if (const PasteEntry* p = pasteIn(item)) return p->sample->entry.name;
    const ObjectEntry& o = std::get<ObjectEntry>(item.what);
    return o.name.empty() ? "object" : o.name;
}

Point positionOf(const FormItem& item) {
    if (const PasteEntry* p = pasteIn(item)) return p->paste.at;
    const Rect& r = std::get<ObjectEntry>(item.what).rect;
    return {r.x, r.y};
}

// Whether `inner` lies inside `outer` (or is it).
bool within(const ItemPath& inner, const ItemPath& outer) {
    // A prefix test: {1, 0} lies within {1}, and the empty path, being the page, holds every path.
    // The size test comes first so that equal does not read past the end of `inner`.
    return inner.size() >= outer.size() && std::equal(outer.begin(), outer.end(), inner.begin());
}

// The selected items that no other selected item holds, in stored order.
std::vector<ItemPath> outermost(std::vector<ItemPath> items) {
    // Lexicographic order puts a container before whatever it holds, so one pass comparing with
    // the paths already kept is enough. {1, 0}, {1}, {0, 2} sorts to {0, 2}, {1}, {1, 0} and comes
    // out as {0, 2}, {1}.
    std::sort(items.begin(), items.end());
    items.erase(std::unique(items.begin(), items.end()), items.end());
    std::vector<ItemPath> out;
    for (const ItemPath& p : items)
        if (std::none_of(out.begin(), out.end(), [&](const ItemPath& o) { return within(p, o); })) out.push_back(p);
    return out;
}

}  // namespace

std::vector<FormItem>& DesignSession::contentsOf(const ItemPath& container) {
    // Shares the const overload's walk; the cast is allowed because this session is not const.
    return const_cast<std::vector<FormItem>&>(std::as_const(*this).contentsOf(container));
}

// Walks one index per level, so the empty path yields the page's own objects. The reference points
// into the document and must not be used once commit has changed that list.
const std::vector<FormItem>& DesignSession::contentsOf(const ItemPath& container) const {
    const std::vector<FormItem>* list = &m_doc.objects;
    for (std::size_t i : container) {
        const ObjectEntry* o = i < list->size() ? objectIn((*list)[i]) : nullptr;
        if (!o) throw DesignError("a paste holds no objects of the form's own: insert beside it");
        list = &o->contents;
    }
    return *list;
}

const FormItem& DesignSession::itemAt(const ItemPath& item) const {
    // The test also guards the code below, where `end() - 1` and `back()` need at least one index.
    // Callers that split a path into container and index rely on having gone through here first.
    if (item.empty()) throw DesignError("the page itself cannot be moved, sized or deleted, nor set with other objects");
    const std::vector<FormItem>& list = contentsOf(ItemPath(item.begin(), item.end() - 1));
    if (item.back() >= list.size()) throw DesignError("no such object");
    return list[item.back()];
}

ItemPath DesignSession::find(std::string_view target) const {
    // Tested against the whole target before any search, so an object that is itself called page
    // is not found by that name alone.
    if (sameName(target, "page")) return {};
    ItemPath at;
    bool first = true;
    std::size_t from = 0;
    while (from <= target.size()) {
        // With no further slash, npos is cut down to the target's length, so `from` ends one past
        // it and the loop stops. For "box/" the second round starts exactly at the length, finds
        // an empty part and throws.
        const std::size_t slash = std::min(target.find('/', from), target.size());
        const std::string_view part = target.substr(from, slash - from);
        if (part.empty()) throw DesignError("a path of names has an empty part: \"" + std::string(target) + "\"");
        // Depth first, in stored order, from the page for the first part and
        // inside what the part before names for the others.
        std::optional<ItemPath> hit;
        // The lambda takes itself as `self` because it cannot name itself while its type is being
        // deduced. Once `hit` is set, the loop condition stops the search at all levels. An object
        // that matches is not searched inside, while one that does not is searched before its next
        // sibling.
        auto search = [&](auto& self, const std::vector<FormItem>& list, ItemPath& path) -> void {
            for (std::size_t i = 0; i < list.size() && !hit; ++i) {
                path.push_back(i);
                const FormItem& it = list[i];
                const ObjectEntry* o = objectIn(it);
                if ((!nameOf(it).empty() && sameName(nameOf(it), part)) ||
                    (!o && sameName(pasteIn(it)->sample->kind, part)))
                    hit = path;
                else if (o)
                    self(self, o->contents, path);
                path.pop_back();
            }
        };
        ItemPath path = at;
        // When the part before named a paste, contentsOf throws, because a paste has no contents
        // to look in.
        search(search, contentsOf(at), path);
        if (!hit) throw DesignError("unknown object " + std::string(first ? part : target.substr(0, slash)));
        at = *hit;
        first = false;
        from = slash + 1;
    }
    return at;
}

std::string DesignSession::describe(const ItemPath& item) const {
    if (item.empty()) return "page";
    const FormItem& it = itemAt(item);
    if (const PasteEntry* p = pasteIn(it); p && p->paste.name.empty()) return std::string(p->sample->kind);
    return nameOf(it);
}

void DesignSession::select(std::vector<ItemPath> items) {
    // Called for its exception alone: one bad path, or the page's empty one, refuses the whole
    // selection and keeps the old one.
    for (const ItemPath& p : items) itemAt(p);
    m_selection = std::move(items);
}

void DesignSession::apply(const Change& c, bool forward) {
    std::vector<FormItem>& list = contentsOf(c.container);
    // Going back just swaps the two sides. Both present means replace, only `to` means insert,
    // only `from` means erase, so undoing an insert is an erase at the same index.
    const std::optional<FormItem>& from = forward ? c.before : c.after;
    const std::optional<FormItem>& to = forward ? c.after : c.before;
    // For an insert the index may equal the list's size, which gives end() and appends.
    const auto at = list.begin() + static_cast<std::ptrdiff_t>(c.index);
    if (from && to) *at = *to;
    else if (to) list.insert(at, *to);
    else list.erase(at);
}

std::string DesignSession::commit(Step step) {
    for (const Change& c : step.changes) apply(c, true);
    if (step.pageAfter) setPageKeys(*step.pageAfter);
    // Steps past m_done were undone and were recorded against a document that no longer exists, so
    // they cannot be replayed after a new edit.
    m_steps.resize(m_done);
    // Saved at 5, undone to 3, then edited: two new steps would bring m_done back to 5 and
    // modified() would say false for a different document. SIZE_MAX keeps it true until the next
    // markSaved.
    if (m_savedAt > m_done) m_savedAt = SIZE_MAX;  // the saved document can no longer be reached by undo or redo
    // Taken before the step is moved into the history, which leaves `step` with nothing dependable
    // in it.
    m_selection = step.selectionAfter;
    m_steps.push_back(std::move(step));
    ++m_done;
    return m_steps.back().name;
}

std::string DesignSession::replaceStep(const ItemPath& item, FormItem changed, std::string name) {
    const FormItem& was = itemAt(item);
    changed.written = was.written;
    changed.changed = true;
    Step s{std::move(name), {}, m_selection, {item}};
    // `was` refers into the document and is copied into the change here, before commit overwrites
    // that very item.
    s.changes.push_back({ItemPath(item.begin(), item.end() - 1), item.back(), was, std::move(changed)});
    return commit(std::move(s));
}

std::string DesignSession::move(const ItemPath& item, int x, int y) {
    const std::string at = "[" + std::to_string(x) + ", " + std::to_string(y) + "]";
    return replaceStep(item, withKey(itemAt(item), "at", at), "Move");
}

std::string DesignSession::resize(const ItemPath& item, int w, int h) {
    if (pasteIn(itemAt(item)))
        throw DesignError("a paste is as large as its sample: " + describe(item) + " has no size to set");
    const std::string size = "[" + std::to_string(w) + ", " + std::to_string(h) + "]";
    return replaceStep(item, withKey(itemAt(item), "size", size), "Resize");
}

std::string DesignSession::place(const std::vector<Placement>& placements) {
    if (placements.empty()) throw DesignError("nothing to move");
    Step s{"Move", {}, m_selection, {}};
    for (const Placement& p : placements) {
        const FormItem& was = itemAt(p.item);
        const std::string at = "[" + std::to_string(p.rect.x) + ", " + std::to_string(p.rect.y) + "]";
        FormItem changed = withKey(was, "at", at);
        // The size is written only where it differs, so a plain drag leaves it alone. For a paste
        // `o` is null and the rect's width and height are ignored.
        if (const ObjectEntry* o = objectIn(was); o && (o->rect.w != p.rect.w || o->rect.h != p.rect.h)) {
            changed = withKey(changed, "size", "[" + std::to_string(p.rect.w) + ", " + std::to_string(p.rect.h) + "]");
            // One changed size is enough to name the whole step Resize, even if the other items
            // only moved.
            s.name = "Resize";
        }
        s.changes.push_back({ItemPath(p.item.begin(), p.item.end() - 1), p.item.back(), was, std::move(changed)});
        s.selectionAfter.push_back(p.item);
    }
    // An existing selection survives the step; the placed items become selected only when nothing
    // was.
    s.selectionAfter = m_selection.empty() ? s.selectionAfter : m_selection;
    return commit(std::move(s));
}

DesignSession::PageKeys DesignSession::pageKeys() const {
    return {m_doc.title, m_doc.width, m_doc.height, m_doc.color, m_doc.database, m_doc.databaseAt};
}

void DesignSession::setPageKeys(const PageKeys& k) {
    m_doc.title = k.title;
    m_doc.width = k.width;
    m_doc.height = k.height;
    m_doc.color = k.color;
    m_doc.database = k.database;
    m_doc.databaseAt = k.databaseAt;
}

std::string DesignSession::setPage(std::string_view key, std::string_view value) {
    if (key == "objects") throw DesignError("the page's objects are edited one at a time: insert, paste, set or delete them");
    // The page's keys written as a form file's top with the change in it, and
    // read back: a value the reader would refuse is refused with its reason.
    std::string text;
    // The namespace is spelled out because the member pageKeys hides the free function, which
    // lists the keys a form can have. A key for which pageValue gives nothing is left out of the
    // text.
    for (const FormKey& k : tabulon::pageKeys())
        if (k.name != key)
            if (const std::optional<std::string> v = pageValue(m_doc, k.name)) text += std::string(k.name) + " = " + *v + "\n";
    text += tomlKey(key) + " = " + std::string(value) + "\n";
    FormDoc read;
    try {
        read = parseFormFile(text, "design");
    } catch (const FormFileError& e) {
        throw DesignError(e.message());
    }
    // A value that runs on to a new line could bring an `objects` key of its own, which this step
    // would have no change for.
    if (!read.objects.empty()) throw DesignError("a key's value may not hold more objects");
    PageKeys after = pageKeys();
    after.title = read.title;
    after.width = read.width;
    after.height = read.height;
    after.color = read.color;
    after.database = read.database;
    // With the database unchanged, `after` keeps the place it took from pageKeys().
    if (read.database != m_doc.database) after.databaseAt = {};  // a place in this scratch text, not in the file
    // The change list stays empty, so commit, undo and redo act through the two PageKeys alone.
    Step s{"Set " + std::string(key), {}, m_selection, m_selection, pageKeys(), after};
    return commit(std::move(s));
}

std::string DesignSession::set(const ItemPath& item, std::string_view key, std::string_view value) {
    if (item.empty()) return setPage(key, value);
    FormItem changed = withKey(itemAt(item), key, value);
    // Checked here because readItem sees the item by itself and cannot know its siblings. The
    // item's own index is skipped, otherwise setting any key on a named object would clash with
    // itself.
    if (const std::string& name = nameOf(changed); !name.empty()) {
        const std::vector<FormItem>& siblings = contentsOf(ItemPath(item.begin(), item.end() - 1));
        for (std::size_t i = 0; i < siblings.size(); ++i)
            if (i != item.back() && sameName(nameOf(siblings[i]), name))
                throw DesignError("a second object named \"" + name + "\" in one container: names must differ there");
    }
    return replaceStep(item, std::move(changed), "Set " + std::string(key));
}

std::string DesignSession::set(const std::vector<ItemPath>& items, std::string_view key, std::string_view value) {
    if (items.empty()) throw DesignError("nothing selected to set " + std::string(key) + " on");
    // A selection of one takes the single path, which is why `name` can still be set on it.
    if (items.size() == 1) return set(items.front(), key, value);
    if (key == "name") throw DesignError("names must differ in a container: name one object at a time");
    Step s{"Set " + std::string(key), {}, m_selection, m_selection};
    for (const ItemPath& item : items) {
        const FormItem& was = itemAt(item);
        // Every item is built before commit runs, so a value refused for the last one leaves the
        // first unchanged too.
        FormItem changed = withKey(was, key, value);
        changed.written = was.written;
        changed.changed = true;
        s.changes.push_back({ItemPath(item.begin(), item.end() - 1), item.back(), was, std::move(changed)});
    }
    return commit(std::move(s));
}

std::string DesignSession::method(const ItemPath& item, std::string_view name, std::string_view lua) {
    FormItem changed = itemAt(item);
    MethodTable& t = objectIn(changed) ? objectIn(changed)->methods : std::get<PasteEntry>(changed.what).methods;
    auto m = std::find_if(t.methods.begin(), t.methods.end(), [&](const MethodEntry& e) { return sameName(e.name, name); });
    // An existing method keeps its stored name and parameters, and only its body is replaced; a
    // new one starts with no parameters.
    if (m == t.methods.end()) m = t.methods.insert(t.methods.end(), MethodEntry{std::string(name), {}, {}, {}, {}});
    m->body = std::string(lua);
    try {
        checkMethodSyntax({m->name, m->params, m->body, 1, 1});
    } catch (const MethodSyntaxError& e) {
        throw DesignError("line " + std::to_string(e.line()) + " of the method: " + e.what());
    }
    t.text.clear();  // written afresh in the writer's layout
    // Read back, so that a name the reader refuses is refused here.
    const FormItem read = readItem(itemText(changed));
    (void)read;
    // `changed` is stored rather than the item read back, because the text checked had no contents
    // in it.
    return replaceStep(item, std::move(changed), "Method " + std::string(name));
}

std::string DesignSession::removeMethod(const ItemPath& item, std::string_view name) {
    FormItem changed = itemAt(item);
    MethodTable& t = objectIn(changed) ? objectIn(changed)->methods : std::get<PasteEntry>(changed.what).methods;
    const auto m = std::find_if(t.methods.begin(), t.methods.end(), [&](const MethodEntry& e) { return sameName(e.name, name); });
    if (m == t.methods.end())
        throw DesignError(describe(item) + " has no method " + std::string(name) + " of its own to remove");
    // Copied before the erase destroys the entry, and in the stored spelling, which may differ
    // from `name` in case.
    const std::string removed = m->name;
    t.methods.erase(m);
    t.text.clear();  // written afresh in the writer's layout
    return replaceStep(item, std::move(changed), "Remove Method " + removed);
}

std::string DesignSession::insert(std::string_view kind, int x, int y, const ItemPath& into) {
    const std::vector<FormItem>& siblings = contentsOf(into);
    const std::string at = "[" + std::to_string(x) + ", " + std::to_string(y) + "]";
    FormItem item;
    std::string label;
    // Samples are looked up first, so a kind known as both a sample and an object kind inserts the
    // sample.
    if (const Sample* s = findSample(kind)) {
        item = readItem("{ paste = " + quoteText(s->kind) + ", at = " + at + " }");
        label = s->entry.name;
    } else {
        // A new object's size: one line of text for fields, texts and buttons, a few lines for a list.
        const std::string k = foldName(kind);
        const std::string size = k == "field"    ? "[1500, 315]"
                                 : k == "text"   ? "[1500, 255]"
                                 : k == "button" ? "[1200, 405]"
                                 : k == "list"   ? "[1500, 1200]"
                                                 : "[1500, 900]";
        try {
            item = readItem("{ kind = " + quoteText(k) + ", name = " + quoteText(uniqueName(k, siblings)) +
                            ", at = " + at + ", size = " + size + " }");
        } catch (const DesignError& e) {
            std::string kinds;
            for (const Sample& s : samples()) kinds += ", " + std::string(s.kind);
            throw DesignError(std::string(e.what()) + "; or a sample" + kinds);
        }
        label = k;
        // The reader has already accepted `k`, and the step then reads "Insert Field" for kind
        // "field".
        label[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(label[0])));
    }
    ItemPath made = into;
    // The new item goes last in its container, so its index is the present count; nothing is added
    // until commit.
    made.push_back(siblings.size());
    Step s{"Insert " + label, {}, m_selection, {made}};
    s.changes.push_back({into, siblings.size(), std::nullopt, std::move(item)});
    return commit(std::move(s));
}

std::string DesignSession::remove(const ItemPath& item) {
    const FormItem& was = itemAt(item);
    Step s{"Delete", {}, m_selection, {}};
    s.changes.push_back({ItemPath(item.begin(), item.end() - 1), item.back(), was, std::nullopt});
    return commit(std::move(s));
}

std::string DesignSession::remove(const std::vector<ItemPath>& items) {
    if (items.empty()) throw DesignError("nothing is selected to delete");
    std::vector<ItemPath> gone = outermost(items);
    // Taking later items out first keeps the earlier indexes true: of {0} and {2}, removing {0}
    // first would shift the other to {1}. Undo runs the list backwards and so puts {0} back before
    // {2}.
    std::reverse(gone.begin(), gone.end());
    Step s{"Delete", {}, m_selection, {}};
    for (const ItemPath& p : gone) s.changes.push_back({ItemPath(p.begin(), p.end() - 1), p.back(), itemAt(p), std::nullopt});
    return commit(std::move(s));
}

void DesignSession::copy() {
    if (m_selection.empty()) throw DesignError("nothing is selected to copy");
    // Gathered in a local list so that the old clipboard is kept if a path fails. The items are
    // copies with their contents, so later edits do not reach them.
    std::vector<FormItem> copied;
    for (const ItemPath& p : outermost(m_selection)) copied.push_back(itemAt(p));
    m_clipboard = std::move(copied);
}

std::string DesignSession::cut() {
    // Throws on an empty selection before anything is removed. The clipboard is not part of the
    // step, so undoing a cut leaves the items there to paste.
    copy();
    std::vector<ItemPath> gone = outermost(m_selection);
    // Last first, so that each index still names its item when it is taken out.
    std::reverse(gone.begin(), gone.end());
    Step s{"Cut", {}, m_selection, {}};
    for (const ItemPath& p : gone) s.changes.push_back({ItemPath(p.begin(), p.end() - 1), p.back(), itemAt(p), std::nullopt});
    return commit(std::move(s));
}

std::string DesignSession::paste(int x, int y, const ItemPath& into) {
    if (m_clipboard.empty()) throw DesignError("nothing to paste: copy or cut first");
    const std::vector<FormItem>& siblings = contentsOf(into);
    // The smallest x and smallest y are found separately, so the corner may belong to no single
    // item. Items at (100, 300) and (200, 50) give (100, 50); pasted at (10, 10) they land at (10,
    // 260) and (110, 10).
    Point origin = positionOf(m_clipboard.front());
    for (const FormItem& it : m_clipboard) {
        origin.x = std::min(origin.x, positionOf(it).x);
        origin.y = std::min(origin.y, positionOf(it).y);
    }
    Step s{m_clipboard.size() == 1 ? "Paste " + stepLabel(m_clipboard.front())
                                   : "Paste " + std::to_string(m_clipboard.size()) + " objects",
           {}, m_selection, {}};
    std::vector<std::string> taken;
    for (const FormItem& it : m_clipboard) {
        const Point p = positionOf(it);
        // Widened before subtracting, since the difference of two ints can overflow an int.
        const long long nx = static_cast<long long>(p.x) - origin.x + x, ny = static_cast<long long>(p.y) - origin.y + y;
        FormItem placed = withKey(it, "at", "[" + std::to_string(nx) + ", " + std::to_string(ny) + "]");
        // A new object, written afresh where it lands; its contents keep their own text.
        placed.written = {};
        placed.changed = false;
        if (std::string& name = nameOf(placed); !name.empty()) {
            // If the container has a box and two copied items are both named box, they become
            // box_2 and box_3; `taken` is what keeps the second from also getting box_2.
            name = uniqueName(name, siblings, taken);
            taken.push_back(name);
        }
        // `siblings` does not grow until commit, so the changes queued so far are added. With 4
        // siblings the pasted items get 4, 5, 6, each being the end of the list when its turn
        // comes.
        const std::size_t index = siblings.size() + s.changes.size();
        ItemPath made = into;
        made.push_back(index);
        s.selectionAfter.push_back(made);
        s.changes.push_back({into, index, std::nullopt, std::move(placed)});
    }
    return commit(std::move(s));
}

std::string DesignSession::undo() {
    if (!canUndo()) throw DesignError("nothing to undo");
    const Step& s = m_steps[--m_done];
    // Backwards, because each index was right only after the changes before it. Undoing a paste at
    // 4, 5, 6 erases 6 first, so 4 and 5 still name their items.
    for (auto c = s.changes.rbegin(); c != s.changes.rend(); ++c) apply(*c, false);
    if (s.pageBefore) setPageKeys(*s.pageBefore);
    m_selection = s.selectionBefore;
    return "Undo " + s.name;
}

std::string DesignSession::redo() {
    if (!canRedo()) throw DesignError("nothing to redo");
    // The step stays in m_steps through undo and redo; only m_done moves, and it marks the border
    // between what can be undone and what can be redone.
    const Step& s = m_steps[m_done++];
    for (const Change& c : s.changes) apply(c, true);
    if (s.pageAfter) setPageKeys(*s.pageAfter);
    m_selection = s.selectionAfter;
    return "Redo " + s.name;
}

}  // namespace tabulon
