/*
 * Parses and runs the script lines that edit a form's document. The entry point folds the command
 * word, turns away words that are not design lines, and hands the remainder to a long branch on
 * the verb. There a cursor reads the arguments, the session makes the edit, and the step name it
 * returns goes to the transcript. Syntax errors and refused edits both reach the caller as
 * ScriptError, the latter prefixed with the verb. Without a window, a private place object owns
 * the session and the form rebuilt when design mode ends.
 */
#include "form/design_script.h"

#include <cctype>
#include <charconv>

#include "engine/names.h"
#include "engine/value.h"
#include "form/form_save.h"

namespace tabulon {

namespace {

[[noreturn]] void fail(const std::string& msg) { throw ScriptError(msg); }

// A cursor over what follows a design line's command.
class Words {
public:
    explicit Words(std::string_view s) : m_s(s) {}
    void skipSpace() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\r')) ++m_i;
    }
    // Moves the cursor past blanks as a side effect, so after a false result m_i stands on the
    // first character of the next word; end() quotes from there.
    bool atEnd() {
        skipSpace();
        return m_i >= m_s.size();
    }
    // Gives an empty string at the end of the line, which need() and keyword() take as a missing
    // word. Quotes mean nothing here: "my box" would come back as its first half with the opening
    // quote.
    std::string word() {
        skipSpace();
        const std::size_t b = m_i;
        while (m_i < m_s.size() && m_s[m_i] != ' ' && m_s[m_i] != '\t' && m_s[m_i] != '\r') ++m_i;
        return std::string(m_s.substr(b, m_i - b));
    }
    std::string need(std::string_view what) {
        std::string w = word();
        if (w.empty()) fail("expected " + std::string(what) + " at the end of the line");
        return w;
    }
    // Only the typed word is folded, so k must be passed in folded form already.
    void keyword(std::string_view k) {
        const std::string w = word();
        if (foldName(w) != k) fail("expected \"" + std::string(k) + "\"" + (w.empty() ? " at the end of the line" : ", not \"" + w + "\""));
    }
    // X,Y: two whole numbers of twips.
    std::pair<int, int> pair(std::string_view what) {
        // The pair is a single word, so no blank may follow the comma: "100, 200" yields the word
        // "100,", whose empty second half is refused as bad coordinates.
        const std::string w = need(what);
        const std::size_t comma = w.find(',');
        if (comma == std::string::npos) fail("expected " + std::string(what) + " as X,Y, not \"" + w + "\"");
        return {whole(w.substr(0, comma), w), whole(w.substr(comma + 1), w)};
    }
    // Leaves the cursor just past the closing quote, so that a following end() can refuse trailing
    // text.
    std::string quoted() {
        skipSpace();
        if (m_i >= m_s.size() || m_s[m_i] != '"') fail("expected a string in double quotes");
        ++m_i;
        std::string out;
        while (true) {
            if (m_i >= m_s.size()) fail("a string is not closed");
            const char c = m_s[m_i++];
            if (c == '"') return out;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_i >= m_s.size()) fail("a string is not closed");
            // A backslash pair is decoded here before Lua sees it. Lua's own \t therefore has to
            // be typed as \\t, since a lone \t is an unknown escape.
            const char e = m_s[m_i++];
            if (e == '"' || e == '\\') out += e;
            else if (e == 'n') out += '\n';
            else fail(std::string("unknown escape \\") + e + " in a string");
        }
    }
    // Takes the remainder uncut, inner blanks and quotes included, and uses up the line. The
    // result is a view into the text given to the constructor.
    std::string_view rest() {
        skipSpace();
        std::string_view r = m_s.substr(m_i);
        while (!r.empty() && (r.back() == ' ' || r.back() == '\t' || r.back() == '\r')) r.remove_suffix(1);
        m_i = m_s.size();
        return r;
    }
    void end() {
        if (!atEnd()) fail("unexpected text \"" + std::string(m_s.substr(m_i, 20)) + "\" at the end of the line");
    }

private:
    static int whole(std::string_view s, const std::string& all) {
        int v = 0;
        // from_chars accepts a minus but no plus, so a leading plus is stepped over. Comparing end
        // with the end of the text refuses "12a", and ec catches numbers too large for int.
        const char* b = s.data() + (!s.empty() && s[0] == '+');
        auto [end, ec] = std::from_chars(b, s.data() + s.size(), v);
        if (s.empty() || ec != std::errc() || end != s.data() + s.size()) fail("bad coordinates \"" + all + "\"");
        return v;
    }
    // Not owned: the text must outlive the cursor.
    std::string_view m_s;
    std::size_t m_i = 0;
};

// Takes a folded verb. The word "design" is absent because runLine tests for it separately, as it
// must work with design mode off.
bool isDesignLine(const std::string& verb) {
    static const char* const lines[] = {"select", "move", "resize", "insert", "set", "method", "delete",
                                        "copy",   "cut",  "paste",  "undo",   "redo", "save"};
    for (const char* l : lines)
        if (verb == l) return true;
    return false;
}

