#pragma once

#include <stdexcept>
#include <string>

namespace tabulon {

// A fault in a file the user gave, whose message already starts with the
// file and the place in it ("FILE:LINE:COL: message"), as a compiler writes
// one: printed as it is, without the program's name before it.
class LocatedError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

}  // namespace tabulon
