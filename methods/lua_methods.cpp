// The Lua side of a form's methods. Two rules hold the boundary between Lua
// (C, which unwinds by longjmp) and the engine (C++, which throws):
//   - every C function Lua calls runs its work inside `boundary`, which turns
//     a C++ exception into a Lua error only after the work's locals are gone;
//   - every call from C++ into Lua goes through lua_pcall, and a Lua error
//     comes back out as an EngineError.
// So no exception crosses Lua's frames and no longjmp crosses a C++ frame
// that owns something.

#include "methods/lua_methods.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <utility>

extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}

#include "engine/call.h"
#include "engine/names.h"

namespace tabulon {

namespace {

// Registry keys: their addresses are unique, and looking them up allocates nothing.
char kObjectMeta, kPartMeta, kErrorMeta, kObjectCache, kEnvironment;

// Instructions between two looks at the limits.
constexpr int kHookEvery = 1000;

// An engine error out of a method that already says where it happened.
class LocatedMethodError : public EngineError {
public:
    using EngineError::EngineError;
};

std::string withThousands(std::int64_t n) {
    std::string s = std::to_string(n);
    for (int i = static_cast<int>(s.size()) - 3; i > 0; i -= 3) s.insert(static_cast<std::size_t>(i), ",");
    return s;
}

}  // namespace

struct LuaMethods::Impl {
    enum class Stop { None, Instructions, Memory, Depth };

    struct Entry {
        std::string name;
        int line = 0, column = 0;  // of the body's first character in the form file
        int ref = LUA_NOREF;
    };

    LuaMethods& rt;
    std::vector<Entry> methods;
    std::vector<Call*> calls;  // the methods running, innermost last
    std::vector<int> running;  // and which of ours each is
    int depth = 0;
    int inHost = 0;  // inside the engine's side of a C function: allocations are not refused
    std::int64_t executed = 0;
    Stop stop = Stop::None;
    std::string stopMessage;
    // Where Lua last was when the limits were looked at: a method's index and its chunk line.
    int lastMethod = -1, lastLine = 0;
    ErrorCode pendingCode = ErrorCode::erRunTime;
    std::string pendingMessage;
    // An exception that is no engine error (the driver's "no answer queued"):
    // carried through Lua and thrown again where Lua was entered, so that
    // it reaches the caller as it would from a C++ method.
    std::exception_ptr foreign;

    bool stopping() const { return stop != Stop::None || foreign; }

    explicit Impl(LuaMethods& r) : rt(r) {}

    static Impl& of(lua_State* L) { return **static_cast<Impl**>(lua_getextraspace(L)); }
    Form& form() { return rt.m_form; }
    bool isRunning() const { return depth > 0; }

    // ---- Places in the form file ----

    // The method a chunk name "=#N" stands for, or -1.
    int methodOfSource(const char* source) const {
        if (!source || source[0] != '=' || source[1] != '#') return -1;
        const int id = std::atoi(source + 2);
        return id >= 0 && id < static_cast<int>(methods.size()) ? id : -1;
    }

    std::string placeText(int id, int chunkLine) const {
        if (id < 0) return rt.m_file;
        const Entry& e = methods[static_cast<std::size_t>(id)];
        return rt.m_file + ":" + std::to_string(e.line + std::max(chunkLine, 1) - 1) + ": " + e.name;
    }

    // The innermost method of the form file on Lua's stack and its line there.
    std::pair<int, int> luaPlace(lua_State* L) const {
        lua_Debug ar;
        for (int level = 0; lua_getstack(L, level, &ar); ++level) {
            if (!lua_getinfo(L, "Sl", &ar)) continue;
            if (const int id = methodOfSource(ar.source); id >= 0) return {id, ar.currentline};
        }
        return {-1, 0};
    }

    // "#N:LINE: text" from Lua becomes "FILE:LINE: NAME: text".
    std::string located(const std::string& message, int fallbackId) const {
        if (message.size() > 1 && message[0] == '#') {
            const std::size_t colon = message.find(':');
            const std::size_t colon2 = colon == std::string::npos ? colon : message.find(':', colon + 1);
            if (colon2 != std::string::npos) {
                const int id = std::atoi(message.c_str() + 1);
                const int line = std::atoi(message.c_str() + colon + 1);
                if (id >= 0 && id < static_cast<int>(methods.size())) {
                    std::string rest = message.substr(colon2 + 1);
                    if (!rest.empty() && rest[0] == ' ') rest.erase(0, 1);
                    return placeText(id, line) + ": " + rest;
                }
            }
        }
        return placeText(fallbackId, 1) + ": " + message;
    }

    // ---- Limits ----

    void noteStop(Stop why, int id, int line) {
        if (stop != Stop::None) return;
        stop = why;
        // Where Lua has not been seen yet, the method that runs, from its first line.
        if (id < 0 && !running.empty()) {
            id = running.back();
            line = 1;
        }
        const std::string at = placeText(id, line);
        switch (why) {
            case Stop::Instructions:
                stopMessage = at + ": ran past " + withThousands(rt.m_limits.instructions) +
                              " instructions (about a second of work) and was stopped";
                break;
            case Stop::Memory:
                stopMessage = at + ": the form's methods would hold more than " +
                              std::to_string(rt.m_limits.memory >> 20) + " MiB: stopped";
                break;
            case Stop::Depth:
                stopMessage = at + ": methods called each other more than " + std::to_string(rt.m_limits.depth) +
                              " deep: stopped";
                break;
            case Stop::None: break;
        }
    }

    static void hook(lua_State* L, lua_Debug* ar) {
        Impl& i = of(L);
        i.executed += kHookEvery;
        if (lua_getinfo(L, "Sl", ar)) {
            if (const int id = i.methodOfSource(ar->source); id >= 0) {
                i.lastMethod = id;
                i.lastLine = ar->currentline;
            }
        }
        if (i.executed > i.rt.m_limits.instructions) i.noteStop(Stop::Instructions, i.lastMethod, i.lastLine);
        if (i.rt.m_bytes > i.rt.m_limits.memory) i.noteStop(Stop::Memory, i.lastMethod, i.lastLine);
        if (i.stop == Stop::None) return;
        // Raised again at every look until the outermost method has ended,
        // so that a pcall inside the method cannot keep it going.
        i.pendingCode = ErrorCode::erLimit;
        i.pendingMessage = i.stopMessage;
        i.raisePending(L);
    }

