#pragma once
// Engine errors: typed exceptions with a code and a message. A method's
// `try ... onfail` is a C++ try/catch; an error no method catches ends the
// running method and is shown by the engine.

#include <stdexcept>
#include <string>
#include <string_view>

namespace tabulon {

enum class ErrorCode {
    erPropertyGet,      // reading a property the object does not have
    erPropertySet,      // writing a property the object does not have, or a bad value for it
    erValueType,        // a value of the wrong type
    erValueRange,       // a whole number out of its type's range
    erNoSuchObject,     // a name that resolves to no object
    erNoSuchMethod,     // a method that neither the object nor its containers define
    erArguments,        // a call with the wrong number of arguments
    erUnassigned,       // reading a variable never written
    erNoRecordSource,   // record services on an object bound to no table
    erListFull,         // a list holding as many items as a SmallInt can count
    erRecord,           // a record action that failed inside the data access
    erRunTime,          // a form file's method failed as it ran (a nil indexed, a bad call)
    erLimit,            // a form file's method ran past a limit on time, memory or nesting
};

std::string_view errorCodeName(ErrorCode c);

class EngineError : public std::runtime_error {
public:
    EngineError(ErrorCode code, std::string message) : std::runtime_error(std::move(message)), m_code(code) {}
    ErrorCode code() const { return m_code; }

private:
    ErrorCode m_code;
};

[[noreturn]] inline void raise(ErrorCode code, std::string message) { throw EngineError(code, std::move(message)); }

}  // namespace tabulon
