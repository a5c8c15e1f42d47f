#pragma once
// The context of one running method: self, subject, container, its arguments,
// and the services a method calls.

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/form.h"

namespace tabulon {

class Call {
public:
    Call(Form& form, Object& self, Object& subject, std::vector<Value> args, std::function<void()> builtin = {});

    Form& form() const { return m_form; }
    Object& self() const { return m_self; }       // the object that defines the running method
    Object& subject() const { return m_subject; } // the object the method was called on
    Object& container() const;                    // the object that holds self
    Object& active() const { return m_form.active(); }

    // The record of the event an event method runs for (its eventInfo);
    // null in a custom method, which its caller may pass what it needs.
    const EventInfo* eventInfo() const { return m_event; }
    void setEventInfo(const EventInfo* e) { m_event = e; }
    // Where the mouse was for the mouse event the method runs for, in twips
    // from self's top-left corner (outside self when a drag went beyond it);
    // erPropertyGet in any other method.
    Point mousePoint() const;
    // The name of the key of the keyPress the method runs for ("Left",
    // "Enter", see keyName); erPropertyGet in any other method.
    std::string_view keyName() const;

    // Arguments, as locals of the call: unassigned when the caller passed an unassigned value.
    Value& arg(std::size_t i);
    std::size_t argCount() const { return m_args.size(); }
    bool argLogical(std::size_t i) { return arg(i).asLogical(); }
    std::int16_t argSmallInt(std::size_t i) { return arg(i).asSmallInt(); }
    std::int32_t argLongInt(std::size_t i) { return arg(i).asLongInt(); }
    const std::string& argString(std::size_t i) { return arg(i).asString(); }

    // A name resolved from self outward, or a path ("hall/testOnSwitch",
    // see Form::resolve); erNoSuchObject when nothing has it.
    Object& find(std::string_view name) const;
    // An object variable of self or of its nearest container that declares it.
    Value& var(std::string_view name) const;
    void set(std::string_view name, Value v) const;
    // The same by interned name, for methods that run often enough to intern
    // their names once (`static const NameId reading = intern("reading")`).
    Object& find(NameId name) const;
    Value& var(NameId name) const;
    void set(NameId name, Value v) const;

    // `m(...)` runs m on self; `obj.m(...)` on obj (or their nearest container defining m).
    Value call(std::string_view method, std::vector<Value> args = {}) const;
    Value call(Object& target, std::string_view method, std::vector<Value> args = {}) const;
    Value call(std::string_view target, std::string_view method, std::vector<Value> args) const {
        return call(find(target), method, std::move(args));
    }
    Value call(Object& target, NameId method, std::vector<Value> args = {}) const;

    // The built-in handling of the event at this point; it runs once either way.
    void doDefault();
    bool defaultDone() const { return m_defaultDone; }
    void finish();  // runs the built-in handling now if the method never did

    // Services.
    void sound(int hz, int ms) const { m_form.sound(hz, ms); }
    void message(std::string_view text) const { m_form.message(text); }
    void msgStop(std::string_view title, std::string_view text) const { m_form.msgStop(title, text); }
    std::string msgQuestion(std::string_view title, std::string_view text, Answer byDefault = Answer::Yes) const;
    std::string msgYesNoCancel(std::string_view title, std::string_view text) const;
    double rand() const { return m_form.rand(); }
    void delayScreenUpdates(bool delay) const { m_form.delayScreenUpdates(delay); }

    // `try ... onfail`: runs body; an engine error raised in it is pushed on
    // the error stack and onFail runs instead of the rest of the body.
    void tryOnFail(const std::function<void()>& body, const std::function<void()>& onFail) const;
    ErrorCode errorCode() const { return m_form.errorCode(); }
    void errorClear() const { m_form.errorClear(); }
    void errorShow() const { m_form.errorShow(); }

private:
    // `written` is the name as the caller gave it, for the message; empty for an interned id.
    Object& findAs(NameId id, std::string_view written) const;
    Variable& variableAs(NameId id, std::string_view written) const;

    Form& m_form;
    Object& m_self;
    Object& m_subject;
    std::vector<Value> m_args;
    std::function<void()> m_builtin;
    bool m_defaultDone = false;
    const EventInfo* m_event = nullptr;
};

// Helpers the form's methods use, with the engine's conversion rules.
template <class T>
T iif(bool cond, T a, T b) {
    return cond ? a : b;
}
// Format a number by a pattern: "W5" sets the width, "EZ" pads with zeros ("W5,EZ" -> "00042").
std::string Format(std::string_view pattern, const Value& v);
// The one character at position k, counted from 1; "" past either end.
std::string subStr(std::string_view s, int k);
inline std::int16_t SmallInt(const Value& v) { return v.asSmallInt(); }
inline std::int32_t LongInt(const Value& v) { return v.asLongInt(); }

// An object's position and size in twips, relative to its container, as the
// LongInt values that getPosition reads and setPosition writes.
struct Position {
    std::int32_t x = 0, y = 0, w = 0, h = 0;
};
Position getPosition(const Object& o);
// Moves and sizes an object; a negative size is an erValueRange and changes nothing.
void setPosition(Object& o, std::int32_t x, std::int32_t y, std::int32_t w, std::int32_t h);

}  // namespace tabulon