    static void* allocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
        auto& rt = *static_cast<LuaMethods*>(ud);
        const std::size_t old = ptr ? osize : 0;
        if (nsize == 0) {
            std::free(ptr);
            rt.m_bytes -= old;
            return nullptr;
        }
        if (nsize > old && rt.m_bytes - old + nsize > rt.m_limits.memory) {
            // Past the limit a running method is stopped. The engine's own
            // side is let through up to a margin, so that what it hands Lua
            // does not fail half way; the next look at the limits stops it.
            const bool hard = rt.m_bytes - old + nsize > rt.m_limits.memory + rt.m_limits.memory / 4;
            Impl* i = rt.m_impl.get();
            if (i && i->isRunning()) {
                if (i->stop == Stop::None) i->noteStop(Stop::Memory, i->lastMethod, i->lastLine);
                if (hard || i->inHost == 0) return nullptr;
            } else if (hard) {
                return nullptr;
            }
        }
        void* p = std::realloc(ptr, nsize);
        if (p) rt.m_bytes = rt.m_bytes - old + nsize;
        return p;
    }

    // ---- Errors across the boundary ----

    void setPending(lua_State* L, ErrorCode code, const std::string& message, bool isLocated) {
        pendingCode = code;
        if (isLocated) {
            pendingMessage = message;
        } else {
            const auto [id, line] = luaPlace(L);
            pendingMessage = placeText(id, line) + ": " + message;
        }
    }

