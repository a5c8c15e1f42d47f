/*
 * Plays a script of user actions on a form, one command a line. run reads the lines and counts
 * them; runLine takes each apart with a Reader, finds the objects it names and calls the form, and
 * what call and show produce goes to m_host. A mistake in the script is thrown as ScriptError,
 * which run reports with the line's number before it stops. The built-in commands read their whole
 * line before they act, so a line with stray text at its end does nothing, while the lines before
 * it stay done. m_commands, when set, gets each command first.
 */
#include "engine/script/driver.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <limits>
#include <optional>

#include "engine/call.h"
#include "engine/record_cursor.h"

namespace tabulon {

namespace {

// Being noreturn, it lets a function such as parseKey end in a failure without returning a value.
[[noreturn]] void fail(std::string msg) { throw ScriptError(std::move(msg)); }

// A name's letters: ASCII ones, '_' and every byte of a UTF-8 letter (Ü, ï).
bool identStart(char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }
// '/' and '.' are not name characters, so a path like a/b.c falls apart there. The casts are
// needed because isalnum is undefined for a negative char.
bool identChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || (c & 0x80); }

// A cursor over one script line.
class Reader {
public:
    // Keeps a view, so the line must outlive the Reader.
    explicit Reader(std::string_view s) : m_s(s) {}

    void skipSpace() {
        while (m_i < m_s.size() && (m_s[m_i] == ' ' || m_s[m_i] == '\t' || m_s[m_i] == '\r')) ++m_i;
    }
    // Skips white space first, so a message built with here() afterwards quotes the stray text
    // itself.
    bool atEnd() {
        skipSpace();
        return m_i >= m_s.size();
    }
    // Gives '\0' past the end, which lets take and ident look ahead without a bounds check of
    // their own.
    char peek() const { return m_i < m_s.size() ? m_s[m_i] : '\0'; }
    bool take(char c) {
        if (peek() != c) return false;
        ++m_i;
        return true;
    }
    void expect(char c, std::string_view what) {
        if (!take(c)) fail("expected " + std::string(what) + here());
    }
    std::string here() const {
        if (m_i >= m_s.size()) return " at the end of the line";
        return " at \"" + std::string(m_s.substr(m_i, 20)) + "\"";
    }
    // Ends at white space only, so punctuation stays in the word. At the end of the line it is
    // empty, which callers have to check.
    std::string word() {
        skipSpace();
        const std::size_t b = m_i;
        while (m_i < m_s.size() && m_s[m_i] != ' ' && m_s[m_i] != '\t' && m_s[m_i] != '\r') ++m_i;
        return std::string(m_s.substr(b, m_i - b));
    }
    // Does not skip white space: callers do that before a first name, and inside a path a space
    // after '/' or '.' is an error.
    std::string ident() {
        if (!identStart(peek())) fail("expected a name" + here());
        const std::size_t b = m_i;
        while (m_i < m_s.size() && identChar(m_s[m_i])) ++m_i;
        return std::string(m_s.substr(b, m_i - b));
    }
    std::string quoted() {
        expect('"', "a string in double quotes");
        std::string out;
        while (true) {
            if (m_i >= m_s.size()) fail("a string is not closed");
            const char c = m_s[m_i++];
            if (c == '"') return out;
            if (c == '\\') {
                if (m_i >= m_s.size()) fail("a string is not closed");
                const char e = m_s[m_i++];
                if (e == '"' || e == '\\') out += e;
                else if (e == 'n') out += '\n';
                else fail(std::string("unknown escape \\") + e + " in a string");
            } else {
                out += c;
            }
        }
    }
    // Digits with an optional sign.
    std::string whole() {
        const std::size_t b = m_i;
        if (peek() == '-' || peek() == '+') ++m_i;
        while (m_i < m_s.size() && std::isdigit(static_cast<unsigned char>(m_s[m_i]))) ++m_i;
        return std::string(m_s.substr(b, m_i - b));
    }
    // A number token: digits with an optional sign, point and fraction.
    std::string number() {
        // Takes in any run of digits and points, even "1.2.3"; parseArg refuses those that do not
        // parse to the end.
        const std::size_t b = m_i;
        if (peek() == '-' || peek() == '+') ++m_i;
        while (m_i < m_s.size() && (std::isdigit(static_cast<unsigned char>(m_s[m_i])) || m_s[m_i] == '.')) ++m_i;
        return std::string(m_s.substr(b, m_i - b));
    }

private:
    std::string_view m_s;
    std::size_t m_i = 0;
};

long long parseWhole(const std::string& s, const char* what) {
    long long v = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Refuses an empty string, a number too large for long long, and one with anything left over
    // after its digits.
    if (s.empty() || ec != std::errc() || end != s.data() + s.size())
        fail("bad " + std::string(what) + " \"" + s + "\"");
    return v;
}

// Everything before an unquoted '#'.
std::string_view stripComment(std::string_view line) {
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        const char c = line[i];
        // Skips the escaped character, in step with Reader::quoted. In `type a "x\"#" # note` the
        // inner quote does not close the string, so the first '#' is kept and the second starts
        // the comment.
        if (quoted && c == '\\') {
            ++i;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '#' && !quoted) {
            return line.substr(0, i);
        }
    }
    return line;
}