// Headless: the driver's form stops, and each form built on leaving is kept
// here while the driver runs it.
class HeadlessDesign : public DesignPlace {
public:
    HeadlessDesign(FormDoc doc, DesignCommands::Rebuild rebuild) : m_session(std::move(doc)), m_rebuild(std::move(rebuild)) {}
    DesignSession& session() override { return m_session; }
    bool designing() const override { return m_on; }
    void enter() override { m_on = true; }
    // The new form is built and opened before any member changes, so a throw leaves design mode on
    // and the previous form in place. The returned reference holds until the next successful leave
    // replaces the form.
    Form& leave(Host& host) override {
        std::unique_ptr<Form> form = m_rebuild(m_session.doc(), host);
        form->open();
        m_form = std::move(form);
        m_on = false;
        return *m_form;
    }

private:
    DesignSession m_session;
    DesignCommands::Rebuild m_rebuild;
    bool m_on = false;
    std::unique_ptr<Form> m_form;
};

}  // namespace

// m_place is set from m_own, which works because m_own is declared, and so initialised, first.
DesignCommands::DesignCommands(Driver& driver, FormDoc doc, Rebuild rebuild)
    : m_driver(driver), m_own(std::make_unique<HeadlessDesign>(std::move(doc), std::move(rebuild))), m_place(m_own.get()) {}

DesignCommands::~DesignCommands() = default;

bool DesignCommands::runLine(std::string_view command, std::string_view rest) {
    const std::string verb = foldName(command);
    if (verb != "design" && !isDesignLine(verb)) return false;
    // Saving is let through with design mode off, since it writes the document and edits nothing.
    if (verb != "design" && verb != "save" && !m_place->designing()) fail(verb + " is a design line: design on first");
    try {
        run(verb, rest);
    } catch (const DesignError& e) {
        fail(verb + ": " + e.what());
    }
    m_place->changed();
    return true;
}

void DesignCommands::run(const std::string& verb, std::string_view rest) {
    Words w(rest);
    RecordingHost& host = m_driver.host();
    DesignSession& session = m_place->session();
    // Callers pass the session's edit as the argument, so a refused edit throws before a
    // transcript line is written.
    auto step = [&host](const std::string& name) { host.line("design " + quoteText(name)); };
    // Reads the optional "in TARGET"; without it the path stays empty, which places the item on
    // the page itself.
    auto after = [&](ItemPath& into) {
        if (w.atEnd()) return;
        w.keyword("in");
        into = session.find(w.need("a target after in"));
    };

    if (verb == "design") {
        const std::string how = foldName(w.need("on or off"));
        w.end();
        if (how == "on") {
            if (m_place->designing()) fail("design mode is on already");
            m_place->enter();
            host.line("design on");
        } else if (how == "off") {
            if (!m_place->designing()) fail("design mode is off already");
            try {
                m_driver.setForm(m_place->leave(host));
            } catch (const std::exception& e) {
                fail(std::string("design off: the form cannot run as edited: ") + e.what());
            }
            host.line("design off");
        } else {
            fail("design takes on or off, not \"" + how + "\"");
        }
    } else if (verb == "select") {
        // Targets are resolved before the selection is touched, so one unknown name leaves the old
        // selection standing. No targets at all clears it.
        std::vector<ItemPath> items;
        std::string names;
        while (!w.atEnd()) {
            const std::string t = w.word();
            items.push_back(session.find(t));
            names += (names.empty() ? "" : ", ") + t;
        }
        session.select(std::move(items));
        step(names.empty() ? "Select nothing" : "Select " + names);
    } else if (verb == "move" || verb == "resize") {
        const ItemPath item = session.find(w.need("a target"));
        w.keyword("to");
        const auto [a, b] = w.pair(verb == "move" ? "a position" : "a size");
        w.end();
        step(verb == "move" ? session.move(item, a, b) : session.resize(item, a, b));
    } else if (verb == "insert") {
        const std::string kind = w.need("a kind of object or sample");
        w.keyword("at");
        const auto [x, y] = w.pair("a position");
        ItemPath into;
        after(into);
        w.end();
        step(session.insert(kind, x, y, into));
    } else if (verb == "set") {
        const ItemPath item = session.find(w.need("a target"));
        const std::string key = w.need("a form-file key");
        // Kept as typed, quotes included, because the value is form-file text: set field fill
        // "White" passes the quoted word.
        const std::string_view value = w.rest();
        if (value.empty()) fail("set " + key + " needs a value, written as in a form file");
        step(session.set(item, key, value));
    } else if (verb == "method") {
        const ItemPath item = session.find(w.need("a target"));
        const std::string name = w.need("a method name");
        const std::string lua = w.quoted();
        w.end();
        step(session.method(item, name, lua));
    } else if (verb == "delete") {
        const ItemPath item = session.find(w.need("a target"));
        w.end();
        step(session.remove(item));
    } else if (verb == "copy" || verb == "cut" || verb == "undo" || verb == "redo") {
        w.end();
        if (verb == "copy") {
            session.copy();
            step("Copy");
        } else {
            step(verb == "cut" ? session.cut() : verb == "undo" ? session.undo() : session.redo());
        }
    } else if (verb == "paste") {
        w.keyword("at");
        const auto [x, y] = w.pair("a position");
        ItemPath into;
        after(into);
        w.end();
        step(session.paste(x, y, into));
    } else if (verb == "save") {
        // A bare name may hold blanks, as in save my form.tform; quotes are needed for escapes.
        // The text is copied into a named string because the cursor only views it.
        const std::string given(w.rest());
        const std::string file = given.starts_with('"') ? Words(given).quoted() : given;
        if (file.empty()) fail("save needs a file name");
        try {
            saveFormFile(session.doc(), file);
        } catch (const std::runtime_error& e) {
            fail(std::string("save: ") + e.what());
        }
        // Reached only once the file is written, so a failed save leaves the session's modified
        // state alone.
        session.markSaved();
        step("Save " + file);
    }
}

}  // namespace tabulon