    // Pushes an error object: a table { code = "erX", message = "..." } that
    // also keeps the code as a number, with a metatable that prints it.
    void pushError(lua_State* L, ErrorCode code, const std::string& message) {
        lua_createtable(L, 2, 2);
        lua_pushinteger(L, static_cast<lua_Integer>(code));
        lua_rawseti(L, -2, 1);
        lua_pushlstring(L, message.data(), message.size());
        lua_rawseti(L, -2, 2);
        lua_pushstring(L, std::string(errorCodeName(code)).c_str());
        lua_setfield(L, -2, "code");
        lua_pushlstring(L, message.data(), message.size());
        lua_setfield(L, -2, "message");
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kErrorMeta);
        lua_setmetatable(L, -2);
    }

    int raisePending(lua_State* L) {
        ++inHost;
        pushError(L, pendingCode, pendingMessage);
        --inHost;
        return lua_error(L);
    }

    // What an error object on Lua's stack says, as an engine error's code and message.
    std::pair<ErrorCode, std::string> readError(lua_State* L, int index, int status, int fallbackId) {
        index = lua_absindex(L, index);
        if (stop != Stop::None) return {ErrorCode::erLimit, stopMessage};
        if (status == LUA_ERRMEM) {
            noteStop(Stop::Memory, lastMethod >= 0 ? lastMethod : fallbackId, lastMethod >= 0 ? lastLine : 1);
            return {ErrorCode::erLimit, stopMessage};
        }
        if (lua_type(L, index) == LUA_TTABLE && lua_getmetatable(L, index)) {
            lua_rawgetp(L, LUA_REGISTRYINDEX, &kErrorMeta);
            const bool ours = lua_rawequal(L, -1, -2);
            lua_pop(L, 2);
            if (ours) {
                lua_rawgeti(L, index, 1);
                const auto code = static_cast<ErrorCode>(lua_tointeger(L, -1));
                lua_rawgeti(L, index, 2);
                std::size_t n = 0;
                const char* s = lua_tolstring(L, -1, &n);
                std::string message = s ? std::string(s, n) : std::string();
                lua_pop(L, 2);
                return {code, message};
            }
        }
        if (lua_type(L, index) == LUA_TSTRING) {
            std::size_t n = 0;
            const char* s = lua_tolstring(L, index, &n);
            return {ErrorCode::erRunTime, located(std::string(s, n), fallbackId)};
        }
        return {ErrorCode::erRunTime,
                placeText(fallbackId, 1) + ": raised an error that is a " + luaL_typename(L, index) + ", not a message"};
    }

    // ---- Values ----

    void pushObject(lua_State* L, Object* o) {
        if (!o) {
            lua_pushnil(L);
            return;
        }
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectCache);
        if (lua_rawgetp(L, -1, o) == LUA_TNIL) {
            lua_pop(L, 1);
            *static_cast<Object**>(lua_newuserdatauv(L, sizeof(Object*), 0)) = o;
            lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectMeta);
            lua_setmetatable(L, -2);
            lua_pushvalue(L, -1);
            lua_rawsetp(L, -3, o);
        }
        lua_remove(L, -2);
    }

    // Never throws: it runs where a Lua error may follow.
    void push(lua_State* L, const Value& v) {
        const Value::Storage& s = v.storage();
        if (auto b = std::get_if<bool>(&s)) return lua_pushboolean(L, *b);
        if (auto n = std::get_if<std::int16_t>(&s)) return lua_pushinteger(L, *n);
        if (auto n = std::get_if<std::int32_t>(&s)) return lua_pushinteger(L, *n);
        if (auto d = std::get_if<double>(&s)) return lua_pushnumber(L, *d);
        if (auto t = std::get_if<std::string>(&s)) return static_cast<void>(lua_pushlstring(L, t->data(), t->size()));
        if (auto c = std::get_if<Color>(&s)) return static_cast<void>(lua_pushstring(L, colorName(*c).c_str()));
        if (auto f = std::get_if<FrameStyle>(&s)) {
            const std::string_view n = frameStyleName(*f);
            return static_cast<void>(lua_pushlstring(L, n.data(), n.size()));
        }
        if (auto l = std::get_if<LineSpacing>(&s))
            return static_cast<void>(
                lua_pushstring(L, *l == LineSpacing::Single ? "TextSingleSpacing" : "TextSingleSpacing2"));
        if (auto items = std::get_if<Items>(&s)) {
            lua_createtable(L, static_cast<int>(items->size()), 0);
            for (std::size_t i = 0; i < items->size(); ++i) {
                lua_pushlstring(L, (*items)[i].data(), (*items)[i].size());
                lua_rawseti(L, -2, static_cast<lua_Integer>(i + 1));
            }
            return;
        }
        if (auto o = std::get_if<Object*>(&s)) return pushObject(L, *o);
        lua_pushnil(L);
    }

    // The record of the event the running method runs for, as a table:
    //   event   the event's name ("mouseDown")
    //   target  the object it was sent to (self's contents, for a method it passed out to)
    //   x, y    the mouse's point in twips from self's top-left corner (mouse events)
    //   key     the key's name, as the driver names it ("Escape"), and shift (keyPress)
    // nil for a method that no event runs.
    void pushEventInfo(lua_State* L, Call* c) {
        const EventInfo* e = c ? c->eventInfo() : nullptr;
        if (!e) return lua_pushnil(L);
        lua_createtable(L, 0, 6);
        const std::string_view name = eventName(e->event);
        lua_pushlstring(L, name.data(), name.size());
        lua_setfield(L, -2, "event");
        pushObject(L, e->target);
        lua_setfield(L, -2, "target");
        if (e->hasPoint) {
            const Point p = e->pointIn(c->self());
            lua_pushinteger(L, p.x);
            lua_setfield(L, -2, "x");
            lua_pushinteger(L, p.y);
            lua_setfield(L, -2, "y");
        }
        if (e->event == Event::KeyPress) {
            const std::string_view k = e->keyName();
            lua_pushlstring(L, k.data(), k.size());
            lua_setfield(L, -2, "key");
            lua_pushboolean(L, e->shift);
            lua_setfield(L, -2, "shift");
        }
    }

    Object* toObject(lua_State* L, int index) {
        index = lua_absindex(L, index);
        if (lua_type(L, index) != LUA_TUSERDATA || !lua_getmetatable(L, index)) return nullptr;
        lua_rawgetp(L, LUA_REGISTRYINDEX, &kObjectMeta);
        const bool ours = lua_rawequal(L, -1, -2);
        lua_pop(L, 2);
        return ours ? *static_cast<Object**>(lua_touserdata(L, index)) : nullptr;
    }

    // A Lua value as the engine's; throws erValueType for one it has no type for.
    Value value(lua_State* L, int index) {
        switch (lua_type(L, index)) {
            case LUA_TNONE:
            case LUA_TNIL: return Value();
            case LUA_TBOOLEAN: return Value(lua_toboolean(L, index) != 0);
            case LUA_TNUMBER: {
                int isInteger = 0;
                const lua_Integer n = lua_tointegerx(L, index, &isInteger);
                if (isInteger && n >= INT32_MIN && n <= INT32_MAX) return Value(static_cast<std::int32_t>(n));
                return Value(static_cast<double>(lua_tonumber(L, index)));
            }
            case LUA_TSTRING: {
                std::size_t n = 0;
                const char* s = lua_tolstring(L, index, &n);
                return Value(std::string(s, n));
            }
            case LUA_TUSERDATA:
                if (Object* o = toObject(L, index)) return Value(o);
                break;
            case LUA_TTABLE: {
                // An array of strings is a list's items.
                Items items;
                const lua_Unsigned n = lua_rawlen(L, index);
                for (lua_Unsigned i = 1; i <= n; ++i) {
                    const int t = lua_rawgeti(L, index, static_cast<lua_Integer>(i));
                    if (t != LUA_TSTRING) {
                        lua_pop(L, 1);
                        raise(ErrorCode::erValueType, "A table the engine takes holds strings only");
                    }
                    std::size_t len = 0;
                    const char* s = lua_tolstring(L, -1, &len);
                    items.emplace_back(s, len);
                    lua_pop(L, 1);
                }
                return Value(std::move(items));
            }
            default: break;
        }
        raise(ErrorCode::erValueType, std::string("The engine has no value for a Lua ") + luaL_typename(L, index));
    }

    std::string stringArg(lua_State* L, int index, const char* what) {
        if (lua_type(L, index) != LUA_TSTRING) raise(ErrorCode::erValueType, std::string(what) + " takes a string");
        std::size_t n = 0;
        const char* s = lua_tolstring(L, index, &n);
        return std::string(s, n);
    }

    lua_Integer integerArg(lua_State* L, int index, const char* what) {
        int ok = 0;
        const lua_Integer n = lua_tointegerx(L, index, &ok);
        if (!ok || lua_type(L, index) != LUA_TNUMBER)
            raise(ErrorCode::erValueType, std::string(what) + " takes a whole number");
        return n;
    }

    // A string written to a colour, frame style or line spacing is its name.
    Value forProperty(const Object& o, std::string_view name, Value v) {
        if (!v.isString()) return v;
        const Value current = o.property(name);
        const Type t = current.type();
        if (t != Type::Color && t != Type::FrameStyle && t != Type::LineSpacing) return v;
        const std::string& s = v.asString();
        if (const Value* c = form().constant(s); c && c->type() == t) return *c;
        int r = -1, g = -1, b = -1;
        char end = 0;
        if (t == Type::Color && std::sscanf(s.c_str(), "rgb(%d,%d,%d%c", &r, &g, &b, &end) == 4 && end == ')' &&
            r >= 0 && r <= 255 && g >= 0 && g <= 255 && b >= 0 && b <= 255)
            return Value(Color::rgb(r, g, b));
        raise(ErrorCode::erPropertySet, "\"" + s + "\" is no " + std::string(typeName(t)) + " for " +
                                            std::string(name) + " of " + o.describe());
    }

    Call& current() {
        if (calls.empty()) raise(ErrorCode::erRunTime, "No method is running");
        return *calls.back();
    }

    // ---- Running a method ----

    struct RunFrame {
        Impl* impl;
        int id;
        Call* call;
        int nargs;
    };

    // Inside lua_pcall, so that a failure to push is a Lua error, not a panic.
    static int enter(lua_State* L) {
        auto* f = static_cast<RunFrame*>(lua_touserdata(L, 1));
        luaL_checkstack(L, f->nargs + 4, "too many arguments");
        lua_rawgeti(L, LUA_REGISTRYINDEX, f->impl->methods[static_cast<std::size_t>(f->id)].ref);
        for (int i = 0; i < f->nargs; ++i) f->impl->push(L, f->call->arg(static_cast<std::size_t>(i)));
        lua_call(L, f->nargs, 1);
        return 1;
    }

    Value run(int id, Call& c, std::size_t params) {
        lua_State* L = rt.m_lua;
        if (depth >= rt.m_limits.depth) {
            const auto [where, line] = luaPlace(L);
            noteStop(Stop::Depth, where >= 0 ? where : id, where >= 0 ? line : 1);
            throw LocatedMethodError(ErrorCode::erLimit, stopMessage);
        }
        const bool outermost = depth == 0;
        if (outermost) {
            executed = 0;
            stop = Stop::None;
            stopMessage.clear();
            lastMethod = -1;
            inHost = 0;
        }
        const int base = lua_gettop(L);
        if (!lua_checkstack(L, 3)) raise(ErrorCode::erLimit, placeText(id, 1) + ": Lua's stack is full");
        ++depth;
        calls.push_back(&c);
        running.push_back(id);
        RunFrame frame{this, id, &c, static_cast<int>(std::min(params, c.argCount()))};
        lua_pushcfunction(L, enter);
        lua_pushlightuserdata(L, &frame);
        const int status = lua_pcall(L, 1, 1, 0);
        std::optional<std::pair<ErrorCode, std::string>> failure;
        Value result;
        if (status != LUA_OK) {
            failure = readError(L, -1, status, id);
        } else {
            try {
                result = value(L, -1);
            } catch (const EngineError& e) {
                failure = {e.code(), placeText(id, 1) + ": " + e.what()};
            }
        }
        lua_settop(L, base);
        calls.pop_back();
        running.pop_back();
        --depth;
        if (outermost) {
            // What a stopped method held is garbage now: give it back at once.
            if (stop == Stop::Memory) lua_gc(L, LUA_GCCOLLECT);
            inHost = 0;
        }
        if (foreign && (outermost || status != LUA_OK)) {
            std::exception_ptr e = std::exchange(foreign, nullptr);
            std::rethrow_exception(e);
        }
        if (failure) throw LocatedMethodError(failure->first, failure->second);
        return result;
    }
};

