/*
 * Gives a form's code its record services: built-in methods that act on the table an object is
 * bound to, and the named constants that action() takes. Each call checks its argument count,
 * finds the object's RecordSource, and passes the work on to it. The services keep no state of
 * their own, and the calls that may touch the database run inside guardedRead().
 */
#include "data/record_services.h"

#include "engine/call.h"
#include "engine/form.h"

namespace tabulon {

namespace {

// Raises for an unbound object, so callers use the reference without a check; the service's name
// serves the message only.
RecordSource& sourceOf(Object& o, std::string_view service) {
    if (RecordSource* s = o.recordSource()) return *s;
    raise(ErrorCode::erNoRecordSource, o.describe() + " is bound to no table, so it has no " + std::string(service) + "()");
}

// A read the database refused (an I/O error, say) is an engine error like any other.
template <class Fn>
Value guardedRead(Fn&& fn) {
    try {
        return fn();
    } catch (const DataError& e) {
        throw readFailure(e);
    }
}

// Has to run before a service reads args[0], which does not exist when the call came without
// arguments.
void expectArgs(const std::vector<Value>& args, std::size_t n, std::string_view service) {
    if (args.size() != n)
        raise(ErrorCode::erArguments, std::string(service) + "() takes " + std::to_string(n) + " argument" +
                                          (n == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
}

// A service without arguments that answers a Logical.
template <class Fn>
BuiltinFn query(std::string_view name, Fn fn) {
    // The closure keeps a view of the name, not a copy, so the text must outlive the form's
    // built-ins; the string literals passed below do.
    return [name, fn](Call&, Object& target, std::vector<Value>& args) {
        expectArgs(args, 0, name);
        RecordSource& s = sourceOf(target, name);
        return guardedRead([&] { return Value(fn(s)); });
    };
}

// One table feeds both the constants and the lookup in action(), so an entry added here reaches
// both.
constexpr std::pair<const char*, RecordAction> kActions[] = {
    {"DataPriorRecord", RecordAction::Prior},   {"DataNextRecord", RecordAction::Next},
    {"DataCancelRecord", RecordAction::Cancel}, {"DataUnlockRecord", RecordAction::Unlock},
    {"DataInsertRecord", RecordAction::Insert}, {"DataDeleteRecord", RecordAction::Delete},
};

Value recordStatus(Call&, Object& target, std::vector<Value>& args) {
    expectArgs(args, 1, "recordStatus");
    RecordSource& s = sourceOf(target, "recordStatus");
    // Compared in folded form, while the error message quotes the text as it was given.
    const std::string which = foldName(args[0].asString());
    if (which == "new") return Value(s.isNew());
    if (which == "modified") return Value(s.isModified());
    raise(ErrorCode::erValueRange, "recordStatus takes \"New\" or \"Modified\", not " + quoteText(args[0].asString()));
}

Value action(Call&, Object& target, std::vector<Value>& args) {
    expectArgs(args, 1, "action");
    RecordSource& s = sourceOf(target, "action");
    const std::int32_t n = args[0].asLongInt();
    // The number is looked up rather than cast, so one that matches no entry raises a range error
    // and never reaches the source as an invalid RecordAction.
    for (const auto& [name, a] : kActions)
        if (static_cast<int>(a) == n) return guardedRead([&] { return Value(s.action(a)); });
    raise(ErrorCode::erValueRange, std::to_string(n) + " is not a record action");
}

}  // namespace

Value recordActionValue(RecordAction a) { return Value(static_cast<std::int16_t>(a)); }

void addRecordServices(Form& form) {
    for (const auto& [name, a] : kActions) form.addConstant(name, recordActionValue(a));
    // The name is given twice, once to register the service and once for its error messages; the
    // two must agree.
    form.addBuiltin("atFirst", query("atFirst", [](RecordSource& s) { return s.atFirst(); }));
    form.addBuiltin("atLast", query("atLast", [](RecordSource& s) { return s.atLast(); }));
    form.addBuiltin("isEdit", query("isEdit", [](RecordSource& s) { return s.isEdit(); }));
    // This one, endEdit and undoDelete change state as well as answer; False means that the source
    // refused, for instance because a post failed.
    form.addBuiltin("edit", query("edit", [](RecordSource& s) { return s.edit(); }));
    form.addBuiltin("endEdit", query("endEdit", [](RecordSource& s) { return s.endEdit(); }));
    form.addBuiltin("undoDelete", query("undoDelete", [](RecordSource& s) { return s.undoDelete(); }));
    form.addBuiltin("recordStatus", recordStatus);
    form.addBuiltin("action", action);
}

}  // namespace tabulon