// Looks at the object before its children and goes depth first, so of several objects with the
// same text the first one met wins.
Object* findByLabel(Object& o, const std::string& s, Kind kind) {
    if (o.kind() == kind && (kind == Kind::Button ? o.labelText() == s : o.text() == s)) return &o;
    for (const auto& c : o.children())
        if (Object* hit = findByLabel(*c, s, kind)) return hit;
    return nullptr;
}

struct TargetPath {
    Object* object;
    std::string written;  // as the script wrote it
    // Where the mouse goes for it: the point itself when the script gave one,
    // so that a click lands on that row of a list; else the object's centre.
    Point point;
};

// NAME | NAME/NAME/... | "TEXT" | @X,Y, then `.container` steps. Segments after it that are
// not `container` are left in `rest` for the caller.
TargetPath parseTarget(Reader& r, Form& form, std::vector<std::string>& rest) {
    r.skipSpace();
    Object* o = nullptr;
    std::string written;
    std::optional<Point> point;
    if (r.peek() == '"') {
        const std::string s = r.quoted();
        written = quoteText(s);
        // The whole form is searched for a button before any text is considered, so a button wins
        // over a text that reads the same.
        o = findByLabel(form, s, Kind::Button);
        if (!o) o = findByLabel(form, s, Kind::Text);
        if (!o) fail("no button or text reads " + quoteText(s));
    } else if (r.take('@')) {
        const std::string xs = r.whole();
        r.expect(',', "\",\" between the coordinates");
        const std::string ys = r.whole();
        const long long x = parseWhole(xs, "coordinate"), y = parseWhole(ys, "coordinate");
        written = "@" + xs + "," + ys;
        const Rect page = form.page().absoluteRect();
        // The clamp keeps a huge coordinate from wrapping in the cast and landing on the page:
        // 5000000000 is tested as 1000000.
        if (!page.contains(Point{static_cast<int>(std::clamp<long long>(x, -1, 1'000'000)),
                                 static_cast<int>(std::clamp<long long>(y, -1, 1'000'000))}))
            fail("the point " + written + " is outside the page");
        point = Point{static_cast<int>(x), static_cast<int>(y)};
        o = form.objectAt(*point);
        if (!o) fail("nothing is at " + written);
        // A button's label is the button; anything else inside a button (a lamp) is itself.
        if (Object* b = o->container(); b && b->kind() == Kind::Button && b->label() == o) o = b;
    } else {
        written = r.ident();
        // The first name is resolved from the page; each later one is looked for inside the object
        // found before it.
        o = form.resolve(form.page(), written);
        if (!o) fail("unknown object " + written);
        // A path: each name after a '/' inside the object before it.
        while (r.take('/')) {
            const std::string inner = r.ident();
            Object* in = form.resolveInside(*o, findName(inner));
            if (!in) fail("no object " + inner + " is inside " + written);
            o = in;
            written += "/" + inner;
        }
    }
    // Collects every name after a '.', whatever it means; the leading `container` steps are taken
    // off again below. For `a.container.value` the target becomes the container of a, and `rest`
    // is left with `value`.
    while (r.peek() == '.') {
        r.take('.');
        rest.push_back(r.ident());
    }
    // Leading `container` steps belong to the target.
    std::size_t i = 0;
    static const std::string containerWord = "container";
    while (i < rest.size() && foldName(rest[i]) == containerWord) {
        if (!o->container()) fail(written + " has no container");
        o = o->container();
        written += "." + rest[i];
        ++i;
    }
    rest.erase(rest.begin(), rest.begin() + static_cast<std::ptrdiff_t>(i));
    // The point given was on the object the steps started from, so after a step the container's
    // centre is used instead.
    if (i > 0) point.reset();
    return {o, written, point.value_or(o->absoluteRect().centre())};
}