namespace {

using Impl = LuaMethods::Impl;

// Runs `work` (which returns the number of results) with C++ exceptions
// turned into Lua errors once its frame is gone.
template <typename F>
int boundary(lua_State* L, F&& work) {
    Impl& i = Impl::of(L);
    ++i.inHost;
    int n = -1;
    try {
        n = work();
    } catch (const LocatedMethodError& e) {
        i.setPending(L, e.code(), e.what(), true);
    } catch (const EngineError& e) {
        i.setPending(L, e.code(), e.what(), false);
    } catch (...) {
        i.foreign = std::current_exception();
        i.setPending(L, ErrorCode::erRunTime, "stopped by the program", false);
    }
    --i.inHost;
    if (n >= 0) return n;
    return i.raisePending(L);
}

std::vector<Value> argsFrom(lua_State* L, Impl& i, int first) {
    std::vector<Value> args;
    for (int k = first; k <= lua_gettop(L); ++k) args.push_back(i.value(L, k));
    return args;
}

// A method of an object, bound: obj:m(...) or obj.m(...).
int callBound(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        Object* target = i.toObject(L, lua_upvalueindex(2));
        const NameId id = static_cast<NameId>(lua_tointeger(L, lua_upvalueindex(1)));
        const int first = lua_gettop(L) >= 1 && lua_rawequal(L, 1, lua_upvalueindex(2)) ? 2 : 1;
        Object* caller = i.calls.empty() ? nullptr : &i.calls.back()->self();
        const Value r = i.form().invoke(*target, id, argsFrom(L, i, first), caller);
        i.push(L, r);
        return 1;
    });
}

void pushBound(lua_State* L, NameId id, int objectIndex) {
    const int obj = lua_absindex(L, objectIndex);
    lua_pushinteger(L, id);
    lua_pushvalue(L, obj);
    lua_pushcclosure(L, callBound, 2);
}

bool reachable(Form& form, Object& o, NameId id) {
    return id != kNoName && (form.methodOwner(o, id) || form.builtin(id));
}

Variable* variableOf(Object& o, NameId id) {
    for (Object* p = &o; p && id != kNoName; p = p->container())
        if (Variable* v = p->ownVariable(id)) return v;
    return nullptr;
}

// obj.list, obj.frame, obj.font: the properties named "list.count" and the like.
struct PartRef {
    Object* o;
    char prefix[8];
};

// obj.key: a part (list, frame, font), a variable, a method, else a property.
int objectIndex(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        Object& o = *i.toObject(L, 1);
        const std::string key = i.stringArg(L, 2, "A property name");
        const std::string folded = foldName(key);
        if (folded == "list" || folded == "frame" || folded == "font") {
            auto* p = static_cast<PartRef*>(lua_newuserdatauv(L, sizeof(PartRef), 0));
            p->o = &o;
            std::snprintf(p->prefix, sizeof p->prefix, "%s", folded.c_str());
            lua_rawgetp(L, LUA_REGISTRYINDEX, &kPartMeta);
            lua_setmetatable(L, -2);
            return 1;
        }
        const NameId id = findName(key);
        if (Variable* v = variableOf(o, id)) {
            i.push(L, v->value);
            return 1;
        }
        if (reachable(i.form(), o, id)) {
            pushBound(L, id, 1);
            return 1;
        }
        i.push(L, o.property(key));
        return 1;
    });
}

int objectNewIndex(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        Object& o = *i.toObject(L, 1);
        const std::string key = i.stringArg(L, 2, "A property name");
        Value v = i.value(L, 3);
        if (Variable* var = variableOf(o, findName(key))) {
            var->value = v.convertedTo(var->type);
            return 0;
        }
        o.setProperty(key, i.forProperty(o, key, std::move(v)));
        return 0;
    });
}

