/*
 * Resolves names, variables and nested calls for a running method, with self as the starting
 * point: find asks the form, while var and set climb the containers themselves. Lookups that fail
 * leave through raise with an ErrorCode, and tryOnFail lets a method recover from an engine error.
 * The form, self, subject and event record are held by reference or pointer, so they must outlive
 * the call. setEventInfo has to come before mousePoint or keyName is used. The free functions at
 * the end format numbers, place objects and pick characters.
 */
#include "engine/call.h"

#include <cstdio>

namespace tabulon {

Call::Call(Form& form, Object& self, Object& subject, std::vector<Value> args, std::function<void()> builtin)
    : m_form(form), m_self(self), m_subject(subject), m_args(std::move(args)), m_builtin(std::move(builtin)) {}

Object& Call::container() const {
    if (!m_self.container()) raise(ErrorCode::erNoSuchObject, "The form has no container");
    return *m_self.container();
}

Point Call::mousePoint() const {
    // Two cases fail here: no event record at all, and a record of an event that carries no point.
    if (!m_event || !m_event->hasPoint)
        raise(ErrorCode::erPropertyGet, "The mouse's point is read in a mouse event's method, not in " + m_self.describe() + "'s");
    return m_event->pointIn(m_self);
}

std::string_view Call::keyName() const {
    if (!m_event || m_event->event != Event::KeyPress)
        raise(ErrorCode::erPropertyGet, "The key's name is read in a keyPress method, not in " + m_self.describe() + "'s");
    return m_event->keyName();
}

Value& Call::arg(std::size_t i) {
    // The index counts from 0 but the message from 1: arg(2) on a call with two arguments reports
    // argument 3.
    if (i >= m_args.size()) raise(ErrorCode::erArguments, "Argument " + std::to_string(i + 1) + " was not declared");
    return m_args[i];
}

namespace {
// An unknown name is reported as the caller wrote it; an interned one as first spelled.
std::string spelled(NameId id, std::string_view written) {
    return written.empty() ? nameText(id) : std::string(written);
}
}  // namespace

Object& Call::find(std::string_view name) const {
    // A path, "hall/testOnSwitch": each name after a '/' only inside the object before it.
    std::size_t slash = name.find('/');
    // Without a slash, substr(0, npos) is the whole name and the loop is skipped. Only this first
    // name is searched outward from self.
    Object* o = &findAs(findName(name.substr(0, slash)), name.substr(0, slash));
    while (slash != std::string_view::npos) {
        const std::size_t next = name.find('/', slash + 1);
        // For "hall/testOnSwitch" slash is 4 and next is npos, so the part runs to the end and the
        // loop stops after it.
        const std::string_view part = name.substr(slash + 1, next == std::string_view::npos ? next : next - slash - 1);
        Object* inside = m_form.resolveInside(*o, findName(part));
        if (!inside) raise(ErrorCode::erNoSuchObject, "No object named " + std::string(part) + " is inside " + o->describe());
        o = inside;
        slash = next;
    }
    return *o;
}
Object& Call::find(NameId id) const { return findAs(id, {}); }

Object& Call::findAs(NameId id, std::string_view written) const {
    static const NameId subjectId = intern("subject");
    // Tested before the form is asked, so "subject" means the call's subject even if an object
    // bears that name.
    if (id == subjectId) return m_subject;
    if (Object* o = m_form.resolve(m_self, id)) return *o;
    raise(ErrorCode::erNoSuchObject, "No object named " + spelled(id, written) + " is in reach of " + m_self.describe());
}

Value& Call::var(std::string_view name) const { return variableAs(findName(name), name).value; }
Value& Call::var(NameId id) const { return variableAs(id, {}).value; }

void Call::set(std::string_view name, Value v) const {
    Variable& var = variableAs(findName(name), name);
    // Converting to the declared type keeps the variable's type fixed. Writing through the
    // reference that var returns skips this step.
    var.value = v.convertedTo(var.type);
}

void Call::set(NameId id, Value v) const {
    Variable& var = variableAs(id, {});
    var.value = v.convertedTo(var.type);
}

Variable& Call::variableAs(NameId id, std::string_view written) const {
    // The climb starts at self, not subject, and the nearest declaration hides those farther out.
    for (Object* o = &m_self; o; o = o->container())
        if (Variable* v = o->ownVariable(id)) return *v;
    raise(ErrorCode::erNoSuchObject, "No variable " + spelled(id, written) + " is declared for " + m_self.describe());
}

Value Call::call(std::string_view method, std::vector<Value> args) const { return call(m_self, method, std::move(args)); }

Value Call::call(Object& target, std::string_view method, std::vector<Value> args) const {
    return m_form.invoke(target, intern(method), std::move(args), &m_self);
}

Value Call::call(Object& target, NameId method, std::vector<Value> args) const {
    return m_form.invoke(target, method, std::move(args), &m_self);
}

void Call::doDefault() {
    if (m_defaultDone) return;
    // Set before the built-in runs, so a nested doDefault, or finish after a throw, cannot run it
    // twice.
    m_defaultDone = true;
    if (m_builtin) m_builtin();
}

void Call::finish() { doDefault(); }

std::string Call::msgQuestion(std::string_view title, std::string_view text, Answer byDefault) const {
    return std::string(answerName(m_form.msgQuestion(title, text, byDefault)));
}

std::string Call::msgYesNoCancel(std::string_view title, std::string_view text) const {
    return std::string(answerName(m_form.msgYesNoCancel(title, text)));
}

void Call::tryOnFail(const std::function<void()>& body, const std::function<void()>& onFail) const {
    try {
        // Other exception types pass through, and so does whatever onFail throws. What the body
        // changed before failing is not undone here.
        body();
    } catch (const EngineError& e) {
        m_form.pushError(e);
        onFail();
    }
}

// With "W5,EZ" the value -42 has digits "42" and len 3, so pad is 2 and the result is "-0042";
// with "W5" alone the sign follows the spaces, as "  -42".
std::string Format(std::string_view pattern, const Value& v) {
    int width = 0;
    bool zeros = false;
    std::size_t i = 0;
    while (i < pattern.size()) {
        std::size_t j = pattern.find(',', i);
        if (j == std::string_view::npos) j = pattern.size();
        const std::string_view part = pattern.substr(i, j - i);
        // A lone "W" is too short for this branch and ends as an unknown format.
        if (part.size() > 1 && (part[0] == 'W' || part[0] == 'w')) {
            width = 0;
            for (char c : part.substr(1)) {
                // Testing width before it grows keeps it at 10009 or less, so the int cannot
                // overflow.
                if (c < '0' || c > '9' || width > 1000)
                    raise(ErrorCode::erValueType, "Bad width in format " + std::string(pattern));
                width = width * 10 + (c - '0');
            }
        } else if (part == "EZ" || part == "ez") {
            zeros = true;
        } else if (!part.empty()) {
            raise(ErrorCode::erValueType, "Unknown format " + std::string(part));
        }
        i = j + 1;
    }
    std::string digits;
    bool negative = false;
    if (v.isString()) {
        digits = v.asString();
    } else if (v.type() == Type::Number) {
        digits = v.toDisplay();
    } else {
        // Held in a long long because the lowest 32-bit value has no positive counterpart in 32
        // bits.
        const long long n = v.asLongInt();
        negative = n < 0;
        digits = std::to_string(negative ? -n : n);
    }
    const std::size_t len = digits.size() + (negative ? 1 : 0);
    // Text already wider than the width gets no padding and is not cut; the comparison also keeps
    // the unsigned subtraction from wrapping.
    const std::size_t pad = width > 0 && static_cast<std::size_t>(width) > len ? width - len : 0;
    if (zeros) return (negative ? "-" : "") + std::string(pad, '0') + digits;
    return std::string(pad, ' ') + (negative ? "-" : "") + digits;
}

Position getPosition(const Object& o) {
    const Rect& r = o.rect();
    return {r.x, r.y, r.w, r.h};
}

void setPosition(Object& o, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h) {
    // Runs before setRect, so a refused size leaves the position alone too.
    if (w < 0 || h < 0)
        raise(ErrorCode::erValueRange, "A size cannot be negative: " + std::to_string(w) + " x " + std::to_string(h) +
                                           " for " + o.describe());
    o.setRect({x, y, w, h});
}

std::string subStr(std::string_view s, int k) {
    if (k < 1) return {};
    int pos = 1;
    for (std::size_t i = 0; i < s.size();) {
        // Grows over UTF-8 continuation bytes (10xxxxxx), so k counts code points, not bytes: in
        // "aéb", k = 2 starts at byte 1 with n = 2 and returns both bytes of "é".
        std::size_t n = 1;
        while (i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) ++n;
        if (pos == k) return std::string(s.substr(i, n));
        ++pos;
        i += n;
    }
    return {};
}

}  // namespace tabulon