// For commands that act on an object itself, where a name left over after the `container` steps is
// a mistake.
TargetPath parsePlainTarget(Reader& r, Form& form) {
    std::vector<std::string> rest;
    TargetPath t = parseTarget(r, form, rest);
    if (!rest.empty()) fail("unexpected ." + rest.front() + " after " + t.written);
    return t;
}

Value parseArg(Reader& r, Form& form) {
    r.skipSpace();
    const char c = r.peek();
    if (c == '"') return Value(r.quoted());
    if (std::isdigit(static_cast<unsigned char>(c)) || c == '-' || c == '+' || c == '.') {
        const std::string s = r.number();
        // Without a point the number is whole: 5 becomes a 32-bit value, while 3000000000 does not
        // fit one and becomes a double.
        if (s.find('.') == std::string::npos) {
            long long v = 0;
            // from_chars takes no leading '+', so the comparison, worth 1 or 0, steps over it. `s`
            // has at least one character here, because number() takes whatever passed the test
            // above.
            auto [end, ec] = std::from_chars(s.data() + (s[0] == '+'), s.data() + s.size(), v);
            if (ec == std::errc() && end == s.data() + s.size()) {
                if (v >= std::numeric_limits<std::int32_t>::min() && v <= std::numeric_limits<std::int32_t>::max())
                    return Value(static_cast<std::int32_t>(v));
                return Value(static_cast<double>(v));
            }
            // Beyond every whole-number type: kept as a number, which any conversion refuses by its value.
            if (ec == std::errc::result_out_of_range) {
                double d = 0;
                std::from_chars(s.data() + (s[0] == '+'), s.data() + s.size(), d);
                return Value(d);
            }
            fail("bad number \"" + s + "\"");
        }
        double d = 0;
        auto [end, ec] = std::from_chars(s.data() + (s[0] == '+'), s.data() + s.size(), d);
        // A lone '-' or '.' fails to parse, and "1.2.3" stops at its second point; both are
        // refused here.
        if (ec != std::errc() || end != s.data() + s.size()) fail("bad number \"" + s + "\"");
        return Value(d);
    }
    if (identStart(c)) {
        const std::string w = r.ident();
        // A bare word can only be one of the form's constants, such as DataNextRecord.
        if (const Value* v = form.constant(w)) return *v;
        fail("unknown value " + w);
    }
    fail("expected an argument" + r.here());
}

Key parseKey(const std::string& name) {
    if (const std::optional<Key> k = keyNamed(name)) return *k;
    fail("unknown key " + name);
}

}  // namespace

int Driver::run(std::istream& script) {
    std::string line;
    long number = 0;
    while (std::getline(script, line)) {
        // Blank lines and comments count too, so the number matches the script as an editor shows
        // it.
        ++number;
        try {
            runLine(line);
        } catch (const ScriptError& e) {
            m_err << "script:" << number << ": " << e.what() << "\n";
            return 2;
        } catch (const NoAnswer& e) {
            m_err << "script:" << number << ": " << e.what() << "\n";
            return 2;
        }
    }
    // getline ends the loop at the end of the script and on a read error alike; bad() tells them
    // apart. The line that failed was not counted, hence the + 1.
    if (script.bad()) {
        m_err << "script:" << number + 1 << ": the script cannot be read any further\n";
        return 2;
    }
    return 0;
}