int objectText(lua_State* L) {
    return boundary(L, [L] {
        const std::string d = Impl::of(L).toObject(L, 1)->describe();
        lua_pushlstring(L, d.data(), d.size());
        return 1;
    });
}

int partIndex(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        auto* p = static_cast<PartRef*>(lua_touserdata(L, 1));
        const std::string key = std::string(p->prefix) + "." + i.stringArg(L, 2, "A property name");
        i.push(L, p->o->property(key));
        return 1;
    });
}

int partNewIndex(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        auto* p = static_cast<PartRef*>(lua_touserdata(L, 1));
        const std::string key = std::string(p->prefix) + "." + i.stringArg(L, 2, "A property name");
        p->o->setProperty(key, i.forProperty(*p->o, key, i.value(L, 3)));
        return 0;
    });
}

int errorText(lua_State* L) {
    lua_rawgeti(L, 1, 2);
    return 1;
}

// A global the sandbox does not hold: self and its kin, the engine's
// constants, else a method reachable from self called as m(...).
int environmentIndex(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        if (lua_type(L, 2) != LUA_TSTRING) {
            lua_pushnil(L);
            return 1;
        }
        const std::string key = i.stringArg(L, 2, "A name");
        Call* c = i.calls.empty() ? nullptr : i.calls.back();
        if (key == "self") return i.pushObject(L, c ? &c->self() : nullptr), 1;
        if (key == "container") return i.pushObject(L, c ? c->self().container() : nullptr), 1;
        if (key == "subject") return i.pushObject(L, c ? &c->subject() : nullptr), 1;
        if (key == "active") return i.pushObject(L, c ? &c->active() : nullptr), 1;
        if (key == "eventInfo") return i.pushEventInfo(L, c), 1;
        if (const Value* v = i.form().constant(key)) return i.push(L, *v), 1;
        const NameId id = findName(key);
        if (c && reachable(i.form(), c->self(), id)) {
            i.pushObject(L, &c->self());
            pushBound(L, id, -1);
            return 1;
        }
        lua_pushnil(L);
        return 1;
    });
}

// ---- Services ----

std::string textOf(lua_State* L, Impl& i, int index) {
    if (lua_type(L, index) == LUA_TNIL || lua_type(L, index) == LUA_TNONE) return {};
    const Value v = i.value(L, index);
    return v.isString() ? v.asString() : v.toDisplay();
}

int svcMessage(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        i.form().message(textOf(L, i, 1));
        return 0;
    });
}

int svcMsgStop(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        i.form().msgStop(textOf(L, i, 1), textOf(L, i, 2));
        return 0;
    });
}

int svcMsgQuestion(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const std::string a(answerName(i.form().msgQuestion(textOf(L, i, 1), textOf(L, i, 2))));
        lua_pushstring(L, a.c_str());
        return 1;
    });
}

int svcMsgYesNoCancel(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const std::string a(answerName(i.form().msgYesNoCancel(textOf(L, i, 1), textOf(L, i, 2))));
        lua_pushstring(L, a.c_str());
        return 1;
    });
}

int svcSound(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const lua_Integer hz = i.integerArg(L, 1, "sound"), ms = i.integerArg(L, 2, "sound");
        if (hz < 0 || hz > 100000 || ms < 0 || ms > 600000)
            raise(ErrorCode::erValueRange, "sound takes a frequency up to 100000 Hz and a duration up to 600000 ms");
        i.form().sound(static_cast<int>(hz), static_cast<int>(ms));
        return 0;
    });
}

int svcSetTimer(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        i.current().self().setTimer(Value(i.value(L, 1)).asLongInt());
        return 0;
    });
}

int svcKillTimer(lua_State* L) {
    return boundary(L, [L] {
        Impl::of(L).current().self().killTimer();
        return 0;
    });
}

int svcRand(lua_State* L) {
    return boundary(L, [L] {
        lua_pushnumber(L, Impl::of(L).form().rand());
        return 1;
    });
}

// math.random as Lua has it, drawn from the engine's generator, so that a
// seeded form (the driver's) runs the same every time.
int svcRandom(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const double r = i.form().rand();
        const int n = lua_gettop(L);
        if (n == 0) {
            lua_pushnumber(L, r);
            return 1;
        }
        const lua_Integer lo = n >= 2 ? i.integerArg(L, 1, "math.random") : 1;
        const lua_Integer hi = i.integerArg(L, n >= 2 ? 2 : 1, "math.random");
        if (lo > hi) raise(ErrorCode::erValueRange, "math.random's interval is empty");
        const double span = static_cast<double>(hi) - static_cast<double>(lo) + 1;
        lua_pushinteger(L, lo + static_cast<lua_Integer>(r * span));
        return 1;
    });
}

int svcDoDefault(lua_State* L) {
    return boundary(L, [L] {
        Impl::of(L).current().doDefault();
        return 0;
    });
}

int svcIsAssigned(lua_State* L) {
    lua_pushboolean(L, lua_type(L, 1) > LUA_TNIL);
    return 1;
}

int svcFind(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const std::string path = i.stringArg(L, 1, "find");
        // A path ("hall/testOnSwitch") is resolved as everywhere else in the engine.
        Object* o = &i.current().find(path);
        i.pushObject(L, o);
        return 1;
    });
}

int svcDeclare(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const std::string name = i.stringArg(L, 1, "declare");
        Object& self = i.current().self();
        self.declare(name, Type::Any);
        if (lua_gettop(L) >= 2 && lua_type(L, 2) != LUA_TNIL) {
            Variable* v = self.ownVariable(intern(name));
            if (!v->value.isAssigned()) v->value = i.value(L, 2);
        }
        return 0;
    });
}

int svcRgb(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        lua_Integer c[3];
        for (int k = 0; k < 3; ++k) {
            c[k] = i.integerArg(L, k + 1, "rgb");
            if (c[k] < 0 || c[k] > 255) raise(ErrorCode::erValueRange, "rgb takes three numbers from 0 to 255");
        }
        const std::string s = colorName(Color::rgb(static_cast<int>(c[0]), static_cast<int>(c[1]), static_cast<int>(c[2])));
        lua_pushstring(L, s.c_str());
        return 1;
    });
}

