/*
 * Registers the record methods and constants on a form and turns each call into one on the record
 * cursor of the object it was made on. The checks run in a fixed order: the number of arguments,
 * then the cursor, then the argument's value, so a refused call does not reach the cursor. The
 * queries and the actions run inside guardedRead, which turns a RecordError into the EngineError
 * made by readFailure.
 */
#include "engine/record_services.h"

#include "engine/call.h"
#include "engine/form.h"

namespace tabulon {

namespace {

// Raises instead of giving back null, so callers use the reference without a check.
RecordCursor& cursorOf(Object& o, std::string_view service) {
    if (RecordCursor* s = o.recordCursor()) return *s;
    raise(ErrorCode::erNoRecordSource, o.describe() + " is bound to no table, so it has no " + std::string(service) + "()");
}

// A read the database refused (an I/O error, say) is an engine error like any other.
template <class Fn>
Value guardedRead(Fn&& fn) {
    // Just RecordError is translated; an EngineError passes through unchanged.
    try {
        return fn();
    } catch (const RecordError& e) {
        throw readFailure(e);
    }
}

void expectArgs(const std::vector<Value>& args, std::size_t n, std::string_view service) {
    if (args.size() != n)
        raise(ErrorCode::erArguments, std::string(service) + "() takes " + std::to_string(n) + " argument" +
                                          (n == 1 ? "" : "s") + ", not " + std::to_string(args.size()));
}

// A service without arguments that answers a Logical.
template <class Fn>
BuiltinFn query(std::string_view name, Fn fn) {
    // `name` is captured as a view, so its text must outlive the form's built-in; the literals in
    // addRecordServices do.
    return [name, fn](Call&, Object& target, std::vector<Value>& args) {
        expectArgs(args, 0, name);
        RecordCursor& s = cursorOf(target, name);
        return guardedRead([&] { return Value(fn(s)); });
    };
}

// Both the form's constants and the lookup in action() come from this table, so a new action needs
// a row here.
constexpr NamedRecordAction kActions[] = {
    {"DataPriorRecord", RecordAction::Prior},   {"DataNextRecord", RecordAction::Next},
    {"DataCancelRecord", RecordAction::Cancel}, {"DataUnlockRecord", RecordAction::Unlock},
    {"DataInsertRecord", RecordAction::Insert}, {"DataDeleteRecord", RecordAction::Delete},
};

Value recordStatus(Call&, Object& target, std::vector<Value>& args) {
    expectArgs(args, 1, "recordStatus");
    RecordCursor& s = cursorOf(target, "recordStatus");
    // Folded, so that "New" and "new" are the same status.
    const std::string which = foldName(args[0].asString());
    if (which == "new") return Value(s.isNew());
    if (which == "modified") return Value(s.isModified());
    raise(ErrorCode::erValueRange, "recordStatus takes \"New\" or \"Modified\", not " + quoteText(args[0].asString()));
}

Value action(Call&, Object& target, std::vector<Value>& args) {
    expectArgs(args, 1, "action");
    RecordCursor& s = cursorOf(target, "action");
    // Looked up rather than cast to the enum: 2 finds Next, while 0 or 99 matches no row and ends
    // in erValueRange.
    const std::int32_t n = args[0].asLongInt();
    for (const auto& [name, a] : kActions)
        if (static_cast<int>(a) == n) return guardedRead([&] { return Value(s.action(a)); });
    raise(ErrorCode::erValueRange, std::to_string(n) + " is not a record action");
}

}  // namespace

EngineError readFailure(const RecordError& e) {
    return EngineError(ErrorCode::erRecord, std::string("The table could not be read: ") + e.what());
}

Value recordActionValue(RecordAction a) { return Value(static_cast<std::int16_t>(a)); }

std::span<const NamedRecordAction> recordActions() { return kActions; }

void addRecordServices(Form& form) {
    for (const auto& [name, a] : kActions) form.addConstant(name, recordActionValue(a));
    form.addBuiltin("atFirst", query("atFirst", [](RecordCursor& s) { return s.atFirst(); }));
    form.addBuiltin("atLast", query("atLast", [](RecordCursor& s) { return s.atLast(); }));
    form.addBuiltin("isEdit", query("isEdit", [](RecordCursor& s) { return s.isEdit(); }));
    form.addBuiltin("edit", query("edit", [](RecordCursor& s) { return s.edit(); }));
    form.addBuiltin("endEdit", query("endEdit", [](RecordCursor& s) { return s.endEdit(); }));
    form.addBuiltin("undoDelete", query("undoDelete", [](RecordCursor& s) { return s.undoDelete(); }));
    form.addBuiltin("recordStatus", recordStatus);
    form.addBuiltin("action", action);
}

}  // namespace tabulon