void Driver::runLine(std::string_view raw) {
    Reader r(stripComment(raw));
    if (r.atEnd()) return;
    // `cmd` stays as written for messages and for finding it in the line; `verb` is folded, so
    // Click and click are the same command.
    const std::string cmd = r.word();
    const std::string verb = foldName(cmd);
    if (m_commands) {
        // The command is the line's first word: the rest starts right after it.
        const std::string_view text = stripComment(raw);
        // A true answer means the line has been dealt with. The text handed over has lost its
        // comment but keeps the space after the command.
        if (m_commands->runLine(verb, text.substr(text.find(cmd) + cmd.size()))) return;
        if (m_commands->formStopped() && verb != "wait" && verb != "answer")
            fail(cmd + " runs the form, which does not run in design mode: design off first");
    }
    // An engine error raised outside any method (a bad argument, say) is shown like one raised inside.
    auto engine = [&](const auto& fn) { m_form->guarded(fn); };

    if (verb == "click" || verb == "hover" || verb == "focus") {
        // click and hover go to a point, so `@X,Y` hits that very spot; focus needs just the
        // object.
        const TargetPath t = parsePlainTarget(r, *m_form);
        if (!r.atEnd()) fail("unexpected text after the target" + r.here());
        if (verb == "click") m_form->click(t.point);
        else if (verb == "hover") m_form->mouseMove(t.point);
        else m_form->setActive(*t.object);
    } else if (verb == "drag") {
        const TargetPath from = parsePlainTarget(r, *m_form);
        if (foldName(r.word()) != "to") fail("drag needs TARGET to TARGET");
        const TargetPath to = parsePlainTarget(r, *m_form);
        if (!r.atEnd()) fail("unexpected text after the target" + r.here());
        drag(from.point, to.point);
    } else if (verb == "leave") {
        if (!r.atEnd()) fail("leave takes nothing after it");
        m_form->mouseLeave();
    } else if (verb == "type") {
        Object& t = *parsePlainTarget(r, *m_form).object;
        if (t.kind() != Kind::Field) fail(t.describe() + " is not a field to type into");
        r.skipSpace();
        const std::string text = r.quoted();
        if (!r.atEnd()) fail("unexpected text after the string" + r.here());
        m_form->setActive(t);
        t.moveCursor(static_cast<int>(t.entryText().size()));  // typed at the end, wherever the cursor was
        m_form->typeText(text);
    } else if (verb == "key") {
        const std::string name = r.word();
        if (name.empty()) fail("key needs a key name");
        const Key k = parseKey(name);
        if (!r.atEnd()) fail("unexpected text after the key" + r.here());
        m_form->key(k);
    } else if (verb == "wait") {
        const std::string n = r.word();
        if (!r.atEnd()) fail("unexpected text after the time" + r.here());
        if (n.empty()) fail("wait needs a time in milliseconds");
        if (n.find_first_not_of("0123456789") != std::string::npos) fail("bad time \"" + n + "\"");
        // Leading zeros count for nothing: 000000000001 is one millisecond.
        const std::string digits = n.substr(std::min(n.find_first_not_of('0'), n.size() - 1));
        // The length is tested first, so stoll gets at most nine digits and cannot overflow.
        if (digits.size() > 9 || std::stoll(digits) > kMaxWait)
            fail("wait " + n + " is more than 24 hours (86400000 ms)");
        wait(std::stoll(digits));
    } else if (verb == "answer") {
        // Gathered before any is queued, so a wrong word in the line leaves no answers behind.
        std::vector<Answer> answers;
        while (!r.atEnd()) {
            const std::string w = foldName(r.word());
            if (w == "yes") answers.push_back(Answer::Yes);
            else if (w == "no") answers.push_back(Answer::No);
            else if (w == "cancel") answers.push_back(Answer::Cancel);
            else fail("an answer is Yes, No or Cancel, not \"" + w + "\"");
        }
        if (answers.empty()) fail("answer needs at least one of Yes, No, Cancel");
        // They answer the boxes of the form the lines run on: on its own
        // host, which in the window is the window's, not the transcript's.
        auto* boxes = dynamic_cast<AnsweringHost*>(&m_form->host());
        for (Answer a : answers) (boxes ? *boxes : m_host).queueAnswer(a);
    } else if (verb == "call") {
        std::vector<std::string> rest;
        TargetPath t = parseTarget(r, *m_form, rest);
        if (rest.size() != 1) fail("call needs OBJECT.METHOD(...)");
        const std::string& method = rest.front();
        // The parenthesis has to follow the method's name directly, as no space is skipped before
        // it.
        r.expect('(', "\"(\" after the method name");
        std::vector<Value> args;
        r.skipSpace();
        if (!r.take(')')) {
            while (true) {
                // After a comma another argument must come, so `(1,)` fails in parseArg.
                args.push_back(parseArg(r, *m_form));
                r.skipSpace();
                if (r.take(')')) break;
                r.expect(',', "\",\" or \")\" between arguments");
            }
        }
        if (!r.atEnd()) fail("unexpected text after the call" + r.here());
        Object& target = *t.object;
        const NameId id = findName(method);
        Object* owner = id ? m_form->methodOwner(target, id) : nullptr;
        // A method without an owner may still be a built-in, such as atFirst. Either way it is
        // invoked on the target, not on the owner.
        if (!owner && (!id || !m_form->builtin(id))) fail(t.written + " has no method " + method);
        // Built-ins skip this block: they check their own arguments, and what they raise goes
        // through the form's guarded instead of stopping the script.
        if (owner) {
            // Arguments that the method's declared types cannot take are the script's fault.
            const Method& m = *owner->ownMethod(id);
            // Only too many arguments are refused here; a call with fewer goes on to invoke.
            if (args.size() > m.params.size())
                fail(method + " takes " + std::to_string(m.params.size()) + " arguments, not " +
                     std::to_string(args.size()));
            for (std::size_t i = 0; i < args.size(); ++i) {
                try {
                    args[i] = args[i].convertedTo(m.params[i].type);
                } catch (const EngineError& e) {
                    fail("argument " + std::to_string(i + 1) + " of " + method + ": " + e.what());
                }
            }
        }
        Value result;
        // When the call raises an error the assignment is skipped, so no value from it is printed
        // below.
        engine([&] { result = m_form->invoke(target, id, std::move(args), nullptr); });
        if (result.isAssigned()) m_host.line("= " + result.toDisplay());
    } else if (verb == "show") {
        std::vector<std::string> rest;
        TargetPath t = parseTarget(r, *m_form, rest);
        if (rest.empty()) fail("show needs OBJECT.PROPERTY");
        if (!r.atEnd()) fail("unexpected text after the property" + r.here());
        std::string prop = rest.front();
        // Joined again with points, so a longer path reaches property() as one name.
        for (std::size_t i = 1; i < rest.size(); ++i) prop += "." + rest[i];
        Value v;
        // A single name is tried as the object's own variable first, so a variable hides a
        // property of the same name.
        if (Variable* var = rest.size() == 1 ? t.object->ownVariable(findName(prop)) : nullptr) {
            v = var->value;
        } else {
            try {
                v = t.object->property(prop);
            } catch (const EngineError& e) {
                // Unlike an error inside call, a property that cannot be read ends the script.
                fail(e.what());
            }
        }
        m_host.line(t.written + "." + prop + " = " + v.toDisplay());
    } else if (verb == "other") {
        r.skipSpace();
        const std::string sql = r.quoted();
        if (!r.atEnd()) fail("unexpected text after the SQL" + r.here());
        otherUser(sql);
    } else if (verb == "screenshot") {
        r.skipSpace();
        // Quotes are needed just for a path with spaces in it.
        const std::string path = r.peek() == '"' ? r.quoted() : r.word();
        if (path.empty()) fail("screenshot needs a file name");
        if (!r.atEnd()) fail("unexpected text after the file name" + r.here());
        if (!m_screenshot) fail("screenshots are not available in this build");
        // The function returns its failure as text; an empty string means that it worked.
        if (std::string e = m_screenshot(*m_form, path); !e.empty()) fail(e);
    } else {
        fail("unknown command " + cmd);
    }
}