int svcFormat(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const std::string s = Format(i.stringArg(L, 1, "Format"), i.value(L, 2));
        lua_pushlstring(L, s.data(), s.size());
        return 1;
    });
}

int svcSubStr(lua_State* L) {
    return boundary(L, [L] {
        Impl& i = Impl::of(L);
        const std::string s = subStr(i.stringArg(L, 1, "subStr"), static_cast<int>(i.integerArg(L, 2, "subStr")));
        lua_pushlstring(L, s.data(), s.size());
        return 1;
    });
}

int svcSmallInt(lua_State* L) {
    return boundary(L, [L] {
        lua_pushinteger(L, SmallInt(Impl::of(L).value(L, 1)));
        return 1;
    });
}

int svcLongInt(lua_State* L) {
    return boundary(L, [L] {
        lua_pushinteger(L, LongInt(Impl::of(L).value(L, 1)));
        return 1;
    });
}

int svcErrorCode(lua_State* L) {
    return boundary(L, [L] {
        Form& f = Impl::of(L).form();
        if (!f.hasError()) {
            lua_pushnil(L);
        } else {
            lua_pushstring(L, std::string(errorCodeName(f.errorCode())).c_str());
        }
        return 1;
    });
}

int svcErrorClear(lua_State* L) {
    return boundary(L, [L] {
        Impl::of(L).form().errorClear();
        return 0;
    });
}

int svcErrorShow(lua_State* L) {
    return boundary(L, [L] {
        Impl::of(L).form().errorShow();
        return 0;
    });
}

void pushOnErrorStack(lua_State* L, Impl& i, int index, int status) {
    const auto [code, message] = i.readError(L, index, status, -1);
    i.form().pushError(EngineError(code, message));
}

// try(body, onfail): an engine error in body goes on the error stack and
// onfail runs, as `try ... onfail` does. A stop is not caught.
int svcTry(lua_State* L) {
    if (lua_type(L, 1) != LUA_TFUNCTION || (lua_gettop(L) >= 2 && !lua_isnil(L, 2) && lua_type(L, 2) != LUA_TFUNCTION))
        return luaL_error(L, "try takes a function and, to run when it fails, another");
    lua_settop(L, 2);
    lua_pushvalue(L, 1);
    const int status = lua_pcall(L, 0, 0, 0);
    if (status == LUA_OK) return 0;
    Impl& i = Impl::of(L);
    if (i.stopping()) return lua_error(L);
    boundary(L, [L, &i, status] {
        pushOnErrorStack(L, i, -1, status);
        return 0;
    });
    lua_pop(L, 1);
    if (lua_isnil(L, 2)) return 0;
    lua_pushvalue(L, 2);
    lua_call(L, 0, 0);
    return 0;
}

int svcCollectGarbage(lua_State* L) {
    const char* what = lua_tostring(L, 1);
    if (what && std::strcmp(what, "count") != 0)
        return luaL_error(L, "collectgarbage only counts here: collectgarbage(\"count\")");
    const int kb = lua_gc(L, LUA_GCCOUNT), b = lua_gc(L, LUA_GCCOUNTB);
    lua_pushnumber(L, static_cast<lua_Number>(kb) + static_cast<lua_Number>(b) / 1024.0);
    return 1;
}

// setmetatable without finalizers: a __gc could run at any time, outside
// every method and its limits.
int svcSetMetatable(lua_State* L) {
    luaL_checktype(L, 1, LUA_TTABLE);
    if (lua_type(L, 2) == LUA_TTABLE && lua_getfield(L, 2, "__gc") != LUA_TNIL)
        return luaL_error(L, "a form's methods cannot set finalizers (__gc)");
    lua_settop(L, 2);
    lua_getglobal(L, "setmetatable");  // the base library's, kept in the real globals
    lua_insert(L, 1);
    lua_call(L, 2, 1);
    return 1;
}

int svcStopped(lua_State* L) {
    lua_pushboolean(L, Impl::of(L).stopping());
    return 1;
}

// pcall, xpcall and coroutine.resume as Lua has them, except that a stop
// passes through them: a method cannot catch its own end.
constexpr const char* kProtectedCalls = R"lua(
local pcall, xpcall, resume, error, stopped = ...
local function pass(ok, ...)
  if not ok and stopped() then error((...), 0) end
  return ok, ...
end
return function(...) return pass(pcall(...)) end,
       function(...) return pass(xpcall(...)) end,
       function(...) return pass(resume(...)) end
)lua";

void setFunctions(lua_State* L, const luaL_Reg* fns) {
    for (; fns->name; ++fns) {
        lua_pushcfunction(L, fns->func);
        lua_setfield(L, -2, fns->name);
    }
}

// Copies the fields `names` of the table at the top of the stack into the
// table at `into`.
void copyFields(lua_State* L, int into, std::initializer_list<const char*> names) {
    for (const char* n : names) {
        lua_getfield(L, -1, n);
        lua_setfield(L, into, n);
    }
}

