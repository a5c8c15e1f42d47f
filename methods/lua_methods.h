#pragma once
// Methods written in Lua 5.4 inside a form file, run on the engine's objects.
//
// A form file's author is whoever sent the file, so the methods run in a
// sandbox of their own: one Lua state a form, holding only the engine's
// services and the parts of Lua's libraries that reach nothing outside it
// (string without dump, table, math, utf8, coroutine, os.time, os.clock and
// os.date; no io, package, require, load, dofile, debug). Three limits keep
// a method from taking the form with it:
//
//   limit         | default                  | when a method runs past it
//   --------------+--------------------------+-------------------------------------------
//   instructions  | kMaxInstructions for one | erLimit, naming the method and its line;
//                 | event (or outside call), |   the form goes on
//                 | about a second of work   |
//   memory        | kMaxMemory for the form  | erLimit, likewise; what it held is freed
//   depth         | kMaxDepth methods nested | erLimit: a method that calls itself
//                 |                          |   without end stops, it does not crash
//
// A stop cannot be caught by the method it stops: pcall and try see it, and
// it is raised again at once. A Lua error (a nil indexed, a bad call) is
// erRunTime; an engine error keeps its own code. Both give the form file's
// line: "FILE:LINE: METHOD: message".
//
// What a method sees (the names of the engine's methods, in Lua's words):
//   self, container, subject, active   objects (nil where there is none)
//   eventInfo                          the event's record: event, target, x and y
//                                      (twips from self's corner), key, shift
//   obj.visible, obj.color, ...        properties, read and written as fields;
//                                      obj.list.count, obj.frame.style, obj.font.color
//   obj.state                          an object variable of obj or its containers
//   obj:m(...), m(...)                 a custom or built-in method of obj, or of self,
//                                      found on it or its nearest container
//   find("name"), find("a/b")          a name resolved from self outward; a path
//                                      goes on inside what the first part names
//   message, msgStop, msgQuestion, msgYesNoCancel, sound, setTimer, killTimer,
//   rand, doDefault, isAssigned, try, errorCode, errorClear, errorShow,
//   declare, rgb, Format, subStr, SmallInt, LongInt
//   On, Off, Yes, No, White, Inside3DFrame, DataNextRecord, ...  the engine's constants
// Values cross as the engine has them: Logical is a boolean, SmallInt and
// LongInt integers (range-checked where a type is declared), colours,
// frame styles and spacings their names ("White", "rgb(1,2,3)"), an
// unassigned value nil.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/form.h"

struct lua_State;

namespace tabulon {

// A method as a form file gives it: its name, parameters and body, and where
// the body's first line starts in the file (1-based line and column). The
// body's later lines are the file's lines as they stand.
struct MethodText {
    std::string name;
    std::vector<std::string> params;
    std::string body;
    int line = 0, column = 0;
};

// A method that does not compile, at its place in the form file.
class MethodSyntaxError : public std::runtime_error {
public:
    MethodSyntaxError(int line, int column, const std::string& message)
        : std::runtime_error(message), m_line(line), m_column(column) {}
    int line() const { return m_line; }
    int column() const { return m_column; }

private:
    int m_line, m_column;
};

inline constexpr std::int64_t kMaxInstructions = 300'000'000;
inline constexpr std::size_t kMaxMemory = std::size_t{64} << 20;
inline constexpr int kMaxDepth = 50;

class LuaMethods : public std::enable_shared_from_this<LuaMethods> {
public:
    struct Limits {
        std::int64_t instructions = kMaxInstructions;
        std::size_t memory = kMaxMemory;
        int depth = kMaxDepth;
    };

    // The methods of one form, read from `file` (which names them in messages).
    static std::shared_ptr<LuaMethods> create(Form& form, std::string file, Limits limits);
    // With the default limits: the constants above, unless a tool set its own.
    static std::shared_ptr<LuaMethods> create(Form& form, std::string file);
    static void setDefaultLimits(Limits limits);
    ~LuaMethods();
    LuaMethods(const LuaMethods&) = delete;
    LuaMethods& operator=(const LuaMethods&) = delete;

    // Compiles `m` and defines it on `obj`, in place of a method of that name
    // there. Nothing runs. Throws MethodSyntaxError.
    void define(Object& obj, const MethodText& m);

    // What the form's methods hold now, in bytes.
    std::size_t bytesInUse() const { return m_bytes; }
    const std::string& file() const { return m_file; }

    struct Impl;

private:
    LuaMethods(Form& form, std::string file, Limits limits);
    friend struct Impl;

    Form& m_form;
    std::string m_file;
    Limits m_limits;
    lua_State* m_lua = nullptr;
    std::size_t m_bytes = 0;
    std::unique_ptr<Impl> m_impl;
};

// Whether a method compiles, checked as define() compiles it but with
// nothing of it run: in a fresh Lua state of its own that holds no library
// and no global, closed afterwards. Throws MethodSyntaxError at the
// method's place (its `line` and `column` where the body starts).
void checkMethodSyntax(const MethodText& m);

// The names a method body uses as identifiers, for telling which methods
// something can reach.
std::vector<std::string> identifiersIn(std::string_view body);

}  // namespace tabulon