// Another user commits SQL on a connection of their own to the database of
// the form's first table; the form then takes it in as the event loop would.
void Driver::otherUser(const std::string& sql) {
    // Opened at the first `other` line and kept, so later lines run on the same connection.
    if (!m_other) {
        if (m_form->recordCursors().empty()) fail("other needs a form bound to a table; this one binds none");
        try {
            m_other = m_form->recordCursors().front()->openOtherConnection();
        } catch (const RecordError& e) {
            fail(std::string("other: ") + e.what());
        }
    }
    try {
        m_other->run(sql);
    } catch (const RecordError& e) {
        fail(std::string("other: ") + e.what());
    }
    // Has to come after run(), which returns once the change could have been heard of; checked
    // earlier, the form could miss it.
    m_form->checkDataChanges();
}

// A press at `from`, moves in steps of at most kDragStep twips to `to`,
// and the release there.
void Driver::drag(Point from, Point to) {
    const double dx = to.x - from.x, dy = to.y - from.y;
    // Point `i` of `n` along the straight line. Each is worked out from `from` rather than from
    // the point before, so rounding does not add up, and at(n, n) is exactly `to`.
    auto at = [&](long long i, long long n) {
        return Point{from.x + static_cast<int>(std::lround(dx * static_cast<double>(i) / static_cast<double>(n))),
                     from.y + static_cast<int>(std::lround(dy * static_cast<double>(i) / static_cast<double>(n)))};
    };
    // Rounding may lengthen a step a little; one more step keeps them all within the limit.
    auto fits = [&](long long n) {
        for (long long i = 1; i <= n; ++i) {
            const Point a = at(i - 1, n), b = at(i, n);
            const double ex = b.x - a.x, ey = b.y - a.y;
            // Compares squares, which spares a root for each step.
            if (ex * ex + ey * ey > double{kDragStep} * kDragStep) return false;
        }
        return true;
    };
    // The fewest steps that could do before rounding: 250 twips with a limit of 100 would give 3.
    // When both points are the same it is 0, fits passes without dividing by it, and the drag is a
    // press and a release.
    long long steps = static_cast<long long>(std::ceil(std::hypot(dx, dy) / kDragStep));
    while (!fits(steps)) ++steps;
    m_form->mouseDown(from);
    for (long long i = 1; i <= steps; ++i) m_form->mouseDrag(at(i, steps));
    m_form->mouseUp(to);
}