// The sandbox: an environment holding only what a method may use.
int buildSandbox(lua_State* L) {
    luaL_requiref(L, "_G", luaopen_base, 1);
    lua_pop(L, 1);
    const int env = (lua_newtable(L), lua_gettop(L));
    lua_pushglobaltable(L);
    copyFields(L, env, {"assert", "error", "ipairs", "next", "pairs", "pcall", "xpcall", "select", "tonumber",
                        "tostring", "type", "rawequal", "rawlen", "rawget", "rawset", "getmetatable", "_VERSION"});
    lua_pop(L, 1);
    const std::pair<const char*, lua_CFunction> libs[] = {{"string", luaopen_string}, {"table", luaopen_table},
                                                          {"math", luaopen_math},     {"utf8", luaopen_utf8},
                                                          {"coroutine", luaopen_coroutine}};
    for (const auto& [name, open] : libs) {
        luaL_requiref(L, name, open, 0);
        lua_setfield(L, env, name);
    }
    // string.dump would hand out bytecode; strings' own metatable reaches the same table.
    lua_getfield(L, env, "string");
    lua_pushnil(L);
    lua_setfield(L, -2, "dump");
    lua_pop(L, 1);
    lua_getfield(L, env, "math");
    lua_pushcfunction(L, svcRandom);
    lua_setfield(L, -2, "random");
    lua_pushnil(L);
    lua_setfield(L, -2, "randomseed");
    lua_pop(L, 1);
    luaL_requiref(L, "os", luaopen_os, 0);
    lua_newtable(L);
    const int os = lua_gettop(L);
    lua_pushvalue(L, -2);
    copyFields(L, os, {"time", "clock", "date"});
    lua_pop(L, 1);
    lua_setfield(L, env, "os");
    lua_pop(L, 1);

    const luaL_Reg services[] = {{"message", svcMessage},
                                 {"msgStop", svcMsgStop},
                                 {"msgQuestion", svcMsgQuestion},
                                 {"msgYesNoCancel", svcMsgYesNoCancel},
                                 {"sound", svcSound},
                                 {"setTimer", svcSetTimer},
                                 {"killTimer", svcKillTimer},
                                 {"rand", svcRand},
                                 {"doDefault", svcDoDefault},
                                 {"isAssigned", svcIsAssigned},
                                 {"find", svcFind},
                                 {"declare", svcDeclare},
                                 {"rgb", svcRgb},
                                 {"Format", svcFormat},
                                 {"subStr", svcSubStr},
                                 {"SmallInt", svcSmallInt},
                                 {"LongInt", svcLongInt},
                                 {"errorCode", svcErrorCode},
                                 {"errorClear", svcErrorClear},
                                 {"errorShow", svcErrorShow},
                                 {"try", svcTry},
                                 {"collectgarbage", svcCollectGarbage},
                                 {"setmetatable", svcSetMetatable},
                                 {nullptr, nullptr}};
    lua_pushvalue(L, env);
    setFunctions(L, services);
    lua_pop(L, 1);

    if (luaL_loadstring(L, kProtectedCalls) != LUA_OK) return lua_error(L);
    lua_getfield(L, env, "pcall");
    lua_getfield(L, env, "xpcall");
    lua_getfield(L, env, "coroutine");
    lua_getfield(L, -1, "resume");
    lua_remove(L, -2);
    lua_getfield(L, env, "error");
    lua_pushcfunction(L, svcStopped);
    lua_call(L, 5, 3);
    lua_getfield(L, env, "coroutine");
    lua_insert(L, -2);
    lua_setfield(L, -2, "resume");
    lua_pop(L, 1);
    lua_setfield(L, env, "xpcall");
    lua_setfield(L, env, "pcall");

    lua_newtable(L);
    lua_pushcfunction(L, environmentIndex);
    lua_setfield(L, -2, "__index");
    lua_pushliteral(L, "the methods' environment");
    lua_setfield(L, -2, "__metatable");
    lua_setmetatable(L, env);
    lua_pushvalue(L, env);
    lua_setfield(L, env, "_G");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kEnvironment);

    // The engine's objects: fields are properties and methods, and the
    // metatable is not handed out.
    lua_newtable(L);
    const luaL_Reg objectMeta[] = {
        {"__index", objectIndex}, {"__newindex", objectNewIndex}, {"__tostring", objectText}, {nullptr, nullptr}};
    setFunctions(L, objectMeta);
    lua_pushliteral(L, "an object of the form");
    lua_setfield(L, -2, "__metatable");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kObjectMeta);

    lua_newtable(L);
    const luaL_Reg partMeta[] = {{"__index", partIndex}, {"__newindex", partNewIndex}, {nullptr, nullptr}};
    setFunctions(L, partMeta);
    lua_pushliteral(L, "a part of an object of the form");
    lua_setfield(L, -2, "__metatable");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kPartMeta);

    lua_newtable(L);
    lua_pushcfunction(L, errorText);
    lua_setfield(L, -2, "__tostring");
    lua_pushliteral(L, "an engine error");
    lua_setfield(L, -2, "__metatable");
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kErrorMeta);

    lua_newtable(L);
    lua_rawsetp(L, LUA_REGISTRYINDEX, &kObjectCache);
    return 0;
}

// Where in the body a syntax error lies: Lua gives "#N:LINE: message near 'TOKEN'".
std::pair<int, int> syntaxPlace(const MethodText& m, const std::string& message, int& bodyLine) {
    bodyLine = 1;
    if (const std::size_t colon = message.find(':'); colon != std::string::npos)
        bodyLine = std::max(1, std::atoi(message.c_str() + colon + 1));
    // The body's lines; Lua counts one more for the `end` the chunk closes with.
    std::vector<std::string_view> lines;
    std::string_view body = m.body;
    for (std::size_t start = 0;;) {
        const std::size_t nl = body.find('\n', start);
        lines.push_back(body.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start));
        if (nl == std::string_view::npos) break;
        start = nl + 1;
    }
    const bool pastTheEnd = bodyLine > static_cast<int>(lines.size());
    bodyLine = std::min<int>(bodyLine, static_cast<int>(lines.size()));
    const std::string_view text = lines[static_cast<std::size_t>(bodyLine - 1)];
    int column = 1;
    if (pastTheEnd) {
        column = static_cast<int>(text.size()) + 1;
    } else if (const std::size_t near = message.rfind("near '"); near != std::string::npos) {
        const std::size_t end = message.find('\'', near + 6);
        const std::string token = message.substr(near + 6, end == std::string::npos ? std::string::npos : end - near - 6);
        const std::size_t at = text.find(token);
        if (at != std::string_view::npos) column = static_cast<int>(at) + 1;
    } else if (message.find("near <eof>") != std::string::npos) {
        column = static_cast<int>(text.size()) + 1;
    } else {
        const std::size_t first = text.find_first_not_of(" \t");
        if (first != std::string_view::npos) column = static_cast<int>(first) + 1;
    }
    const int fileLine = m.line + bodyLine - 1;
    const int fileColumn = bodyLine == 1 ? m.column + column - 1 : column;
    return {fileLine, fileColumn};
}

}  // namespace