void Driver::wait(std::int64_t ms) {
    // In a window the time passes on its event loop, which runs no timer of
    // a form being designed; headless, such a form's clock alone moves on.
    if (m_waitFn) return m_waitFn(ms);
    if (m_commands && m_commands->formStopped()) return m_host.setNow(m_host.now() + ms);
    // Changes other users committed are seen as the time passes, as in the window.
    m_form->checkDataChanges();
    // Fixed before any timer runs, since the clock moves on inside the loop.
    const std::int64_t until = m_host.now() + ms;
    const std::string limit = "; one wait runs at most " + std::to_string(m_tickLimit) + ", wait in shorter steps";
    // Refused before anything runs when the running timers say so; ticks
    // that start more timers are caught as they run.
    if (const std::int64_t due = m_form->ticksDueBy(until); due > m_tickLimit)
        fail("wait " + std::to_string(ms) + " would run " + std::to_string(due) + " timer ticks" + limit);
    std::int64_t ran = 0;
    // Asked again after each round, because a tick may start or stop timers. A negative time means
    // that none is running.
    for (std::int64_t due = m_form->nextTimerDue(); due >= 0 && due <= until; due = m_form->nextTimerDue()) {
        // Tested only when another tick is due, so a wait that runs exactly the limit still
        // succeeds.
        if (ran >= m_tickLimit) fail("wait " + std::to_string(ms) + " runs more timer ticks as it goes" + limit);
        // The max keeps the clock from going back for an overdue timer: due at 900 with the clock
        // at 1000, it runs at 1000.
        m_host.setNow(std::max(due, m_host.now()));
        ran += m_form->runDueTimers();
    }
    // Covers the time after the last tick: a wait of 500 from 1000 ends at 1500 even if the last
    // timer ran at 1400.
    m_host.setNow(until);
}

}  // namespace tabulon