LuaMethods::LuaMethods(Form& form, std::string file, Limits limits)
    : m_form(form), m_file(std::move(file)), m_limits(limits), m_impl(std::make_unique<Impl>(*this)) {}

std::shared_ptr<LuaMethods> LuaMethods::create(Form& form, std::string file, Limits limits) {
    std::shared_ptr<LuaMethods> rt(new LuaMethods(form, std::move(file), limits));
    rt->m_lua = lua_newstate(Impl::allocate, rt.get());
    if (!rt->m_lua) throw std::bad_alloc();
    *static_cast<Impl**>(lua_getextraspace(rt->m_lua)) = rt->m_impl.get();
    lua_pushcfunction(rt->m_lua, buildSandbox);
    if (lua_pcall(rt->m_lua, 0, 0, 0) != LUA_OK) throw std::runtime_error("Lua could not be set up: out of memory");
    lua_sethook(rt->m_lua, Impl::hook, LUA_MASKCOUNT, kHookEvery);
    return rt;
}

namespace {
LuaMethods::Limits& defaultLimits() {
    static LuaMethods::Limits limits;
    return limits;
}
}  // namespace

void LuaMethods::setDefaultLimits(Limits limits) { defaultLimits() = limits; }

std::shared_ptr<LuaMethods> LuaMethods::create(Form& form, std::string file) {
    return create(form, std::move(file), defaultLimits());
}

LuaMethods::~LuaMethods() {
    if (m_lua) lua_close(m_lua);
}

namespace {

// Loads a method's chunk, which makes its function when run, onto L's stack;
// a body that does not compile is a MethodSyntaxError at its place, the
// stack as it was. Nothing of the body runs.
void loadMethod(lua_State* L, const MethodText& m, const std::string& chunkName) {
    std::string chunk = "return function(";
    for (std::size_t k = 0; k < m.params.size(); ++k) chunk += (k ? ", " : "") + m.params[k];
    chunk += ") " + m.body + "\nend";
    const int base = lua_gettop(L);
    const int status = luaL_loadbufferx(L, chunk.data(), chunk.size(), chunkName.c_str(), "t");
    if (status == LUA_OK) return;
    const char* s = lua_tostring(L, -1);
    const std::string full = s ? s : "out of memory";
    lua_settop(L, base);
    std::string message = full;
    if (const std::size_t colon2 = message.find(':', message.find(':') + 1); colon2 != std::string::npos)
        message = message.substr(colon2 + 2);
    // The `end` Lua saw there is the one that closes the method.
    if (const std::size_t near = message.find("near 'end'");
        near != std::string::npos && std::count(m.body.begin(), m.body.end(), '\n') + 2 ==
                                         std::atoi(full.c_str() + full.find(':') + 1))
        message.replace(near, 10, "at the end of the method");
    int bodyLine = 1;
    const auto [line, column] = syntaxPlace(m, full, bodyLine);
    throw MethodSyntaxError(line, column, "in the method " + m.name + ": " + message);
}

// The memory a syntax check may take: a body larger than a form file may be needs no more.
void* checkAllocate(void* ud, void* ptr, std::size_t osize, std::size_t nsize) {
    auto& used = *static_cast<std::size_t*>(ud);
    const std::size_t old = ptr ? osize : 0;
    if (nsize == 0) {
        std::free(ptr);
        used -= old;
        return nullptr;
    }
    if (nsize > old && used - old + nsize > kMaxMemory) return nullptr;
    void* p = std::realloc(ptr, nsize);
    if (p) used = used - old + nsize;
    return p;
}

}  // namespace

void checkMethodSyntax(const MethodText& m) {
    // A state of its own with no library and no global: the chunk is only
    // compiled, never run, and the state is thrown away with it.
    std::size_t used = 0;
    lua_State* L = lua_newstate(checkAllocate, &used);
    if (!L) throw std::bad_alloc();
    struct Closer {
        lua_State* L;
        ~Closer() { lua_close(L); }
    } closer{L};
    loadMethod(L, m, "=#check");
}

void LuaMethods::define(Object& obj, const MethodText& m) {
    lua_State* L = m_lua;
    Impl& i = *m_impl;
    const int id = static_cast<int>(i.methods.size());
    const int base = lua_gettop(L);
    loadMethod(L, m, "=#" + std::to_string(id));
    lua_rawgetp(L, LUA_REGISTRYINDEX, &kEnvironment);
    lua_setupvalue(L, -2, 1);
    // The chunk only makes the function: nothing of the body runs here.
    if (lua_pcall(L, 0, 1, 0) != LUA_OK) {
        lua_settop(L, base);
        throw MethodSyntaxError(m.line, m.column, "in the method " + m.name + ": out of memory");
    }
    i.methods.push_back({m.name, m.line, m.column, luaL_ref(L, LUA_REGISTRYINDEX)});
    lua_settop(L, base);

    std::vector<Param> params;
    for (const std::string& p : m.params) params.push_back({p, Type::Any});
    const std::size_t count = params.size();
    Method method;
    method.name = m.name;
    method.params = std::move(params);
    method.fn = [rt = shared_from_this(), id, count](Call& c) { return rt->m_impl->run(id, c, count); };
    method.file = m_file;
    method.line = static_cast<unsigned>(m.line);
    method.source = m.body;
    method.language = "Lua";
    obj.method(std::move(method));
}

std::vector<std::string> identifiersIn(std::string_view body) {
    std::vector<std::string> words;
    for (std::size_t i = 0; i < body.size();) {
        const auto c = static_cast<unsigned char>(body[i]);
        if (std::isalpha(c) || c == '_') {
            std::size_t j = i + 1;
            while (j < body.size() && (std::isalnum(static_cast<unsigned char>(body[j])) || body[j] == '_')) ++j;
            words.emplace_back(body.substr(i, j - i));
            i = j;
        } else if (std::isdigit(c)) {
            while (i < body.size() && (std::isalnum(static_cast<unsigned char>(body[i])) || body[i] == '_')) ++i;
        } else {
            ++i;
        }
    }
    return words;
}

}  // namespace tabulon
